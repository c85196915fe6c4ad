// Speech into CAF: the buffer protocol through a scripted synthesizer (no
// voice, only the end marker, a file that cannot be written, the watchdog) and
// real runs of the espeak-ng voice read back with libsndfile.
#include "MediaProbe.h"
#include "StudioMedia.h"
#include "StudioSpeech.h"
#include "StudioTestSupport.h"

#include <QtTest>

#include <sndfile.h>

#include <atomic>
#include <thread>

namespace {
// Delivers its buffers on a thread of its own, like a real synthesizer.
class ScriptedSynth final : public SpeechSynth {
public:
    bool voice = true;
    QList<QList<short>> buffers; // each a non-empty buffer, then the end marker
    bool endMarker = true;
    bool notPcm = false;
    int sampleRate = 16000;
    int channels = 2;
    bool hangAfterBuffers = false; // keeps going until stopped
    std::atomic<bool> stopped{false};
    std::atomic<int> spoken{0};
    bool lateBufferAfterStop = false;

    // The speech task holds its synthesizer and the receiver holds the task, so
    // the delivering thread may own the last reference: the test's Scripted
    // holder joins it before letting go, never the thread itself.
    ~ScriptedSynth() override
    {
        if (m_thread.joinable() && m_thread.get_id() == std::this_thread::get_id())
            qFatal("ScriptedSynth: destroyed on its own thread; hold it in Scripted");
        join();
    }
    void join()
    {
        if (m_thread.joinable())
            m_thread.join();
    }

    bool hasVoice(const QString &language) override { return voice && language == QStringLiteral("zh-CN"); }

    void speak(const QString &, const QString &, float, Receiver receiver) override
    {
        ++spoken;
        m_thread = std::thread([this, receiver = std::move(receiver)] {
            for (const QList<short> &samples : std::as_const(buffers))
                receiver(SpeechBuffer{!notPcm, sampleRate, channels, samples.constData(), long(samples.size() / channels)});
            if (hangAfterBuffers) {
                while (!stopped)
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
                if (lateBufferAfterStop)
                    receiver(SpeechBuffer{true, sampleRate, channels, buffers.first().constData(), 1});
            }
            if (endMarker)
                receiver(SpeechBuffer{true, sampleRate, channels, nullptr, 0});
        });
    }

    void stopSpeaking() override { stopped = true; }

private:
    std::thread m_thread;
};

// The test's hold on a scripted synthesizer: its thread ends before the
// test's reference drops, even when a check returns early.
struct Scripted {
    std::shared_ptr<ScriptedSynth> synth = std::make_shared<ScriptedSynth>();
    Scripted() = default;
    Scripted(const Scripted &) = delete;
    Scripted &operator=(const Scripted &) = delete;
    ~Scripted()
    {
        synth->stopped = true; // a hanging script ends
        synth->join();
    }
    ScriptedSynth *operator->() const { return synth.get(); }
};

QList<short> ramp(int from, int count)
{
    QList<short> out;
    for (int i = 0; i < count; ++i)
        out.append(short(from + i));
    return out;
}

QList<short> samplesOf(const QString &path)
{
    SF_INFO info{};
    SNDFILE *file = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
    if (!file)
        return {};
    QList<short> out(info.frames * info.channels);
    sf_readf_short(file, out.data(), info.frames);
    sf_close(file);
    return out;
}
}

