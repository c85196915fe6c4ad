#pragma once
#include <QString>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <future>
#include <vector>

struct SpeechWatchdogState;
typedef struct sf_private_tag SNDFILE;

// One buffer from a synthesizer: 16-bit PCM frames, or the end marker
// (frames == 0).
struct SpeechBuffer {
    bool isPcm = true;
    int sampleRate = 22050;
    int channels = 1;
    const short *samples = nullptr;
    long frames = 0;
};

// The device's speech synthesizer. speak() returns at once and delivers the
// buffers on a thread of its own, ending with the end marker.
class SpeechSynth {
public:
    using Receiver = std::function<void(const SpeechBuffer &)>;
    virtual ~SpeechSynth() = default;
    // The voice for a language ("zh-CN"); false when the device has none.
    virtual bool hasVoice(const QString &language) = 0;
    virtual void speak(const QString &text, const QString &language, float rate, Receiver receiver) = 0;
    // Stops at once, without waiting for a word's end.
    virtual void stopSpeaking() = 0;
};

// The shared espeak-ng engine with its Mandarin voice "cmn": espeak-ng is
// process-global, so every synthesis runs on one dedicated speech thread.
std::shared_ptr<SpeechSynth> espeakSynth();

// Opens the voice and the audio file library off the calling thread, so that
// the first speech need not wait for them. Returns at once; only the first
// call does anything.
void prepareSpeech();

// Speaks a text into a CAF file (16-bit PCM in the synthesizer's format).
class StudioSpeech : public std::enable_shared_from_this<StudioSpeech> {
public:
    static std::shared_ptr<StudioSpeech> create(std::shared_ptr<SpeechSynth> synthesizer = {},
                                                std::chrono::milliseconds limit = std::chrono::seconds(300));
    ~StudioSpeech();

    // Blocks until the synthesis ends, fails or times out. Throws APIError
    // ("设备尚未安装中文朗读声音", "配音格式不可用", "设备没有生成语音",
    // "配音导出超时") or PlatformError (the audio file's own text).
    // Called once per object.
    void write(const QString &text, const QString &path, float rate);

private:
    StudioSpeech(std::shared_ptr<SpeechSynth> synthesizer, std::chrono::milliseconds limit);
    void receive(const SpeechBuffer &buffer);
    void finish(std::exception_ptr failure); // with m_lock held
    static void runWatchdog(std::weak_ptr<StudioSpeech> self, std::chrono::milliseconds limit,
                            std::shared_ptr<SpeechWatchdogState> state);

    std::shared_ptr<SpeechSynth> m_synthesizer;
    std::chrono::milliseconds m_limit;
    std::mutex m_lock;
    QString m_path;
    // The pending result: set by begin, taken by the first finish.
    std::optional<std::promise<void>> m_continuation;
    SNDFILE *m_file = nullptr;
    // Silence before the first audible sample waits here: a rendering that
    // never becomes audible is no speech and leaves no file.
    std::vector<short> m_leadingSilence;
    bool m_received = false;
    std::shared_ptr<SpeechWatchdogState> m_watchdog;
};
