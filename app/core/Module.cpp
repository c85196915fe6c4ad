/*
 * Finds a shared library the program may load and opens it. The candidate paths are tried in
 * order; each must pass the ownership and permission checks of trustedPath before dlopen sees it,
 * and the first that opens wins. The reasons for the others are gathered and logged only when none
 * opens.
 */
#include "Module.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <cstdlib>

#include <sys/stat.h>
#include <unistd.h>

#ifndef POMELARO_MODULE_DIR
#error "POMELARO_MODULE_DIR names the installed library folder"
#endif

namespace {
// Owned by the user or root, and writable by no one else.
bool ownedSafely(const struct stat &info)
{
    // Mode 0755 passes; 0775 fails on the group write bit and 0757 on the one for others.
    return (info.st_uid == ::getuid() || info.st_uid == 0) && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

QString realPath(const QString &path)
{
    // With a null buffer realpath allocates the result, which must be freed here; it returns null
    // when a part of the path does not exist.
    char *resolved = ::realpath(QFile::encodeName(path).constData(), nullptr);
    if (!resolved)
        return QString();
    const QString result = QFile::decodeName(resolved);
    std::free(resolved);
    return result;
}

bool safeFolder(const QString &folder)
{
    struct stat info {};
    return ::stat(QFile::encodeName(folder).constData(), &info) == 0 && S_ISDIR(info.st_mode) && ownedSafely(info);
}
}

QStringList ProgramModule::candidates(const char *fileName, const char *buildPath)
{
    const QString name = QString::fromUtf8(fileName);
    QStringList found;
    // applicationDirPath() needs an application object, so without one this place is left out.
    if (QCoreApplication::instance())
        found << QCoreApplication::applicationDirPath() + QLatin1Char('/') + name;
    found << QStringLiteral(POMELARO_MODULE_DIR "/") + name;
#ifdef POMELARO_DEVELOPMENT
    if (buildPath && *buildPath)
        found << QString::fromUtf8(buildPath);
#else
    Q_UNUSED(buildPath)
#endif
    return found;
}

QString ProgramModule::trustedPath(const QString &path, QString *why)
{
    const auto refuse = [why](const char *reason) {
        if (why)
            *why = QString::fromLatin1(reason);
        return QString();
    };
    // The folder the name lies in decides what the name points to, a link
    // included; then the file it resolves to and that file's own folder.
    const QString named = realPath(QFileInfo(path).absolutePath());
    if (named.isEmpty())
        return refuse("no such folder");
    if (!safeFolder(named))
        return refuse("its folder can be written by others");
    const QString target = realPath(path);
    if (target.isEmpty())
        return refuse("no such file");
    if (!safeFolder(QFileInfo(target).absolutePath()))
        return refuse("its folder can be written by others");
    struct stat info {};
    if (::stat(QFile::encodeName(target).constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return refuse("not a regular file");
    if (!ownedSafely(info))
        return refuse("it can be written by others");
    // The resolved path is returned, not the one passed in, so the caller opens the file that was
    // checked instead of following a link again.
    return target;
}

void *openProgramModule(const char *fileName, const char *buildPath)
{
    QStringList failures;
    for (const QString &candidate : ProgramModule::candidates(fileName, buildPath)) {
        QString why;
        const QString trusted = ProgramModule::trustedPath(candidate, &why);
        if (trusted.isEmpty()) {
            failures << candidate + QStringLiteral(": ") + why;
            continue;
        }
        // RTLD_NOW binds symbols at once, so a module with an unresolved one fails here and the
        // next candidate gets its turn.
        if (void *handle = dlopen(QFile::encodeName(trusted).constData(), RTLD_NOW | RTLD_LOCAL))
            return handle;
        // dlerror() tells of the latest failure only, so it is read before another dl call.
        failures << QString::fromLocal8Bit(dlerror());
    }
    qWarning("The module %s could not be opened: %s", fileName, qPrintable(failures.join(QStringLiteral("; "))));
    return nullptr;
}
