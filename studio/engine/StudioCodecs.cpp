// The video encoder and the voice come from modules opened on first use:
// libav, espeak-ng and their many libraries then cost the app's start
// nothing.
#include "Module.h"
#include "MotionSink.h"
#include "StudioSpeech.h"

#include <QThreadPool>

#include <mutex>

namespace {
void *codecs()
{
    // The static keeps the handle, so the module is opened once per process. Its initialization is
    // thread-safe: a make that needs the module while prepareMotion's pool thread is opening it
    // waits here for the same handle.
    static void *module = openProgramModule(POMELARO_STUDIO_CODECS_NAME, POMELARO_STUDIO_CODECS_PATH);
    return module;
}

void *voice()
{
    static void *module = openProgramModule(POMELARO_STUDIO_VOICE_NAME, POMELARO_STUDIO_VOICE_PATH);
    return module;
}

// Stands in when the module is missing: every step fails with a reason.
class MissingMotionSink final : public MotionSink {
public:
    bool create() override { return false; }
    bool addVideoInput(int, int, int) override { return false; }
    bool startWriting() override { return false; }
    bool preparePool() override { return false; }
    bool isReadyForMoreData() override { return false; }
    bool isWriting() const override { return false; }
    // writeMotion calls create() first, gets false and goes to failWith, which finds this text and
    // throws it as a PlatformError.
    QString error() const override { return QStringLiteral("视频编码组件缺失"); }
    unsigned char *lockBuffer(int &) override { return nullptr; }
    void unlockBuffer() override {}
    bool append(int) override { return false; }
    bool finish(int) override { return false; }
    void cancelWriting() override {}
};

class MissingSpeechSynth final : public SpeechSynth {
public:
    bool hasVoice(const QString &) override { return false; }
    void speak(const QString &, const QString &, float, Receiver) override {}
    void stopSpeaking() override {}
};
}

std::unique_ptr<MotionSink> makeLibavMotionSink(const QString &path, const QByteArray &preset)
{
    using Make = MotionSink *(*)(const QString &, const QByteArray &);
    const auto make = moduleFunction<Make>(codecs(), "pomelaro_studio_motion_sink");
    if (!make)
        return std::make_unique<MissingMotionSink>();
    // The module's function returns a raw pointer; ownership passes to the caller from here.
    return std::unique_ptr<MotionSink>(make(path, preset));
}

void prepareMotion()
{
    static std::once_flag once;
    // The lambda only queues the opening, so the calling thread does not wait for the module to
    // load.
    std::call_once(once, [] { QThreadPool::globalInstance()->start([] { codecs(); }); });
}

std::shared_ptr<SpeechSynth> espeakSynth()
{
    using Get = void (*)(std::shared_ptr<SpeechSynth> &);
    // The module hands its synthesizer over by filling the shared_ptr passed by reference.
    const auto get = moduleFunction<Get>(voice(), "pomelaro_studio_speech_synth");
    std::shared_ptr<SpeechSynth> synth;
    if (get)
        get(synth);
    // Covers both a missing function and one that left the pointer empty, so callers do not get
    // null.
    if (!synth)
        synth = std::make_shared<MissingSpeechSynth>();
    return synth;
}
