#include "Errors.h"

const char *Failure::what() const noexcept
{
    try {
        m_what = localizedDescription().toUtf8();
    } catch (...) {
        return "failure";
    }
    return m_what.constData();
}

QString CancelledError::localizedDescription() const
{
    return QStringLiteral("已取消");
}

bool isCancellation(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const Failure &failure) {
        return failure.kind() == Failure::Kind::Cancelled;
    } catch (...) {
        return false;
    }
}

QString describeFailure(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const Failure &failure) {
        return failure.localizedDescription();
    } catch (const std::exception &other) {
        return QString::fromUtf8(other.what());
    } catch (...) {
        return QStringLiteral("未知错误");
    }
}
