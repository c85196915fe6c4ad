#pragma once

// Opens a module the build made, beside the program when installed, else at
// its build path; null (with a warning) when neither opens. Never closed:
// what it made stays in use.
void *openProgramModule(const char *fileName, const char *buildPath);
