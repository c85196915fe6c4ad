/*
 * Writes a picture as a PNG into one folder, through a temporary file that takes the final name
 * only once it is complete. The access check and the save both ask folder() for the path, so an
 * override redirects the two together. The check is also the step that makes the folder, so it
 * belongs before the first save.
 */
#include "PhotoLibrary.h"
#include "AppFolders.h"
#include "Errors.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUuid>

#include <cerrno>

namespace {
QString &folderOverride()
{
    static QString folder;
    return folder;
}
}

QString PhotoLibrary::folder()
{
    if (!folderOverride().isEmpty())
        return folderOverride();
    QString name = QCoreApplication::applicationName();
    if (name.isEmpty())
        name = QStringLiteral("Pomelaro");
    return QDir(QStandardPaths::writableLocation(QStandardPaths::PicturesLocation)).filePath(name);
}

void PhotoLibrary::setFolder(const QString &folder)
{
    folderOverride() = folder;
}

PhotoLibrary::Status PhotoLibrary::requestAddOnly()
{
    const QString path = folder();
    if (path.isEmpty() || !AppFolders::makeUserFolder(path))
        return Status::Denied;
    const QFileInfo info(path);
    return info.isDir() && info.isWritable() ? Status::Authorized : Status::Denied;
}

std::optional<QString> PhotoLibrary::save(const QImage &image)
{
    // The time orders the names, and eight hex digits of a fresh UUID keep two saves within the
    // same second apart.
    const QString name = QStringLiteral("invite-%1-%2.png")
                             .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")),
                                  QUuid::createUuid().toString(QUuid::Id128).left(8));
    // Cleared so that a code read after a failure is not left over from an earlier call.
    errno = 0;
    QSaveFile file(QDir(folder()).filePath(name));
    if (!AppFolders::openForUser(file)) {
        // Copied at once, before a later call can overwrite errno.
        const int code = errno;
        return fileFailureText(file, code);
    }
    // Returning before commit() makes QSaveFile discard its temporary file, so no partial picture
    // is left behind.
    if (!image.save(&file, "PNG"))
        return QStringLiteral("海报保存失败");
    if (!file.commit()) {
        const int code = errno;
        return fileFailureText(file, code);
    }
    return std::nullopt;
}
