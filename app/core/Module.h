#pragma once
#include <QString>
#include <QStringList>

#include <dlfcn.h>

// Opens a module the build made: from the program's own folder, else from the
// installed library folder, else, in development builds only, at its build
// path. A module that someone other than its owner (the user or root) could
// have written, or that lies in a folder they could write, is never opened.
// Null (with a warning) when none opens. Never closed: what it made stays in
// use.
void *openProgramModule(const char *fileName, const char *buildPath);

namespace ProgramModule {
// Where openProgramModule looks, in order.
QStringList candidates(const char *fileName, const char *buildPath);
// The real path of the module at `path` when it is a regular file that only
// its owner can write, in folders only their owners can write (the link's and
// the file's); else empty, with the reason in `why`.
QString trustedPath(const QString &path, QString *why = nullptr);
}

// A function `module` exports under `name`; null when either is missing.
template<typename Function>
Function moduleFunction(void *module, const char *name)
{
    return module ? reinterpret_cast<Function>(dlsym(module, name)) : nullptr;
}
