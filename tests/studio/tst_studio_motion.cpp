// The zoom video: the zoom geometry, the frame loop's failure texts through a
// scripted writer, and one real H.264 file read back with libavformat.
#include "FrameSink.h"
#include "MediaPlayer.h"
#include "MediaProbe.h"
#include "MotionSink.h"
#include "StudioMedia.h"
#include "StudioTestSupport.h"
#include "ZoomScaler.h"

#include <QtTest>

#include <atomic>

namespace {
// A writer that does what the test says and records what it was asked.
struct Script {
    // Names the one step that fails. Left unset it matches no step name, so the whole run
    // succeeds.
    QString failAt;          // "create", "input", "start", "pool", "buffer", "append", "finish"
    // Copied into the sink when the named step fails or when polling ends the writing; a sink
    // refusing the size or rate in addVideoInput leaves it uncopied.
    QString error;           // the writer's own text at that failure
    bool neverReady = false;
    // A negative value turns this off. With 30, polls 1 to 30 are answered as usual and poll 31
    // ends the writing state.
    int stopWritingAfterPolls = -1; // leaves its writing state while waited on
    QColor stale = Qt::green;       // what an uncleared buffer would show
    QList<int> keep;                // the frames to keep, by index
    // What happened.
    QList<int> appended;
    // The length handed to a successful finish(); -1 means that none succeeded.
    int finishedAt = -1;
    bool cancelled = false;
    int polls = 0;
    bool staleSeen = false;
    QMap<int, QImage> kept;
};

// Plays the platform writer for writeMotion. What a test wants to check is kept in the Script and
// not in the sink, because the sink is handed over as a unique_ptr and the test has no access to
// it afterwards.
class ScriptedSink final : public MotionSink {
public:
    explicit ScriptedSink(Script &script) : m_script(script), m_buffer(540, 720, QImage::Format_ARGB32_Premultiplied) {}

    bool create() override { return step("create"); }
    // Checks the size and rate before consulting the script, so a caller asking for anything but
    // 540 x 720 at 24 fps fails here even in a run scripted to succeed.
    bool addVideoInput(int w, int h, int fps) override { return w == 540 && h == 720 && fps == 24 && step("input"); }
    bool startWriting() override
    {
        if (!step("start"))
            return false;
        m_writing = true;
        return true;
    }
    bool preparePool() override { return step("pool"); }
    // Counts the poll before comparing, so the poll that ends the writing is included in polls.
    // From that point isWriting() is false and error() gives the scripted text, which is how a
    // caller can tell a broken writer from a slow one.
    bool isReadyForMoreData() override
    {
        ++m_script.polls;
        if (m_script.stopWritingAfterPolls >= 0 && m_script.polls > m_script.stopWritingAfterPolls) {
            m_writing = false;
            m_error = m_script.error;
            return false;
        }
        return !m_script.neverReady;
    }
    bool isWriting() const override { return m_writing; }
    QString error() const override { return m_error; }
    // Hands out the same image for each frame, refilled with the stale colour every time, so a
    // frame that is not fully overwritten gives itself away. Rows have to be addressed through
    // stride, which is taken from the image and not computed from the width.
    unsigned char *lockBuffer(int &stride) override
    {
        if (!step("buffer"))
            return nullptr;
        m_buffer.fill(m_script.stale); // whatever an earlier frame left
        stride = int(m_buffer.bytesPerLine());
        return m_buffer.bits();
    }
    // Looks at every seventh pixel in both directions, enough to find a missed area without
    // reading all 388,800 pixels. A picture that really contains the stale colour sets the flag
    // too, so staleSeen means something only for pictures without it.
    void unlockBuffer() override
    {
        for (int y = 0; y < 720; y += 7)
            for (int x = 0; x < 540; x += 7)
                if (m_buffer.pixel(x, y) == m_script.stale.rgba())
                    m_script.staleSeen = true;
    }
    bool append(int index) override
    {
        if (!step("append"))
            return false;
        // The copy must be deep and taken now: the next lockBuffer() fills the same memory again.
        if (m_script.keep.contains(index))
            m_script.kept.insert(index, m_buffer.copy());
        m_script.appended.append(index);
        return true;
    }
    bool finish(int seconds) override
    {
        if (!step("finish"))
            return false;
        m_script.finishedAt = seconds;
        m_writing = false;
        return true;
    }
    void cancelWriting() override
    {
        m_script.cancelled = true;
        m_writing = false;
    }

private:
    // Succeeds unless the script names this step. A failure at "start", "append" or "finish" also
    // ends the writing state, while one at "pool" or "buffer" leaves it on. That difference
    // decides whether the caller still has something to cancel, and the writingCancelled column of
    // failureTexts depends on it.
    bool step(const char *name)
    {
        if (m_script.failAt != QLatin1String(name))
            return true;
        m_error = m_script.error;
        if (m_script.failAt != "create" && m_script.failAt != "input" && m_script.failAt != "pool"
            && m_script.failAt != "buffer")
            m_writing = false;
        return false;
    }

