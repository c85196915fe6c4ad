// The entry point of the voice module, found by name when the engine opens it.
#include "StudioSpeech.h"

extern "C" {
__attribute__((visibility("default"))) void pomelaro_studio_speech_synth(std::shared_ptr<SpeechSynth> &out)
{
    out = espeakSynth();
}
}
