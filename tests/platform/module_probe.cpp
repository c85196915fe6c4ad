// A module for tst_modules to open: it answers when it was loaded.
extern "C" __attribute__((visibility("default"))) int pomelaro_probe_answer()
{
    return 42;
}
