// The entry points of the codecs module, found by name when the engine opens it.
#include "MotionSink.h"
#include "StudioSpeech.h"

extern "C" {
__attribute__((visibility("default"))) MotionSink *pomelaro_studio_motion_sink(const QString &path,
                                                                              const QByteArray &preset)
{
    return makeLibavMotionSink(path, preset).release();
}

__attribute__((visibility("default"))) void pomelaro_studio_speech_synth(std::shared_ptr<SpeechSynth> &out)
{
    out = espeakSynth();
}
}
