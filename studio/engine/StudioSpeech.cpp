// Speech into a CAF file: the synthesizer's buffers, one awaited result.
#include "StudioSpeech.h"

#include "Errors.h"

#include <QFile>
#include <QThreadPool>

#include "SoundFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <thread>

namespace {
// libsndfile's own texts are English: the file system's reason where there
// is one, else ours.
PlatformError soundFileFailure(int code)
{
    return PlatformError(code != 0 ? fileFailureText(code) : QStringLiteral("配音文件写入失败"));
}

// About -60 dBFS: below it a sample is dither or rounding, not a voice.
constexpr int audibleFloor = 32;

bool audible(const SpeechBuffer &buffer)
{
    const short *end = buffer.samples + buffer.frames * buffer.channels;
    return std::any_of(buffer.samples, end, [](short s) { return std::abs(int(s)) > audibleFloor; });
}
}

struct SpeechWatchdogState {
    std::mutex mutex;
    std::condition_variable wake;
    bool cancelled = false;
};

void prepareSpeech()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // Side by side: the voice's module and dictionary, and libsndfile with its codecs.
        QThreadPool::globalInstance()->start([] { espeakSynth()->hasVoice(QStringLiteral("zh-CN")); });
        QThreadPool::globalInstance()->start([] { soundFileLibrary(); });
    });
}

std::shared_ptr<StudioSpeech> StudioSpeech::create(std::shared_ptr<SpeechSynth> synthesizer,
                                                   std::chrono::milliseconds limit)
{
    if (!synthesizer)
        synthesizer = espeakSynth();
    return std::shared_ptr<StudioSpeech>(new StudioSpeech(std::move(synthesizer), limit));
}

StudioSpeech::StudioSpeech(std::shared_ptr<SpeechSynth> synthesizer, std::chrono::milliseconds limit)
    : m_synthesizer(std::move(synthesizer)), m_limit(limit)
{
}

StudioSpeech::~StudioSpeech()
{
    if (m_file)
        soundFileLibrary()->close(m_file);
}

void StudioSpeech::write(const QString &text, const QString &path, float rate)
{
    const QString language = QStringLiteral("zh-CN");
    if (!m_synthesizer->hasVoice(language))
        throw APIError(QStringLiteral("设备尚未安装中文朗读声音"));

    std::future<void> result;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_path = path;
        m_continuation.emplace();
        result = m_continuation->get_future();
        // Free-standing and weak: it never keeps a finished job alive.
        m_watchdog = std::make_shared<SpeechWatchdogState>();
        std::thread(&StudioSpeech::runWatchdog, weak_from_this(), m_limit, m_watchdog).detach();
    }
    // The receiver holds this object for as long as the synthesizer may call back.
    auto self = shared_from_this();
    m_synthesizer->speak(text, language, rate, [self](const SpeechBuffer &buffer) { self->receive(buffer); });
    result.get();
}

void StudioSpeech::receive(const SpeechBuffer &buffer)
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (!m_continuation)
        return; // the job is over
    if (!buffer.isPcm) {
        finish(std::make_exception_ptr(APIError(QStringLiteral("配音格式不可用"))));
        return;
    }
    if (buffer.frames == 0) {
        finish(m_received ? nullptr : std::make_exception_ptr(APIError(QStringLiteral("设备没有生成语音"))));
        return;
    }
    if (!m_file && !audible(buffer)) {
        m_leadingSilence.insert(m_leadingSilence.end(), buffer.samples, buffer.samples + buffer.frames * buffer.channels);
        return;
    }
    const SoundFileLibrary *sf = soundFileLibrary();
    if (!sf) {
        finish(std::make_exception_ptr(PlatformError(QStringLiteral("音频组件缺失"))));
        return;
    }
    if (!m_file) {
        // The file takes the first buffer's format.
        SF_INFO info{};
        info.samplerate = buffer.sampleRate;
        info.channels = buffer.channels;
        info.format = SF_FORMAT_CAF | SF_FORMAT_PCM_16;
        errno = 0;
        m_file = sf->open(QFile::encodeName(m_path).constData(), SFM_WRITE, &info);
        if (!m_file) {
            finish(std::make_exception_ptr(soundFileFailure(errno)));
            return;
        }
        const sf_count_t silentFrames = sf_count_t(m_leadingSilence.size()) / buffer.channels;
        errno = 0;
        if (silentFrames > 0 && sf->writef(m_file, m_leadingSilence.data(), silentFrames) != silentFrames) {
            finish(std::make_exception_ptr(soundFileFailure(errno)));
            return;
        }
        m_leadingSilence.clear();
    }
    errno = 0;
    if (sf->writef(m_file, buffer.samples, buffer.frames) != buffer.frames) {
        finish(std::make_exception_ptr(soundFileFailure(errno)));
        return;
    }
    m_received = true;
}

void StudioSpeech::finish(std::exception_ptr failure)
{
    if (!m_continuation)
        return; // resumed already
    std::promise<void> continuation = std::move(*m_continuation);
    m_continuation.reset();
    if (m_file) {
        // Closed before the caller resumes; a close that fails fails a good file.
        // A file was only opened once the library was there.
        errno = 0;
        const int closed = soundFileLibrary()->close(m_file);
        const int code = errno;
        m_file = nullptr;
        if (closed != 0 && !failure)
            failure = std::make_exception_ptr(soundFileFailure(code));
    }
    if (m_watchdog) {
        {
            std::lock_guard<std::mutex> lock(m_watchdog->mutex);
            m_watchdog->cancelled = true;
        }
        m_watchdog->wake.notify_all();
        m_watchdog.reset();
    }
    if (failure)
        continuation.set_exception(failure);
    else
        continuation.set_value();
}

void StudioSpeech::runWatchdog(std::weak_ptr<StudioSpeech> weak, std::chrono::milliseconds limit,
                               std::shared_ptr<SpeechWatchdogState> state)
{
    {
        std::unique_lock<std::mutex> lock(state->mutex);
        // condition_variable::wait_for measures on the steady clock.
        if (state->wake.wait_for(lock, limit, [&] { return state->cancelled; }))
            return;
    }
    const std::shared_ptr<StudioSpeech> self = weak.lock();
    if (!self)
        return;
    {
        std::lock_guard<std::mutex> lock(self->m_lock);
        self->finish(std::make_exception_ptr(APIError(QStringLiteral("配音导出超时"))));
    }
    self->m_synthesizer->stopSpeaking(); // outside the lock
}
