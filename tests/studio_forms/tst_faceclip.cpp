/*
 * Each case runs FaceClip::importMovie and compares its outcome with a table row: either the text
 * of the Failure it throws or the marker "(accepted)". clip() writes the sample videos into one
 * temporary directory and hands back the existing file when a name is asked for again.
 * failureText() turns the exception into text, so refusals and successes go through the same
 * QCOMPARE. Accepted imports are then checked further where it matters, for their seconds, their
 * PNG size or where the bright quarter of the frame lies. Qt Test runs each _data slot before the
 * slot of the same name, once for the whole table.
 */
#include "ClipMaker.h"
#include "Errors.h"
#include "FaceClip.h"

#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

// The first-frame import of picked videos, with clips written at run time.
class TestFaceClip : public QObject {
    Q_OBJECT

private:
    // Shared by all the cases and removed with its contents when the test object is destroyed.
    // File names must therefore be unique across the cases, not just within one.
    QTemporaryDir m_dir;

    // The name is the cache key: a second call with the same name returns the first file and
    // ignores the shape passed in. Callers that vary the shape put the varying values in the name.
    // An empty string means the clip could not be written.
    QString clip(const QString &name, const ClipShape &shape)
    {
        const QString path = m_dir.filePath(name);
        if (!QFile::exists(path) && !makeClip(path, shape))
            return {};
        return path;
    }

    // Only Failure is turned into text; any other exception type passes through and is reported by
    // the test framework. The marker is in English and in brackets, so it cannot equal one of the
    // messages the tables expect.
    static QString failureText(const std::function<void()> &work)
    {
        try {
            work();
        } catch (const Failure &failure) {
            return failure.localizedDescription();
        }
        return QStringLiteral("(accepted)");
    }

private slots:
    // Runs before the other slots. If it fails, Qt Test skips the rest, so no case works with a
    // directory that does not exist.
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    void duration_data()
    {
        QTest::addColumn<int>("milliseconds");
        QTest::addColumn<QString>("outcome");
        QTest::newRow("1.0 s") << 1000 << QStringLiteral("(accepted)");
        QTest::newRow("12.34 s") << 12340 << QStringLiteral("(accepted)");
        // The limit is inclusive: 30000 ms is accepted, and the next row, 10 ms longer, is
        // refused.
        QTest::newRow("exactly 30.0 s") << 30000 << QStringLiteral("(accepted)");
        QTest::newRow("30.01 s") << 30010 << QStringLiteral("视频时长需在 30 秒以内");
        QTest::newRow("31 s") << 31000 << QStringLiteral("视频时长需在 30 秒以内");
    }
    void duration()
    {
        QFETCH(int, milliseconds);
        QFETCH(QString, outcome);
        ClipShape shape;
        // Asks for 16 x 16 pixels at 10 frames per second, so even the 31 s clip needs only about
        // 310 tiny frames.
        shape.width = 16;
        shape.height = 16;
        shape.fps = 10;
        shape.milliseconds = milliseconds;
        // The duration is part of the name, as in d30010.mp4, so no row picks up another row's
        // clip.
        const QString path = clip(QStringLiteral("d%1.mp4").arg(milliseconds), shape);
        QVERIFY(!path.isEmpty());
        FaceClip result;
        // The result is assigned inside the lambda, so after a refusal it still holds its default
        // values. That is why the checks on it below run only for accepted rows.
        QCOMPARE(failureText([&] { result = FaceClip::importMovie(path); }), outcome);
        if (outcome == QLatin1String("(accepted)")) {
            // Dividing by 1000.0 keeps the fraction: 12340 gives 12.34, where an integer division
            // would give 12.
            QCOMPARE(result.seconds, milliseconds / 1000.0);
            QVERIFY(!QImage::fromData(result.frame, "PNG").isNull());
        }
    }

