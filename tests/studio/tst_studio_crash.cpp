// Crash safety: a helper process making works is killed at several points;
// the store then lists only complete works, and every listed file opens.
#include "MediaProbe.h"
#include "StudioMedia.h"
#include "StudioTestSupport.h"

#include <QImageReader>
#include <QProcess>
#include <QtTest>

class TestStudioCrash : public QObject {
    Q_OBJECT
private slots:
    void killedMidMake_data()
    {
        // killAt has to match a whole line of the helper's output, tool name first, and occurrence
        // says at which printing of it the kill comes.
        QTest::addColumn<QString>("killAt");  // a step line of the helper
        QTest::addColumn<int>("occurrence");  // which time it is printed
        QTest::newRow("first video frame") << "motion frame 0" << 1;
        QTest::newRow("mid video") << "motion frame 40" << 1;
        QTest::newRow("video written") << "motion media" << 1;
        QTest::newRow("picture folder made") << "poster folder" << 1;
        QTest::newRow("picture written") << "poster media" << 1;
        QTest::newRow("info.json written") << "poster info" << 1;
        QTest::newRow("speech under way") << "voice folder" << 1;
        // By the second printing the first round is complete, so this kill has to leave the
        // earlier works intact as well.
        QTest::newRow("second round, video moved") << "motion moved" << 2;
        QTest::newRow("second round, speech written") << "voice media" << 2;
    }

    void killedMidMake()
    {
        QFETCH(QString, killAt);
        QFETCH(int, occurrence);
        ScopedRoot root;
        QProcess helper;
        // The helper's error output goes straight to the test log, which leaves its standard
        // output for the step lines alone.
        helper.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        helper.start(QStringLiteral(STUDIO_MAKE_HELPER), {root.path(), "motion", "poster", "voice"});
        QVERIFY(helper.waitForStarted());
        int seen = 0;
        QStringList lines;
        while (seen < occurrence) {
            // Lines already buffered are taken first, since waitForReadyRead waits for new data
            // and could time out with the wanted line at hand. Twenty seconds without output count
            // as a failure.
            if (!helper.canReadLine() && !helper.waitForReadyRead(20000))
                QFAIL(qPrintable("the helper stopped early after: " + lines.join(" | ")));
            // Everything that has arrived is read, even past the wanted line, because the count of
            // finished works below is taken from these lines.
            while (helper.canReadLine()) {
                const QString line = QString::fromUtf8(helper.readLine()).trimmed();
                lines.append(line);
                if (line == killAt)
                    ++seen;
            }
        }
        // On Unix this is SIGKILL, which the helper can't catch, so none of its cleanup runs.
        helper.kill();
        QVERIFY(helper.waitForFinished(5000));
        // A helper that had ended by itself would report a normal exit, and the row would then
        // have tested no interruption.
        QCOMPARE(helper.exitStatus(), QProcess::CrashExit);

        const QList<StudioWork> works = StudioWork::list();
        // A work counts as finished once its "moved" line was read, so the list may hold more
        // works than this but not fewer.
        const qsizetype finished = lines.filter(QStringLiteral(" moved")).size();
        QVERIFY(works.size() >= finished); // a kill right after a rename may add one more
        for (const StudioWork &work : works) {
            const QString path = work.filePath();
            if (work.suffix == QLatin1String("png")) {
                QImageReader reader(path);
                QCOMPARE(reader.read().size(), QSize(900, 1200));
            } else if (work.suffix == QLatin1String("mp4")) {
                const VideoProbe probe = probeVideo(path);
                // The helper asks for 3 seconds, which at 24 frames a second makes 72; a video cut
                // short would have fewer.
                QCOMPARE(probe.frames, 72);
                QCOMPARE(probe.width, 540);
            } else {
                QCOMPARE(work.suffix, QStringLiteral("caf"));
                QVERIFY(probeAudio(path).frames > 0);
            }
        }
        // Whatever else is left is hidden, and so never listed.
        for (const QString &name : root.entries()) {
            // A visible entry has to be the folder of a listed work; one that isn't would be a
            // half-made work left in plain sight.
            if (!name.startsWith('.'))
                QVERIFY2(std::any_of(works.cbegin(), works.cend(), [&](const StudioWork &w) { return w.idText() == name; }),
                         qPrintable(name));
        }
    }
};

QTEST_MAIN(TestStudioCrash)
#include "tst_studio_crash.moc"
