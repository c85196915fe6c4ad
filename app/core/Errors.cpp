#include "Errors.h"

#include <QFileDevice>

#include <cerrno>

// The pointer refers to a buffer in this object, so it is good only until the next what() call or
// the object's end. Building the text may throw, and an exception leaving a noexcept function
// would end the process; hence the fixed fallback.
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

// The error must not be null, as rethrowing a null pointer is undefined.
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
        // Failure is caught before its base std::exception, so its text comes straight from
        // localizedDescription() without the detour through what().
        std::rethrow_exception(error);
    } catch (const Failure &failure) {
        return failure.localizedDescription();
    } catch (const std::exception &other) {
        return QString::fromUtf8(other.what());
    } catch (...) {
        return QStringLiteral("未知错误");
    }
}

QString fileFailureText(int code)
{
    switch (code) {
    case ENOSPC:
    case EDQUOT:
        return QStringLiteral("存储空间不足");
    case EROFS:
        return QStringLiteral("该位置是只读的，无法写入");
    case EACCES:
    case EPERM:
        return QStringLiteral("没有权限访问该位置");
    case ENOENT:
        return QStringLiteral("文件或文件夹不存在");
    case ENOTDIR:
        return QStringLiteral("路径中有一项不是文件夹");
    case EISDIR:
        return QStringLiteral("该位置是一个文件夹");
    case EEXIST:
        return QStringLiteral("文件已存在");
    case ENAMETOOLONG:
        return QStringLiteral("文件名太长");
    case EFBIG:
        return QStringLiteral("文件太大");
    case EMFILE:
    case ENFILE:
        return QStringLiteral("打开的文件太多");
    case EBUSY:
    case ETXTBSY:
        return QStringLiteral("文件正被占用");
    case EXDEV:
        return QStringLiteral("不能移动到另一个磁盘");
    case EIO:
        return QStringLiteral("读写存储设备时出错");
    default:
        return QStringLiteral("文件读写失败");
    }
}

QString fileFailureText(const QFileDevice &file, int code)
{
    // Qt tells a full disk on write apart itself.
    if (file.error() == QFileDevice::ResourceError)
        return fileFailureText(ENOSPC);
    // A nonzero errno outranks the device's error kind: EACCES with WriteError gives the
    // permission text, not the general write one.
    if (code != 0)
        return fileFailureText(code);
    switch (file.error()) {
    case QFileDevice::OpenError:
        return QStringLiteral("无法打开文件");
    case QFileDevice::ReadError:
        return QStringLiteral("无法读取文件");
    case QFileDevice::WriteError:
        return QStringLiteral("无法写入文件");
    case QFileDevice::RenameError:
    case QFileDevice::CopyError:
        return QStringLiteral("无法保存文件");
    case QFileDevice::RemoveError:
        return QStringLiteral("无法删除文件");
    case QFileDevice::PermissionsError:
        return fileFailureText(EACCES);
    default:
        return fileFailureText(EIO);
    }
}