    // The size comes from the file's attribute; the seam stands in for it.
    void size_data()
    {
        QTest::addColumn<qint64>("reported");
        QTest::addColumn<bool>("known");
        QTest::addColumn<QString>("outcome");
        // 50 x 1024 x 1024 = 52428800, so MB here means 1048576 bytes and the limit itself is
        // allowed.
        QTest::newRow("exactly 50 MB") << qint64(52428800) << true << QStringLiteral("(accepted)");
        QTest::newRow("one byte more") << qint64(52428801) << true << QStringLiteral("视频大小需在 50 MB 以内");
        // A size of zero is refused with the same message as one that is too large.
        QTest::newRow("0 bytes") << qint64(0) << true << QStringLiteral("视频大小需在 50 MB 以内");
        // With known set to false the import gets no size at all, and the 0 in the first column is
        // not used. An unknown size counts as a refusal, not as permission.
        QTest::newRow("not reported") << qint64(0) << false << QStringLiteral("视频大小需在 50 MB 以内");
    }
    void size()
    {
        QFETCH(qint64, reported);
        QFETCH(bool, known);
        QFETCH(QString, outcome);
        ClipShape shape;
        // The rows share one small clip. Only the size passed to the import differs, so the limit
        // is tested without writing 50 MB.
        const QString path = clip(QStringLiteral("size.mp4"), shape);
        QCOMPARE(failureText([&] {
                     FaceClip::importMovie(path, known ? std::optional<qint64>(reported) : std::nullopt, FaceClip::Limits{});
                 }),
                 outcome);
    }

    void tracks_data()
    {
        QTest::addColumn<QString>("container");
        QTest::addColumn<bool>("video");
        QTest::addColumn<bool>("audio");
        QTest::addColumn<bool>("cover");
        QTest::addColumn<QString>("outcome");
        QTest::newRow("QuickTime, sound only") << QStringLiteral("mov") << false << true << false << QStringLiteral("素材缺少视频画面");
        // Cover art is a picture but not a video track: the file is refused with the same message
        // as one that holds sound alone.
        QTest::newRow("MP4, sound and cover art") << QStringLiteral("mp4") << false << true << true << QStringLiteral("素材缺少视频画面");
        QTest::newRow("QuickTime with video") << QStringLiteral("mov") << true << true << false << QStringLiteral("(accepted)");
        QTest::newRow("MP4, video and cover art") << QStringLiteral("mp4") << true << true << true << QStringLiteral("(accepted)");
    }
    void tracks()
    {
        QFETCH(QString, container);
        QFETCH(bool, video);
        QFETCH(bool, audio);
        QFETCH(bool, cover);
        QFETCH(QString, outcome);
        ClipShape shape;
        shape.container = container;
        shape.video = video;
        shape.audio = audio;
        shape.coverArt = cover;
        // The booleans become digits, so the QuickTime row with video and sound gives mov-110.mov.
        // The container serves as both prefix and suffix, because %1 is replaced in both places.
        const QString path = clip(QStringLiteral("%1-%2%3%4.%1").arg(container).arg(video).arg(audio).arg(cover), shape);
        QVERIFY(!path.isEmpty());
        FaceClip result;
        QCOMPARE(failureText([&] { result = FaceClip::importMovie(path); }), outcome);
        if (outcome == QLatin1String("(accepted)")) {
            // The frame is the video's, not the 32 x 32 cover.
            QCOMPARE(QImage::fromData(result.frame, "PNG").size(), QSize(64, 48));
        }
    }

