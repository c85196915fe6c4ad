// espeak-ng is process-global and not re-entrant: one speech thread runs
// every synthesis, one after the other.
#include "StudioSpeech.h"

#include <espeak-ng/speak_lib.h>

#include <QByteArray>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <deque>
#include <thread>

namespace {
struct SpeechJob {
    QByteArray text;
    int wordsPerMinute = 175;
    SpeechSynth::Receiver receiver;
    std::shared_ptr<std::atomic<bool>> stop;
    std::shared_ptr<std::promise<bool>> voiceCheck; // set for a voice check instead of a synthesis
};

class EspeakEngine {
public:
    static EspeakEngine &shared()
    {
        // Never destroyed: the thread may still be speaking at exit.
        static EspeakEngine *engine = new EspeakEngine;
        return *engine;
    }

    bool hasMandarin()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_voiceKnown)
                return m_voice;
        }
        auto check = std::make_shared<std::promise<bool>>();
        std::future<bool> answer = check->get_future();
        SpeechJob job;
        job.voiceCheck = check;
        enqueue(std::move(job));
        return answer.get();
    }

    void enqueue(SpeechJob job)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_jobs.push_back(std::move(job));
        }
        m_wake.notify_one();
    }

private:
    EspeakEngine() : m_thread([this] { run(); }) { m_thread.detach(); }

    void run()
    {
        while (true) {
            SpeechJob job;
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_wake.wait(lock, [this] { return !m_jobs.empty(); });
                job = std::move(m_jobs.front());
                m_jobs.pop_front();
            }
            const bool voice = selectVoice();
            if (job.voiceCheck) {
                job.voiceCheck->set_value(voice);
                continue;
            }
            speak(job, voice);
        }
    }

    bool selectVoice()
    {
        if (!m_initialized) {
            m_initialized = true;
            m_sampleRate = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 0, nullptr, 0);
            if (m_sampleRate > 0)
                espeak_SetSynthCallback(&EspeakEngine::callback);
        }
        // Once: selecting it again reloads its dictionary, a cost on every speech.
        if (m_voiceSelected)
            return m_voiceSelectedOk;
        m_voiceSelected = true;
        // By name: the language "zh" may pick an MBROLA voice that is not installed.
        const bool voice = m_sampleRate > 0 && espeak_SetVoiceByName("cmn") == EE_OK;
        m_voiceSelectedOk = voice;
        std::lock_guard<std::mutex> lock(m_mutex);
        m_voiceKnown = true;
        m_voice = voice;
        return voice;
    }

    void speak(SpeechJob &job, bool voice)
    {
        m_current = &job;
        m_ended = false;
        if (voice && !job.stop->load()) {
            espeak_SetParameter(espeakRATE, job.wordsPerMinute, 0);
            espeak_Synth(job.text.constData(), size_t(job.text.size()) + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8,
                         nullptr, nullptr);
        }
        // Every job ends with the end marker unless it was stopped.
        if (!m_ended && !job.stop->load())
            job.receiver(SpeechBuffer{true, m_sampleRate, 1, nullptr, 0});
        m_current = nullptr;
    }

    static int callback(short *wav, int samples, espeak_EVENT *)
    {
        EspeakEngine &engine = shared();
        SpeechJob *job = engine.m_current;
        if (!job || job->stop->load())
            return 1; // stop at once
        if (!wav) {
            // The end of this synthesis.
            engine.m_ended = true;
            job->receiver(SpeechBuffer{true, engine.m_sampleRate, 1, nullptr, 0});
            return 0;
        }
        if (samples > 0) // an empty buffer that is not the end happens
            job->receiver(SpeechBuffer{true, engine.m_sampleRate, 1, wav, samples});
        return 0;
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<SpeechJob> m_jobs;
    bool m_voiceKnown = false;
    bool m_voice = false;
    // Touched only on the speech thread.
    bool m_initialized = false;
    bool m_voiceSelected = false;
    bool m_voiceSelectedOk = false;
    int m_sampleRate = 0;
    SpeechJob *m_current = nullptr;
    bool m_ended = false;
    std::thread m_thread;
};

class EspeakSynth final : public SpeechSynth {
public:
    bool hasVoice(const QString &language) override
    {
        return language == QStringLiteral("zh-CN") && EspeakEngine::shared().hasMandarin();
    }

    void speak(const QString &text, const QString &, float rate, Receiver receiver) override
    {
        SpeechJob job;
        job.text = text.toUtf8();
        // 0.5 is the usual pace; espeak-ng counts words a minute.
        job.wordsPerMinute = std::clamp(int(std::lround(175.0 * rate / 0.5)), 80, 450);
        job.receiver = std::move(receiver);
        job.stop = m_stop;
        EspeakEngine::shared().enqueue(std::move(job));
    }

    void stopSpeaking() override { m_stop->store(true); }

private:
    std::shared_ptr<std::atomic<bool>> m_stop = std::make_shared<std::atomic<bool>>(false);
};
}

std::shared_ptr<SpeechSynth> espeakSynth()
{
    return std::make_shared<EspeakSynth>();
}