    // A reference, so the Script must outlive the sink; the tests keep it on the stack around the
    // writeMotion or makeNow call.
    Script &m_script;
    QImage m_buffer;
    QString m_error;
    bool m_writing = false;
};

StudioMedia::MakeOptions scripted(Script &script)
{
    StudioMedia::MakeOptions options;
    // The factory ignores the path it is given, which is why callers can pass "unused". It
    // captures the script by reference, so the options must not be used after the script is gone.
    options.motionSink = [&script](const QString &) { return std::make_unique<ScriptedSink>(script); };
    // Short, so that the test in which the writer is never ready fails within a fraction of a
    // second.
    options.frameReadyLimit = std::chrono::milliseconds(60);
    return options;
}

// Has the frame's own 3:4 shape: 540 / 1350 and 720 / 1800 are both 0.4, so at factor 1 the whole
// picture fits with nothing cut off.
const QImage kPhoto = solid(1350, 1800, QColor(200, 120, 40));

// The frames kept of a one-second clip (24 frames) of a picture.
QMap<int, QImage> framesOf(const QImage &picture, bool zoomOut, const QList<int> &keep)
{
    Script script;
    script.keep = keep;
    // One second gives frames 0 to 23, so an index above 23 in keep is silently absent from the
    // result.
    StudioMedia::writeMotion(picture, "unused", 1, zoomOut, {}, scripted(script));
    return script.kept;
}

// The mean and variance of one channel over a frame's inner part.
std::pair<double, double> channelSpread(const QImage &frame, int shift)
{
    // Sums are kept in double because the squares run up to 65025 per pixel over 500 x 680 pixels,
    // about 2.2e10, which is beyond 32 bits. The border of 20 pixels is left out so that the
    // picture's edges do not weigh on the result.
    double sum = 0, squares = 0;
    long count = 0;
    for (int y = 20; y < frame.height() - 20; ++y)
        for (int x = 20; x < frame.width() - 20; ++x) {
            // A shift of 0 picks blue, 8 green and 16 red out of the QRgb value.
            const int v = (frame.pixel(x, y) >> shift) & 0xff;
            sum += v;
            squares += double(v) * v;
            ++count;
        }
    const double mean = sum / count;
    // The variance is the mean of the squares less the square of the mean.
    return {mean, squares / count - mean * mean};
}

// Fits a + b sin(phase) + c cos(phase) to samples; returns the amplitude
// and where the wave lies against the expected one, in samples.
std::pair<double, double> fitWave(const std::vector<double> &samples, const std::function<double(int)> &phase,
                                  double period)
{
    // Normal equations of the three-term least-squares fit.
    double m[3][4] = {};
    // Each sample adds its row's products to the 3 x 3 matrix and its value times the row to the
    // fourth column, which holds the right-hand side.
    for (int i = 0; i < int(samples.size()); ++i) {
        const double row[3] = {1, std::sin(phase(i)), std::cos(phase(i))};
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 3; ++c)
                m[r][c] += row[r] * row[c];
            m[r][3] += row[r] * samples[size_t(i)];
        }
    }
    // Gauss-Jordan elimination without row swaps: column p is cleared from both other rows,
    // leaving a diagonal matrix. The pivots stay positive as long as the samples cover enough
    // different phases to tell the three terms apart.
    for (int p = 0; p < 3; ++p)
        for (int r = 0; r < 3; ++r)
            if (r != p) {
                const double f = m[r][p] / m[p][p];
                for (int c = 0; c < 4; ++c)
                    m[r][c] -= f * m[p][c];
            }
    // With the matrix diagonal, each coefficient is a single division. The constant term a is not
    // needed.
    const double b = m[1][3] / m[1][1], c = m[2][3] / m[2][2];
    // b sin(p) + c cos(p) equals A sin(p + d) with A = hypot(b, c) and d = atan2(c, b). Dividing d
    // by a full turn and multiplying by the period turns the angle into samples: b = 60, c = 0.6
    // and a period of 6.8 give about 0.011.
    return {std::hypot(b, c), std::atan2(c, b) / (2 * M_PI) * period};
}
}