    // The display matrix is applied, the longer side is at most 720 and a
    // small clip is not enlarged.
    void frame_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<double>("rotation");
        QTest::addColumn<bool>("mirrored");
        QTest::addColumn<QSize>("expected");
        // Which corner holds the bright quarter once upright.
        QTest::addColumn<QPoint>("bright");
        QTest::newRow("small, not upscaled") << 64 << 48 << 0.0 << false << QSize(64, 48) << QPoint(0, 0);
        // The longer side goes from 1440 to 720, a factor of 0.5, so 1080 becomes 540.
        QTest::newRow("large, fitted") << 1440 << 1080 << 0.0 << false << QSize(720, 540) << QPoint(0, 0);
        // Turned upright, 1280 x 720 becomes 720 x 1280. Scaling by 720 / 1280 = 0.5625 then gives
        // 405 x 720, so the limit applies to the height here. The turn is clockwise and takes the
        // bright quarter from upper left to upper right.
        QTest::newRow("phone held upright (-90)") << 1280 << 720 << -90.0 << false << QSize(405, 720) << QPoint(1, 0);
        // The opposite turn to the row above: the upper left quarter ends at the lower left. The
        // two rows together tell a correct rotation from one with its sign reversed, which the
        // size alone would not show.
        QTest::newRow("rotation 90") << 64 << 32 << 90.0 << false << QSize(32, 64) << QPoint(0, 1);
        QTest::newRow("upside down") << 64 << 32 << 180.0 << false << QSize(64, 32) << QPoint(1, 1);
        QTest::newRow("mirrored") << 64 << 32 << 0.0 << true << QSize(64, 32) << QPoint(1, 0);
    }
    void frame()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(double, rotation);
        QFETCH(bool, mirrored);
        QFETCH(QSize, expected);
        QFETCH(QPoint, bright);
        ClipShape shape;
        shape.width = width;
        shape.height = height;
        shape.rotation = rotation;
        shape.mirrored = mirrored;
        shape.milliseconds = 200;
        // All four values are in the name, as in f1280x720r-90m0.mp4, because several rows share
        // the same width and height.
        const QString path = clip(QStringLiteral("f%1x%2r%3m%4.mp4").arg(width).arg(height).arg(rotation).arg(mirrored), shape);
        QVERIFY(!path.isEmpty());
        const FaceClip result = FaceClip::importMovie(path);
        const QImage image = QImage::fromData(result.frame, "PNG");
        QCOMPARE(image.size(), expected);
        // Reads the middle of a quarter, well away from the edges where compression blurs light
        // into dark. In a 64 x 32 picture the points are x 16 or 48 and y 8 or 24.
        const auto sample = [&image](int cx, int cy) {
            return qGray(image.pixel(cx ? image.width() * 3 / 4 : image.width() / 4, cy ? image.height() * 3 / 4 : image.height() / 4));
        };
        // All four corners are checked, so a frame that is bright everywhere fails just as a
        // wrongly turned one does.
        for (int cy = 0; cy < 2; ++cy) {
            for (int cx = 0; cx < 2; ++cx) {
                const bool shouldBeBright = QPoint(cx, cy) == bright;
                QVERIFY2((sample(cx, cy) > 128) == shouldBeBright,
                         qPrintable(QStringLiteral("corner %1,%2 gray %3").arg(cx).arg(cy).arg(sample(cx, cy))));
            }
        }
    }

    // Files a user might be tricked into picking: none opens anything else,
    // none hangs, each is refused.
    void hostile_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("peer");
        QTest::newRow("HLS playlist naming a local file")
            << QByteArray("#EXTM3U\n#EXT-X-TARGETDURATION:10\n#EXTINF:10,\n%PEER%\n#EXT-X-ENDLIST\n") << QStringLiteral("peer.mp4");
        QTest::newRow("HLS playlist naming a URL")
            << QByteArray("#EXTM3U\n#EXT-X-TARGETDURATION:10\n#EXTINF:10,\n%URL%/x.ts\n#EXT-X-ENDLIST\n") << QString();
        QTest::newRow("concat list naming a local file") << QByteArray("ffconcat version 1.0\nfile '%PEER%'\n") << QStringLiteral("peer.mp4");
        QTest::newRow("concat list naming a URL") << QByteArray("ffconcat version 1.0\nfile '%URL%/x.mp4'\n") << QString();
        QTest::newRow("0-byte file") << QByteArray() << QString();
        QTest::newRow("garbage") << QByteArray(4096, 'x') << QString();
    }
    void hostile()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, peer);
        // A good clip the playlist points at: were it opened, the import would succeed.
        ClipShape shape;
        const QString peerPath = clip(QStringLiteral("peer.mp4"), shape);
        QVERIFY(!peerPath.isEmpty());
        // Rows without a placeholder are left as they are, since replace() then finds nothing.
        content.replace("%PEER%", peerPath.toUtf8());
        // A listener the URL names: nobody may connect to it.
        QTcpServer listener;
        // No port is given, so the system picks a free one, and serverPort() can be read only
        // after this call.
        QVERIFY(listener.listen(QHostAddress::LocalHost));
        content.replace("%URL%", QByteArrayLiteral("http://127.0.0.1:") + QByteArray::number(listener.serverPort()));
        // The row's tag becomes the name, as in hostile-0-byte_file.mp4. Every file ends in .mp4,
        // so the refusal has to come from the content.
        const QString path = m_dir.filePath(QStringLiteral("hostile-%1.mp4").arg(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('_')));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();
        QElapsedTimer clock;
        clock.start();
        const QString outcome = failureText([&] { FaceClip::importMovie(path); });
        QVERIFY2(outcome != QLatin1String("(accepted)"), qPrintable(outcome));
        // Measured after the import has returned, so this catches a slow refusal such as a long
        // network wait.
        QVERIFY(clock.elapsed() < 10000);
        // A connection made during the import would still be waiting in the listener's queue and
        // be found here. The 200 ms also cover one that arrives late.
        QVERIFY(!listener.waitForNewConnection(200));
    }

    // Cut short: without the index at the end it does not open; cut in the
    // middle, what opens holds no video track.
    void truncated_data()
    {
        QTest::addColumn<double>("fraction");
        QTest::addColumn<QString>("outcome");
        // Plain literals can be streamed into a QString column: Qt Test stores them as QString.
        QTest::newRow("a tenth") << 0.1 << "这个视频无法打开";
        QTest::newRow("half") << 0.5 << "素材缺少视频画面";
        QTest::newRow("nine tenths, index cut") << 0.9 << "这个视频无法打开";
    }
    void truncated()
    {
        QFETCH(double, fraction);
        QFETCH(QString, outcome);
        ClipShape shape;
        shape.milliseconds = 2000;
        const QString whole = clip(QStringLiteral("whole.mp4"), shape);
        QFile source(whole);
        QVERIFY(source.open(QIODevice::ReadOnly));
        const QByteArray bytes = source.readAll();
        const QString path = m_dir.filePath(QStringLiteral("cut%1.mp4").arg(fraction));
        QFile cut(path);
        QVERIFY(cut.open(QIODevice::WriteOnly));
        // The cast rounds down, so half of 1001 bytes would keep 500.
        cut.write(bytes.left(qsizetype(bytes.size() * fraction)));
        // Closing writes out what QFile still buffers; before that the import could see a shorter
        // file than intended.
        cut.close();
        QCOMPARE(failureText([&] { FaceClip::importMovie(path); }), outcome);
    }

    void cancelled()
    {
        ClipShape shape;
        const QString path = clip(QStringLiteral("cancel.mp4"), shape);
        FaceClip::Limits limits;
        // The flag is already true when the import starts, so the outcome does not depend on
        // timing between threads.
        limits.cancel = std::make_shared<std::atomic_bool>(true);
        bool cancelledError = false;
        try {
            // The size of 1000 bytes is within the limit, so the size check has no reason to
            // refuse first.
            FaceClip::importMovie(path, 1000, limits);
        } catch (const Failure &failure) {
            // Compares the kind and not the text. A failure of another kind leaves the variable
            // false, as does an import that succeeds.
            cancelledError = failure.kind() == Failure::Kind::Cancelled;
        }
        QVERIFY(cancelledError);
    }
};

// A core application is enough, since QImage needs no display. The .moc include below is needed
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestFaceClip)
#include "tst_faceclip.moc"
