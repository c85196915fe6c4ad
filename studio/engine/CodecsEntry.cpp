// The entry point of the codecs module, found by name when the engine opens it.
#include "MotionSink.h"

extern "C" {
__attribute__((visibility("default"))) MotionSink *pomelaro_studio_motion_sink(const QString &path,
                                                                              const QByteArray &preset)
{
    return makeLibavMotionSink(path, preset).release();
}
}
