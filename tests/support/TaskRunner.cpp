/*
 * Turns a stored exception into a kind and message by rethrowing it and catching Failure ahead of
 * broader types; null gives empty fields.
 */
#include "TaskRunner.h"

TaskRunner::FailureInfo TaskRunner::describe(std::exception_ptr error)
{
    if (!error)
        return {};
    try {
        std::rethrow_exception(error);
    } catch (const Failure &failure) {
        return {failure.kind(), failure.localizedDescription()};
    } catch (const std::exception &other) {
        return {std::nullopt, QString::fromUtf8(other.what())};
    } catch (...) {
        return {std::nullopt, QStringLiteral("unknown exception")};
    }
}