// QtTest runs each private slot as a test, and a slot named with _data fills the table for the
// slot without that ending. A failed check returns from its own slot only, so each test sets up
// its own script and options.
class TestStudioMotion : public QObject {
    Q_OBJECT
private slots:
    // Rectangles are in frame pixels and may start outside the frame. For 1800 x 1350 the larger
    // of 540 / 1800 and 720 / 1350 is 0.5333, giving 960 x 720 and x = (540 - 960) / 2 = -210. At
    // factor 1.2 this grows about the centre to 1152 x 864, so x = -306 and y = -72.
    void zoomGeometry_data()
    {
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<double>("factor");
        QTest::addColumn<QRectF>("rect");
        QTest::newRow("frame's own shape") << QSize(1350, 1800) << 1.0 << QRectF(0, 0, 540, 720);
        QTest::newRow("landscape") << QSize(1800, 1350) << 1.0 << QRectF(-210, 0, 960, 720);
        QTest::newRow("landscape at 1.2") << QSize(1800, 1350) << 1.2 << QRectF(-306, -72, 1152, 864);
        QTest::newRow("tiny") << QSize(1, 1) << 1.0 << QRectF(-90, 0, 720, 720);
    }

    void zoomGeometry()
    {
        QFETCH(QSize, picture);
        QFETCH(double, factor);
        QFETCH(QRectF, rect);
        const QRectF got = StudioMedia::zoomRect(picture, factor);
        QVERIFY2(std::abs(got.x() - rect.x()) < 1e-9 && std::abs(got.y() - rect.y()) < 1e-9
                     && std::abs(got.width() - rect.width()) < 1e-9 && std::abs(got.height() - rect.height()) < 1e-9,
                 qPrintable(QStringLiteral("%1 %2 %3 %4").arg(got.x()).arg(got.y()).arg(got.width()).arg(got.height())));
    }

    // The factor runs in a straight line from 1.0 to 1.2 over the frame indices and reaches its
    // end on the last frame, not one past it. For 72 frames that makes 71 equal steps of 0.2 / 71,
    // about 0.0028; zooming out runs the same range backwards.
    void zoomFactors()
    {
        QCOMPARE(StudioMedia::zoomFactor(0, 72, false), 1.0);
        QCOMPARE(StudioMedia::zoomFactor(71, 72, false), 1.2);
        QCOMPARE(StudioMedia::zoomFactor(0, 72, true), 1.2);
        QCOMPARE(StudioMedia::zoomFactor(71, 72, true), 1.0);
        for (int i = 1; i < 72; ++i)
            QVERIFY(std::abs(StudioMedia::zoomFactor(i, 72, false) - StudioMedia::zoomFactor(i - 1, 72, false) - 0.2 / 71) < 1e-12);
        QCOMPARE(StudioMedia::zoomFactor(0, 1, false), 1.0); // one frame: no division by zero
    }

    void framesByLength_data()
    {
        QTest::addColumn<int>("seconds");
        QTest::newRow("3 s") << 3;
        QTest::newRow("5 s") << 5;
        QTest::newRow("8 s") << 8;
    }

