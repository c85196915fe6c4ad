#pragma once
#include <sndfile.h>

// libsndfile, opened on first use: it and its codec libraries then cost the
// app's start nothing.
struct SoundFileLibrary {
    decltype(&::sf_open) open = nullptr;
    decltype(&::sf_close) close = nullptr;
    decltype(&::sf_readf_short) readf = nullptr;
    decltype(&::sf_writef_short) writef = nullptr;
    decltype(&::sf_strerror) strerror = nullptr;
    decltype(&::sf_error_number) errorNumber = nullptr;
};

// Null (with a warning, once) when the library or a function is missing.
const SoundFileLibrary *soundFileLibrary();
