#include "AppFolders.h"

#include <QDir>
#include <QFile>
#include <QFileDevice>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

bool AppFolders::isPrivateFolder(const QString &path)
{
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 && S_ISDIR(info.st_mode)
        && info.st_uid == ::getuid() && (info.st_mode & 077) == 0;
}

namespace {
// The mask the user started the app with; -1 while it is still in force.
int s_userMask = -1;

// The folders missing on the way to `clean`, outermost first; each is made
// with `mode` (set after mkdir, which the process mask narrows).
bool makeMissingFolders(const QString &clean, mode_t mode)
{
    QStringList missing;
    for (QString at = clean; !QFileInfo::exists(at) && !QFileInfo(at).isSymLink();) {
        missing.prepend(at);
        const QString up = QFileInfo(at).absolutePath();
        if (up == at)
            break;
        at = up;
    }
    for (const QString &folder : std::as_const(missing)) {
        const QByteArray encoded = QFile::encodeName(folder);
        if (::mkdir(encoded.constData(), mode) == 0)
            ::chmod(encoded.constData(), mode);
        else if (errno != EEXIST)
            return false;
    }
    return true;
}
}

bool AppFolders::makePrivateFolder(const QString &path)
{
    const QString clean = QDir::cleanPath(QDir(path).absolutePath());
    // Each missing folder is made 0700, so no one else ever sees inside,
    // also while the rest is being made.
    if (!makeMissingFolders(clean, 0700))
        return false;
    const QByteArray encoded = QFile::encodeName(clean);
    struct stat info {};
    if (::lstat(encoded.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid())
        return false;
    if ((info.st_mode & 077) != 0 && ::chmod(encoded.constData(), 0700) != 0)
        return false;
    return isPrivateFolder(clean);
}

void AppFolders::makePrivate()
{
    for (const auto location :
         {QStandardPaths::AppDataLocation, QStandardPaths::AppConfigLocation, QStandardPaths::CacheLocation}) {
        const QString folder = QStandardPaths::writableLocation(location);
        if (!folder.isEmpty() && !makePrivateFolder(folder))
            qWarning("The folder %s could not be kept private", qPrintable(folder));
    }
}

bool AppFolders::restrictToOwner(const QFileDevice &file)
{
    const int handle = file.handle();
    return handle >= 0 && ::fchmod(handle, 0600) == 0;
}

void AppFolders::restrictNewFiles()
{
    const mode_t previous = ::umask(077);
    if (s_userMask < 0)
        s_userMask = int(previous);
}

bool AppFolders::makeUserFolder(const QString &path)
{
    const QString clean = QDir::cleanPath(QDir(path).absolutePath());
    if (s_userMask < 0 ? !QDir().mkpath(clean) : !makeMissingFolders(clean, 0777 & ~mode_t(s_userMask)))
        return false;
    return QFileInfo(clean).isDir();
}

bool AppFolders::openForUser(QSaveFile &file)
{
    // QSaveFile gives a file it replaces the old one's permissions itself.
    const bool replaces = QFileInfo::exists(file.fileName());
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (!replaces)
        giveToUser(file);
    return true;
}

void AppFolders::giveToUser(QFileDevice &file)
{
    if (s_userMask >= 0 && file.handle() >= 0)
        ::fchmod(file.handle(), 0666 & ~mode_t(s_userMask));
}
