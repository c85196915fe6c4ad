#include "Module.h"

#include <QCoreApplication>
#include <QFile>

#include <dlfcn.h>

void *openProgramModule(const char *fileName, const char *buildPath)
{
    const QString beside = QCoreApplication::applicationDirPath() + QLatin1Char('/') + QString::fromUtf8(fileName);
    for (const QByteArray &path : {QFile::encodeName(beside), QByteArray(buildPath)}) {
        if (void *handle = dlopen(path.constData(), RTLD_NOW | RTLD_LOCAL))
            return handle;
    }
    qWarning("The module %s could not be opened: %s", fileName, dlerror());
    return nullptr;
}
