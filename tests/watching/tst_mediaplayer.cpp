// The real player on the real back end: a short H.264 clip made with ffmpeg
// at test time, played from a file offscreen.
#include "MediaPlayer.h"
#include "VideoPane.h"

#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QVideoSink>
#include <QtTest>

#include <cmath>

namespace {
constexpr int wait = 15000; // guards against a hang, not a speed goal
}

// The clips are made once in initTestCase() and shared by the tests, each of which builds its own
// player. The temporary folder removes them when the test object goes.
class TestMediaPlayer : public QObject {
    Q_OBJECT
    QTemporaryDir folder;
    // A moving test pattern of 1.5 seconds; the other clip is one second of plain blue, so a
    // picture can be traced to its file.
    QString clip;
    QString blueClip;

#ifdef POMELARO_FFMPEG
    // Returns false on a timeout, a crash or a non-zero exit code, so the caller's QVERIFY stops
    // the run before any test plays a missing file.
    bool makeClip(const QString &path, const QString &source, const QString &seconds)
    {
        QProcess ffmpeg;
        // -nostdin keeps ffmpeg from waiting for input and -y from asking before it overwrites.
        ffmpeg.start(QStringLiteral(POMELARO_FFMPEG),
                     {"-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i", source, "-t", seconds,
                      "-c:v", "libx264", "-pix_fmt", "yuv420p", "-movflags", "+faststart", path});
        // Also false when the program could not be started at all.
        if (!ffmpeg.waitForFinished(60000))
            return false;
        // The exit code means something only after a normal exit, so both are checked.
        if (ffmpeg.exitStatus() != QProcess::NormalExit || ffmpeg.exitCode() != 0) {
            qWarning() << ffmpeg.readAllStandardError();
            return false;
        }
        return true;
    }
#endif

private slots:
    // A skip or failure here keeps all the tests of the class from running.
    void initTestCase()
    {
#ifndef POMELARO_FFMPEG
        QSKIP("ffmpeg was not found when the tests were configured");
#else
        QVERIFY(folder.isValid());
        clip = folder.filePath(QStringLiteral("clip.mp4"));
        blueClip = folder.filePath(QStringLiteral("blue.mp4"));
        QVERIFY(makeClip(clip, QStringLiteral("testsrc=size=180x320:rate=25"), QStringLiteral("1.5")));
        QVERIFY(makeClip(blueClip, QStringLiteral("color=c=blue:size=180x320:rate=25"), QStringLiteral("1")));

        MediaPlayer probe;
        if (!probe.isAvailable())
            QSKIP("no Qt Multimedia back end could be loaded");
#endif
    }

    void playsAClipToItsEndWithFramesAndTicks()
    {
        MediaPlayer player;
        player.setMuted(true);
        auto *item = new PlayerItem(QUrl::fromLocalFile(clip));
        QList<double> ticks;
        // Observer times are in seconds, asked for every 0.1.
        player.addPeriodicTimeObserver(0.1, this, [&](double t) { ticks.append(t); });
        // The spies are in place before the item is loaded, so no early signal is missed.
        QSignalSpy ended(&player, &Player::itemPlayedToEnd);
        QSignalSpy interrupted(&player, &Player::itemFailedToPlayToEnd);
        int framesSeen = 0;
        // Counts only frames with a picture; a sink can also report an empty frame when it is
        // cleared.
        connect(player.videoSink(), &QVideoSink::videoFrameChanged, this, [&](const QVideoFrame &frame) {
            if (frame.isValid())
                ++framesSeen;
        });

        player.replaceCurrentItem(item);
        VideoPane pane(&player, item);
        QSignalSpy firstFrames(&pane, &VideoPane::firstFrame);

        // The status leaves Unknown for either outcome, so a failed load ends the wait at once and
        // the next check prints its error.
        QTRY_VERIFY_WITH_TIMEOUT(item->status() != PlayerItem::Status::Unknown, wait);
        QVERIFY2(item->status() == PlayerItem::Status::ReadyToPlay, qPrintable(item->errorString()));
        player.play();
        QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 1, wait);