    // At 24 frames a second, 3 s must give 72 frames numbered 0 to 71. Checking the count together
    // with the first and last index catches a loop that is one off at either end.
    void framesByLength()
    {
        QFETCH(int, seconds);
        Script script;
        StudioMedia::writeMotion(kPhoto, "unused", seconds, false, {}, scripted(script));
        QCOMPARE(script.appended.size(), seconds * 24);
        QCOMPARE(script.appended.first(), 0);
        QCOMPARE(script.appended.last(), seconds * 24 - 1);
        QCOMPARE(script.finishedAt, seconds);
        QVERIFY(!script.cancelled);
    }

    void failureTexts_data()
    {
        QTest::addColumn<QString>("failAt");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("writingCancelled");
        // Rows with an error text expect that text, and rows without one expect the fixed message
        // for the step. The "input" row differs: it expects the fixed message even though the
        // writer has a text of its own.
        QTest::newRow("writer not created") << "create" << "Invalid argument" << "Invalid argument" << false;
        QTest::newRow("input refused") << "input" << "ignored" << "该设备无法编码视频" << false;
        QTest::newRow("start without text") << "start" << "" << "创建视频失败" << false;
        QTest::newRow("start with text") << "start" << "Permission denied" << "Permission denied" << false;
        QTest::newRow("no pool") << "pool" << "" << "无法分配视频缓冲" << true;
        QTest::newRow("no buffer") << "buffer" << "" << "视频内存不足" << true;
        QTest::newRow("append without text") << "append" << "" << "视频帧写入失败" << false;
        QTest::newRow("append with text") << "append" << "No space left on device" << "No space left on device" << false;
        QTest::newRow("finish without text") << "finish" << "" << "视频导出失败" << false;
    }

    void failureTexts()
    {
        QFETCH(QString, failAt);
        QFETCH(QString, error);
        QFETCH(QString, text);
        QFETCH(bool, writingCancelled);
        Script script;
        script.failAt = failAt;
        script.error = error;
        const Thrown thrown = thrownBy([&] { StudioMedia::writeMotion(kPhoto, "unused", 3, false, {}, scripted(script)); });
        QCOMPARE(thrown.text, text);
        // Either kind will do, but there must be one: an empty optional equals neither, so a run
        // that throws nothing fails here as well.
        QVERIFY(thrown.kind == Failure::Kind::Api || thrown.kind == Failure::Kind::Platform);
        // Cancelling is expected just where the sink was still writing when the step failed, that
        // is after "pool" and "buffer".
        QCOMPARE(script.cancelled, writingCancelled);
    }

    void readinessWait_data()
    {
        QTest::addColumn<bool>("neverReady");
        QTest::addColumn<int>("stopAfter");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("text");
        QTest::newRow("never ready") << true << -1 << "" << "影片编码超时";
        // The writer takes 30 polls as ready and then drops out of its writing state, so the
        // failure meets a loop that is already running. The next row repeats this without a text
        // and expects the timeout message instead.
        QTest::newRow("leaves writing with its error") << false << 30 << "Broken pipe" << "Broken pipe";
        QTest::newRow("leaves writing without error") << false << 30 << "" << "影片编码超时";
    }

    void readinessWait()
    {
        QFETCH(bool, neverReady);
        QFETCH(int, stopAfter);
        QFETCH(QString, error);
        QFETCH(QString, text);
        Script script;
        script.neverReady = neverReady;
        script.stopWritingAfterPolls = stopAfter;
        script.error = error;
        // Started before the call, so the elapsed time covers the whole wait and may exceed the
        // limit but not fall short of it.
        QElapsedTimer clock;
        clock.start();
        const Thrown thrown = thrownBy([&] { StudioMedia::writeMotion(kPhoto, "unused", 3, false, {}, scripted(script)); });
        QCOMPARE(thrown.text, text);
        // Only this row waits until the limit runs out. Polling every 8 ms would allow about seven
        // polls in 60 ms; asking for three leaves room for sleeps that take longer on a busy
        // machine.
        if (neverReady) {
            QVERIFY(script.cancelled); // still writing when it gave up
            QVERIFY(script.polls >= 3); // polled every 8 ms within the 60 ms limit
            QVERIFY(clock.elapsed() >= 60);
        }
    }

    void cancellationBetweenFrames_data()
    {
        QTest::addColumn<int>("k");
        QTest::newRow("after frame 0") << 0;
        QTest::newRow("after frame 40") << 40;
    }