class TestStudioSpeech : public QObject {
    Q_OBJECT
private slots:
    void buffersBecomeOneFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("作品.caf"));
        Scripted synth;
        synth->buffers = {ramp(0, 200), ramp(200, 100), ramp(300, 50)};
        auto speech = StudioSpeech::create(synth.synth, std::chrono::milliseconds(300));
        const std::weak_ptr<StudioSpeech> weak = speech;
        speech->write(QStringLiteral("三段"), path, 0.5f);
        // Closed before the caller resumed: everything reads back at once.
        const AudioProbe probe = probeAudio(path);
        QVERIFY(probe.caf && probe.pcm16);
        QCOMPARE(probe.sampleRate, 16000); // the first buffer's format
        QCOMPARE(probe.channels, 2);
        QCOMPARE(samplesOf(path), ramp(0, 350));
        synth->join();
        speech.reset();
        // Neither the synthesizer nor the watchdog holds it: a watchdog that
        // wakes later finds nothing to fail or rewrite.
        QVERIFY(weak.expired());
    }

    void failures_data()
    {
        QTest::addColumn<bool>("voice");
        QTest::addColumn<bool>("notPcm");
        QTest::addColumn<int>("buffers");
        QTest::addColumn<int>("loudest"); // the buffers' peak; -1: a ramp
        QTest::addColumn<QString>("text");
        QTest::newRow("no Mandarin voice") << false << false << 2 << -1 << "设备尚未安装中文朗读声音";
        QTest::newRow("only the end marker") << true << false << 0 << -1 << "设备没有生成语音";
        QTest::newRow("only silence") << true << false << 3 << 0 << "设备没有生成语音";
        QTest::newRow("only a hiss below hearing") << true << false << 3 << 20 << "设备没有生成语音";
        QTest::newRow("not PCM") << true << true << 2 << -1 << "配音格式不可用";
    }

    void failures()
    {
        QFETCH(bool, voice);
        QFETCH(bool, notPcm);
        QFETCH(int, buffers);
        QFETCH(int, loudest);
        QFETCH(QString, text);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("作品.caf"));
        Scripted synth;
        synth->voice = voice;
        synth->notPcm = notPcm;
        for (int i = 0; i < buffers; ++i)
            synth->buffers.append(loudest < 0 ? ramp(i * 10, 10) : QList<short>{0, short(loudest), short(-loudest), 0});
        const Thrown thrown = thrownBy([&] { StudioSpeech::create(synth.synth)->write("文字", path, 0.5f); });
        QCOMPARE(thrown.kind, std::optional(Failure::Kind::Api));
        QCOMPARE(thrown.text, text);
        QVERIFY(!QFileInfo::exists(path));
        QCOMPARE(synth->spoken.load(), voice ? 1 : 0);
        QVERIFY(!synth->stopped); // only the watchdog stops the synthesizer
        synth->join(); // its thread may still hold the last reference to it
    }

    void unwritableFileGivesTheAudioFileText()
    {
        QTemporaryDir dir;
        Scripted synth;
        synth->buffers = {ramp(1000, 10), ramp(1010, 10), ramp(1020, 10)}; // later buffers are ignored
        const Thrown thrown = thrownBy([&] {
            StudioSpeech::create(synth.synth)->write("文字", dir.filePath(QStringLiteral("missing/作品.caf")), 0.5f);
        });
        QCOMPARE(thrown.kind, std::optional(Failure::Kind::Platform));
        QVERIFY(!thrown.text.isEmpty());
        synth->join(); // the rest arrived and resumed nobody a second time
    }

    void watchdogGivesUpAndStopsTheSynthesizer()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("作品.caf"));
        Scripted synth;
        synth->buffers = {ramp(0, 100)};
        synth->hangAfterBuffers = true;
        synth->lateBufferAfterStop = true;
        QElapsedTimer clock;
        clock.start();
        const Thrown thrown = thrownBy([&] {
            StudioSpeech::create(synth.synth, std::chrono::milliseconds(80))->write("文字", path, 0.5f);
        });
        QCOMPARE(thrown.text, QStringLiteral("配音导出超时"));
        QVERIFY(clock.elapsed() >= 80);
        QTRY_VERIFY(synth->stopped.load());
        synth->join(); // the late buffer and end marker were ignored
        QCOMPARE(samplesOf(path), ramp(0, 100));
    }

    void espeakVoiceSpeaksIntoCaf()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("作品.caf"));
        StudioSpeech::create()->write(QStringLiteral("你好，今天天气很好。"), path, 0.5f);
        const AudioProbe probe = probeAudio(path);
        QVERIFY(probe.opened);
        QVERIFY(probe.caf && probe.pcm16);
        QCOMPARE(probe.sampleRate, 22050);
        QCOMPARE(probe.channels, 1);
        QVERIFY(probe.frames > 22050 / 2); // at least half a second of speech
    }

    // Leading silence is kept once the voice starts.
    void silenceBeforeTheVoiceIsKept()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("作品.caf"));
        Scripted synth;
        synth->buffers = {QList<short>(6, 0), ramp(100, 4), QList<short>(2, 0)};
        StudioSpeech::create(synth.synth)->write(QStringLiteral("停顿"), path, 0.5f);
        QCOMPARE(samplesOf(path), QList<short>(6, 0) + ramp(100, 4) + QList<short>(2, 0));
    }

    // Texts the voice has nothing to say for: no work, and the speech text.
    void unspeakableStoryMakesNoWork_data()
    {
        QTest::addColumn<QString>("story");
        QTest::newRow("punctuation") << QStringLiteral("。，！？……——");
        QTest::newRow("emoji") << QStringLiteral("😀🎉🌙");
    }

    void unspeakableStoryMakesNoWork()
    {
        QFETCH(QString, story);
        ScopedRoot root;
        const Thrown thrown = thrownBy([&] { StudioMedia::makeNow(StudioTool::voice, "T", story, {}, "", "", 3, 0.5f); });
        QCOMPARE(thrown.text, QStringLiteral("设备没有生成语音"));
        QCOMPARE(root.entries(), QStringList{});
    }

    void rateChangesTheLength()
    {
        QTemporaryDir dir;
        const QString slow = dir.filePath("slow.caf"), fast = dir.filePath("fast.caf");
        StudioSpeech::create()->write(QStringLiteral("一二三四五六七八九十"), slow, 0.32f);
        StudioSpeech::create()->write(QStringLiteral("一二三四五六七八九十"), fast, 0.62f);
        QVERIFY(probeAudio(slow).frames > probeAudio(fast).frames * 1.3);
    }

    void voiceWorkIsStored()
    {
        ScopedRoot root;
        const StudioWork work =
            StudioMedia::makeNow(StudioTool::voice, QStringLiteral("配音"), QStringLiteral("从前有座山。"), {}, "", "", 3, 0.5f);
        QCOMPARE(work.suffix, QStringLiteral("caf"));
        QCOMPARE(StudioWork::list(), QList<StudioWork>{work});
        QVERIFY(probeAudio(work.filePath()).frames > 0);
    }

    void longTextTimesOutCleanlyAndFreesTheVoice()
    {
        // 50,000 characters: far beyond the (shortened) limit. It fails with
        // the timeout text, leaves nothing, and the voice is free at once.
        ScopedRoot root;
        StudioMedia::MakeOptions options;
        options.speechLimit = std::chrono::milliseconds(1500);
        const QString text = QString(QStringLiteral("这是一个很长的故事，讲了很多年。")).repeated(3125);
        QCOMPARE(text.size(), 50000);
        const Thrown thrown = thrownBy([&] {
            StudioMedia::makeNow(StudioTool::voice, "T", text, {}, "", "", 3, 0.5f, {}, options);
        });
        QCOMPARE(thrown.text, QStringLiteral("配音导出超时"));
        QCOMPARE(root.entries(), QStringList{});
        QElapsedTimer clock;
        clock.start();
        QTemporaryDir dir;
        StudioSpeech::create(nullptr, std::chrono::seconds(20))->write(QStringLiteral("好"), dir.filePath("a.caf"), 0.5f);
        QVERIFY(probeAudio(dir.filePath("a.caf")).frames > 0);
    }
};

QTEST_MAIN(TestStudioSpeech)
#include "tst_studio_speech.moc"