        QCOMPARE(ended.at(0).at(0).value<PlayerItem *>(), item);
        QCOMPARE(interrupted.count(), 0);
        QVERIFY(!player.isPlaying());
        QVERIFY(framesSeen > 1);
        QVERIFY(firstFrames.count() >= 1);
        QCOMPARE(firstFrames.at(0).at(0).value<PlayerItem *>(), item);
        QCOMPARE(item->presentationSize(), QSizeF(180, 320));
        // At 25 frames a second 1.5 seconds would be 37.5 frames, so the real length cannot be
        // exact.
        QVERIFY2(std::abs(item->duration() - 1.5) < 0.2, qPrintable(QString::number(item->duration())));
        QVERIFY(std::abs(player.currentTime() - item->duration()) < 0.2);

        // Time went forward while it played.
        QVERIFY2(ticks.size() >= 4, qPrintable(QString::number(ticks.size())));
        // Equal neighbours are allowed; only a step backwards fails.
        for (qsizetype i = 1; i < ticks.size(); ++i)
            QVERIFY(ticks[i] >= ticks[i - 1]);
        QVERIFY(ticks.last() > 1.0);

        // From the end, back to the start and play again: it ends once more.
        player.seek(0, Player::SeekMode::Exact);
        // The same item is played again, and the spy keeps its count, so the second end makes it
        // 2.
        player.play();
        QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 2, wait);
        QCOMPARE(interrupted.count(), 0);
    }

    void theNextItemsFirstReportComesWithItsOwnPicture()
    {
        MediaPlayer player;
        player.setMuted(true);
        auto *first = new PlayerItem(QUrl::fromLocalFile(clip));
        player.replaceCurrentItem(first);
        player.play();
        // Kept alive through the switch, so that a late report from the first item would be
        // counted.
        VideoPane firstPane(&player, first);
        QSignalSpy firstReports(&firstPane, &VideoPane::firstFrame);
        QTRY_VERIFY_WITH_TIMEOUT(firstReports.count() >= 1, wait);

        // Switched while playing: the new item plays on without another play().
        auto *second = new PlayerItem(QUrl::fromLocalFile(blueClip));
        QSignalSpy ended(&player, &Player::itemPlayedToEnd);
        player.replaceCurrentItem(second);
        // The old picture has to be gone as soon as replaceCurrentItem() returns. Otherwise the
        // second pane could report the first clip's last frame as its own.
        QVERIFY(!player.videoSink()->videoFrame().isValid());
        VideoPane secondPane(&player, second);
        QImage reported;
        // Keeps the picture of the first report alone; later ones must not hide a wrong start.
        connect(&secondPane, &VideoPane::firstFrame, this, [&] {
            if (reported.isNull())
                reported = player.videoSink()->videoFrame().toImage();
        });
        QTRY_VERIFY_WITH_TIMEOUT(!reported.isNull(), wait);
        // Encoding shifts the colour a little, so the check uses bounds instead of pure blue.
        const QColor middle = reported.pixelColor(reported.width() / 2, reported.height() / 2);
        QVERIFY2(middle.blue() > 200 && middle.red() < 60 && middle.green() < 60, qPrintable(middle.name()));

        // The spy began before the switch, so a count of 1 also says that the replaced item did
        // not report an end.
        QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 1, wait);
        QCOMPARE(ended.at(0).at(0).value<PlayerItem *>(), second);
        const int firstCount = firstReports.count();
        // Lets events already queued arrive before the old pane's count is compared again.
        QCoreApplication::processEvents();
        QCOMPARE(firstReports.count(), firstCount);
    }

    // play() is called while the status is still unknown. The failure has to reach the item as
    // Failed with a text, and must not pass for a normal end.
    void aMissingFileFailsItsItem()
    {
        MediaPlayer player;
        auto *item = new PlayerItem(QUrl::fromLocalFile(folder.filePath(QStringLiteral("absent.mp4"))));
        QSignalSpy ended(&player, &Player::itemPlayedToEnd);
        player.replaceCurrentItem(item);
        player.play();
        QTRY_VERIFY_WITH_TIMEOUT(item->status() != PlayerItem::Status::Unknown, wait);
        QCOMPARE(item->status(), PlayerItem::Status::Failed);
        QVERIFY(!item->errorString().isEmpty());
        QCOMPARE(ended.count(), 0);
    }
};

QTEST_MAIN(TestMediaPlayer)
#include "tst_mediaplayer.moc"