    void cancellationBetweenFrames()
    {
        QFETCH(int, k);
        Script script;
        CancelSource source;
        StudioMedia::MakeOptions options = scripted(script);
        QStringList drawn;
        // Cancels from inside the progress report for frame k, which fixes the moment exactly
        // without any timing. The comparison relies on the wording "frame N", so changing that
        // text in the frame loop breaks this test.
        options.progress = [&](const QString &step) {
            drawn.append(step);
            if (step == QStringLiteral("frame %1").arg(k))
                source.cancel();
        };
        const Thrown thrown = thrownBy([&] { StudioMedia::writeMotion(kPhoto, "unused", 3, false, source.token(), options); });
        QCOMPARE(thrown.kind, std::optional(Failure::Kind::Cancelled));
        // For k = 40 the reports are "frame 0" to "frame 40", 41 in all. This also requires that
        // nothing except frames is reported through progress.
        QCOMPARE(drawn.size(), k + 1); // nothing after frame k is drawn
        QCOMPARE(drawn.last(), QStringLiteral("frame %1").arg(k));
        QVERIFY(script.cancelled);
    }

    // The writer is never ready, so the loop sits in its wait when another thread cancels after 50
    // ms. Being cancelled has to win over the timeout here.
    void cancellationDuringTheReadinessSleep()
    {
        Script script;
        script.neverReady = true;
        CancelSource source;
        StudioMedia::MakeOptions options = scripted(script);
        // Far longer than the 50 ms before the cancel, so the timeout cannot be what ends the
        // wait.
        options.frameReadyLimit = std::chrono::seconds(20);
        std::thread canceller([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            source.cancel();
        });
        const Thrown thrown = thrownBy([&] { StudioMedia::writeMotion(kPhoto, "unused", 3, false, source.token(), options); });
        // Joined before the first check: a failing QCOMPARE returns from the slot, and destroying
        // a thread that is still joinable ends the whole program.
        canceller.join();
        QCOMPARE(thrown.kind, std::optional(Failure::Kind::Cancelled));
        QVERIFY(script.appended.isEmpty());
    }

    void everyFrameStartsCleared()
    {
        // A picture with transparent parts: an uncleared buffer would show through.
        QImage picture(1350, 1800, QImage::Format_ARGB32_Premultiplied);
        picture.fill(Qt::transparent);
        Script script;
        // Transparent pixels add nothing to the frame, so the green put in by lockBuffer() would
        // remain wherever the drawing did not clear first.
        StudioMedia::writeMotion(picture, "unused", 3, true, {}, scripted(script));
        QVERIFY(!script.staleSeen);
    }

    // Per-pixel grain is finer than any frame pixel: a frame shows its
    // average, smooth, not samples of it (which alias into noise that the
    // encoder pays for and the eye sees crawl).
    void grainIsSmoothedAway()
    {
        // RGB32 ignores the top byte, so the random bits that fillRange puts there do not turn
        // into transparency.
        QImage grain(1350, 1800, QImage::Format_RGB32);
        // A fixed seed gives the same grain on each run, so a failure can be repeated.
        QRandomGenerator noise(5);
        for (int y = 0; y < grain.height(); ++y)
            noise.fillRange(reinterpret_cast<quint32 *>(grain.scanLine(y)), grain.width());
        const QMap<int, QImage> frames = framesOf(grain, false, {0, 23});
        QCOMPARE(frames.size(), 2);
        // Uniform levels vary by 255^2 / 12; a frame pixel averages about
        // 1 / s^2 picture pixels (s = 0.4 at frame 0, 0.48 at frame 23), which
        // an ideal filter leaves s^2 of that.
        for (const auto &[index, scale] : {std::pair{0, 0.4}, std::pair{23, 0.48}}) {
            for (int shift : {0, 8, 16}) {
                const auto [mean, variance] = channelSpread(frames[index], shift);
                // The share is 1 for an ideal filter. At scale 0.4 that means a variance of
                // 5418.75 * 0.16 = 867, and the limit of 1.5 allows about 1300. Picking single
                // picture pixels would keep the full variance and give 1 / 0.16 = 6.25.
                const double share = variance / (255.0 * 255.0 / 12) / (scale * scale);
                QVERIFY2(std::abs(mean - 127.5) < 3 && share < 1.5,
                         qPrintable(QStringLiteral("frame %1: mean %2, variance %3 of an ideal filter's")
                                        .arg(index).arg(mean).arg(share)));
            }
        }
    }

