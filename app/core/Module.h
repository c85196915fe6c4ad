#pragma once
#include <dlfcn.h>

// Opens a module the build made, beside the program when installed, else at
// its build path; null (with a warning) when neither opens. Never closed:
// what it made stays in use.
void *openProgramModule(const char *fileName, const char *buildPath);

// A function `module` exports under `name`; null when either is missing.
template<typename Function>
Function moduleFunction(void *module, const char *name)
{
    return module ? reinterpret_cast<Function>(dlsym(module, name)) : nullptr;
}