    // Detail the frame can show keeps its strength and lies where the zoom
    // puts it, to a small part of a pixel, along both axes.
    void detailStaysSharpAndInPlace_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("frame");
        QTest::addColumn<bool>("zoomOut");
        // Frame 23 is the last of the one-second clip, so it is the closest view when zooming in
        // and the whole picture when zooming out. Frame 11 zooming out has the factor 1.2 - 0.2 *
        // 11 / 23, about 1.104, and so tests a scale between the two ends.
        QTest::newRow("portrait, whole") << QSize(1350, 1800) << 0 << false;
        QTest::newRow("portrait, closest") << QSize(1350, 1800) << 23 << false;
        QTest::newRow("landscape, whole") << QSize(1800, 1350) << 23 << true;
        QTest::newRow("landscape, between") << QSize(1800, 1350) << 11 << true;
    }

    void detailStaysSharpAndInPlace()
    {
        QFETCH(QSize, size);
        QFETCH(int, frame);
        QFETCH(bool, zoomOut);
        // Waves along x in green and along y in red, of a period the frame
        // shows as 6 to 9 pixels; picture pixel k is sampled at its centre.
        const double period = size.width() > size.height() ? 13 : 17;
        // Values run from 68 to 188, well away from 0 and 255, so no clipping flattens the wave
        // and lowers the amplitude found later.
        const auto wave = [period](int k) { return 128 + 60 * std::sin(2 * M_PI * (k + 0.5) / period); };
        QImage picture(size, QImage::Format_RGB32);
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x)
                picture.setPixel(x, y, qRgb(int(std::lround(wave(y))), int(std::lround(wave(x))), 90));
        // value() gives a null image when the frame was not kept, which the next check reports
        // before any pixel is read.
        const QImage drawn = framesOf(picture, zoomOut, {frame}).value(frame);
        QVERIFY(!drawn.isNull());
        // The expected place comes from the same zoomRect and zoomFactor that the geometry tests
        // check against fixed numbers. The 24 must match the frame count of framesOf.
        const QRectF rect = StudioMedia::zoomRect(size, StudioMedia::zoomFactor(frame, 24, zoomOut));
        const double s = rect.width() / size.width();
        for (const bool alongX : {true, false}) {
            // The frame's mean along the other axis, inner part only.
            const int length = alongX ? drawn.width() : drawn.height();
            const int across = alongX ? drawn.height() : drawn.width();
            std::vector<double> samples;
            for (int i = 12; i < length - 12; ++i) {
                double sum = 0;
                for (int j = 12; j < across - 12; ++j)
                    sum += alongX ? qGreen(drawn.pixel(i, j)) : qRed(drawn.pixel(j, i));
                samples.push_back(sum / (across - 24));
            }
            const double origin = alongX ? rect.x() : rect.y();
            // The phase maps a frame pixel's centre back into the picture. In the closest portrait
            // view origin is -54 and s is 0.48, so frame pixel 269 looks at (269.5 + 54) / 0.48 =
            // 673.96. The 12 restores the skipped margin, and period * s expresses the offset in
            // frame pixels.
            const auto [amplitude, offset] = fitWave(
                samples, [&](int i) { return 2 * M_PI * ((i + 12 + 0.5 - origin) / s) / period; }, period * s);
            // The wave must keep more than 51 of its 60 levels. A mix-up of pixel corners and
            // centres in the frame would shift it by half a pixel, ten times what is allowed.
            QVERIFY2(amplitude > 0.85 * 60 && std::abs(offset) < 0.05,
                     qPrintable(QStringLiteral("along %1: amplitude %2, off by %3 px")
                                    .arg(alongX ? "x" : "y").arg(amplitude).arg(offset)));
        }
    }

    // Pictures of a few pixels have fewer pixels than a window has taps.
    void tinyPicturesFillTheFrame_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("1 x 1") << QSize(1, 1);
        QTest::newRow("3 x 2") << QSize(3, 2);
        QTest::newRow("2 x 9") << QSize(2, 9);
    }

    void tinyPicturesFillTheFrame()
    {
        QFETCH(QSize, size);
        const QColor colour(30, 160, 220);
        // Zooming out puts the closest view on frame 0, so the few pixels are enlarged the most
        // here.
        const QImage drawn = framesOf(solid(size.width(), size.height(), colour), true, {0}).value(0);
        QVERIFY(!drawn.isNull());
        // Starts at 0 so that the top row and left column are sampled too, where a window reaching
        // past the picture would darken the colour.
        for (int y = 0; y < drawn.height(); y += 13)
            for (int x = 0; x < drawn.width(); x += 13)
                QVERIFY2(near(drawn.pixel(x, y), colour, 1), qPrintable(QStringLiteral("%1,%2").arg(x).arg(y)));
    }

    // A frame is shared among threads by runs of rows and columns: however
    // many, the same bits.
    void threadsDoNotChangeTheFrame()
    {
        // The noise fills the alpha byte as well, so the threads also have to agree on partly
        // transparent pixels.
        QImage picture(1350, 1800, QImage::Format_ARGB32);
        QRandomGenerator noise(8);
        for (int y = 0; y < picture.height(); ++y)
            noise.fillRange(reinterpret_cast<quint32 *>(picture.scanLine(y)), picture.width());
        // Chosen off any round size: the rectangle is 579.474 x 772.632 and starts at -19.737,
        // -26.316, so its edges fall between frame pixels.
        const QRectF rect = StudioMedia::zoomRect(picture.size(), 1.0731);
        QImage frames[3];
        const int threads[3] = {1, 2, 5};
        for (int i = 0; i < 3; ++i) {
            ZoomScaler scaler(picture, 0.48, threads[i]);
            // QImage leaves new pixels uninitialised, so the frames can be relied on to match only
            // if draw() sets each of them.
            frames[i] = QImage(540, 720, QImage::Format_ARGB32_Premultiplied);
            scaler.draw(frames[i], rect);
        }
        QCOMPARE(frames[1], frames[0]);
        QCOMPARE(frames[2], frames[0]);
    }

    void makeWithoutAPhotoLeavesNothing_data()
    {
        QTest::addColumn<QList<QImage>>("photos");
        QTest::newRow("no photo") << QList<QImage>{};
        // A list that has an entry but no picture in it must be refused just like an empty list.
        QTest::newRow("no bitmap") << QList<QImage>{QImage()};
    }

    void makeWithoutAPhotoLeavesNothing()
    {
        QFETCH(QList<QImage>, photos);
        ScopedRoot root;
        const Thrown thrown = thrownBy([&] { StudioMedia::makeNow(StudioTool::motion, "T", "", photos, "", "推进", 3, 0.5f); });
        QCOMPARE(thrown.text, QStringLiteral("请选择照片"));
        QCOMPARE(root.entries(), QStringList{});
    }

    void failedWriterLeavesNothing()
    {
        ScopedRoot root;
        Script script;
        // The first append fails, by which time the writer has been created and started, so this
        // checks what is left behind after work has begun and not after an early refusal.
        script.failAt = "append";
        const Thrown thrown = thrownBy([&] {
            StudioMedia::makeNow(StudioTool::motion, "T", "", {kPhoto}, "", "推进", 3, 0.5f, {}, scripted(script));
        });
        QCOMPARE(thrown.text, QStringLiteral("视频帧写入失败"));
        QCOMPARE(root.entries(), QStringList{});
    }

    void realClipReadsBack()
    {
        ScopedRoot root;
        // No options are passed, so this goes through the default writer and not the scripted one.
        const StudioWork work = StudioMedia::makeNow(StudioTool::motion, QStringLiteral("海"), "",
                                                     {halves(1800, 1350, Qt::red, Qt::blue)}, "", "拉远", 3, 0.5f);
        QCOMPARE(work.suffix, QStringLiteral("mp4"));
        QCOMPARE(work.tool, QStringLiteral("图生视频"));
        const VideoProbe probe = probeVideo(work.filePath());
        QVERIFY(probe.opened);
        QCOMPARE(probe.videoStreams, 1);
        QCOMPARE(probe.audioStreams, 0);
        QCOMPARE(probe.codec, QStringLiteral("h264"));
        QCOMPARE(probe.width, 540);
        QCOMPARE(probe.height, 720);
        // Described, so that no player has to guess: BT.601, limited range.
        QCOMPARE(probe.colour, QStringLiteral("smpte170m/smpte170m/smpte170m/tv"));
        QCOMPARE(probe.frames, 72);
        QCOMPARE(probe.firstPts, 0);
        // Timestamps are counted in frames here: 3 s at 24 fps ends on 71.
        QCOMPARE(probe.lastPts, 71);
        // The last frame's own duration has to be counted. Without it the clip would last 71 / 24
        // = 2.958 s, which is outside the tolerance.
        QVERIFY2(std::abs(probe.seconds - 3.0) < 0.01, qPrintable(QString::number(probe.seconds)));
        QCOMPARE(StudioWork::list(), QList<StudioWork>{work});
    }

    // Frames are drawn, converted and encoded on several threads: the same
    // photo must still give the same file, byte for byte.
    void sameInputSameFile()
    {
        // Seeded noise: every macroblock costs x264 real work.
        QImage picture(1350, 1800, QImage::Format_RGB32);
        QRandomGenerator noise(22);
        for (int y = 0; y < picture.height(); ++y)
            noise.fillRange(reinterpret_cast<quint32 *>(picture.scanLine(y)), picture.width());
        QTemporaryDir dir;
        QByteArray clips[2];
        // Both rounds write to the same path, and the file is removed in between so that the
        // second round starts from nothing.
        for (QByteArray &clip : clips) {
            const QString path = dir.filePath(QStringLiteral("clip.mp4"));
            StudioMedia::writeMotion(picture, path, 2, true);
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            clip = file.readAll();
            file.close();
            QVERIFY(file.remove());
        }
        // Two empty or stub files would also be equal, so a minimum size is required first.
        QVERIFY(clips[0].size() > 1000);
        QVERIFY(clips[0] == clips[1]);
    }

    // Read back by the app's own player: the colours come back as drawn.
    void coloursSurviveThePlayer_data()
    {
        QTest::addColumn<QColor>("colour");
        QTest::newRow("red") << QColor(255, 0, 0);
        QTest::newRow("green") << QColor(0, 255, 0);
    }

    void coloursSurviveThePlayer()
    {
        QFETCH(QColor, colour);
        ScopedRoot root;
        MediaPlayer player;
        // Checked before a clip is made, so a machine without a back end skips the test instead of
        // waiting out the 15 s below.
        if (!player.isAvailable())
            QSKIP("no Qt Multimedia back end could be loaded");
        const StudioWork work = StudioMedia::makeNow(StudioTool::motion, QStringLiteral("色"), "",
                                                     {solid(1350, 1800, colour)}, "", "推进", 3, 0.5f);
        player.setMuted(true);
        QImage frame;
        // Keeps the first frame that holds a picture and ignores both null images and later
        // frames.
        connect(player.frameSink(), &FrameSink::frameChanged, this, [&](const QImage &shown) {
            if (frame.isNull() && !shown.isNull())
                frame = shown;
        });
        player.replaceCurrentItem(new PlayerItem(QUrl::fromLocalFile(work.filePath())));
        player.play();
        // Runs the event loop while it waits, which a plain sleep would not do, so the player's
        // signals can arrive.
        QTRY_VERIFY_WITH_TIMEOUT(!frame.isNull(), 15000);
        const QColor middle = frame.pixelColor(frame.width() / 2, frame.height() / 2);
        // The 8 levels allow for rounding and lossy coding, but not for the wrong colour matrix:
        // BT.601 red decoded as BT.709 comes out with about 24 in green.
        QVERIFY2(near(middle.rgb(), colour, 8), qPrintable(QStringLiteral("%1,%2,%3")
                                                               .arg(middle.red()).arg(middle.green()).arg(middle.blue())));
    }
};

QTEST_MAIN(TestStudioMotion)
#include "tst_studio_motion.moc"
