// The player contract where it has logic (item identity, reports only for the
// current item, time observers) and the surface's first-frame reports.
#include "FakePlayer.h"
#include "VideoPane.h"

#include <QPointer>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QSignalSpy>
#include <QThread>
#include "FrameSink.h"
#include <QtTest>

#include <cmath>

namespace {
// Test methods run outside an event loop, and processEvents() does not deliver deferred deletes
// there, so they are sent by hand. Items replaced in a player are expected to be gone after this
// call.
void settleDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

QList<double> rounded(const QList<double> &times)
{
    // The ticks are not exact in binary: 3 x 0.4 gives 1.2000000000000002. Rounding to
    // milliseconds lets whole lists be compared for equality.
    QList<double> out;
    for (double t : times)
        out.append(std::round(t * 1000.0) / 1000.0);
    return out;
}
}

class TestPlayer : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    }

    void replacingKeepsIdentityAndLetsGoOfTheOldItem()
    {
        FakePlayer player;
        QSignalSpy changed(&player, &Player::currentItemChanged);
        // A QPointer turns null when its object is deleted, which is how the test sees that the
        // player has let go of an item it was given.
        QPointer<PlayerItem> first = new PlayerItem(QUrl(QStringLiteral("http://media.test/1.mp4")));
        player.replaceCurrentItem(first);
        QCOMPARE(player.currentItem(), first.data());
        QVERIFY(player.isCurrent(first));
        QVERIFY(!player.isCurrent(nullptr));

        player.play();
        player.showFrame(QSize(8, 8));
        QVERIFY(!player.frameSink()->frame().isNull());

        QPointer<PlayerItem> second = new PlayerItem(QUrl(QStringLiteral("http://media.test/1.mp4")));
        player.replaceCurrentItem(second);
        // Same address, another object: identity is the object.
        QVERIFY(!player.isCurrent(first));
        QVERIFY(player.isCurrent(second));
        // Playing belongs to the player and not to the item, so it carries over to the
        // replacement.
        QVERIFY(player.isPlaying());
        // The first item's picture does not stay in the sink for the second.
        QVERIFY(player.frameSink()->frame().isNull());
        QCOMPARE(changed.count(), 2);

        settleDeletes();
        QVERIFY(first.isNull());
        QVERIFY(!second.isNull());

        player.replaceCurrentItem(nullptr);
        QCOMPARE(player.currentItem(), nullptr);
        // With no item there is no time, and NaN is unequal to itself, so isnan() is needed where
        // a comparison would fail.
        QVERIFY(std::isnan(player.currentTime()));
        settleDeletes();
        QVERIFY(second.isNull());
    }

    void reportsReachOnlyTheCurrentItem_data()
    {
        QTest::addColumn<QString>("report");
        QTest::newRow("ready") << "ready";
        QTest::newRow("failed") << "failed";
        QTest::newRow("played to end") << "end";
        QTest::newRow("failed to play to end") << "interrupt";
    }

    void reportsReachOnlyTheCurrentItem()
    {
        QFETCH(QString, report);
        FakePlayer player;
        QSignalSpy ended(&player, &Player::itemPlayedToEnd);
        QSignalSpy interrupted(&player, &Player::itemFailedToPlayToEnd);
        auto *old = new PlayerItem(QUrl(QStringLiteral("http://media.test/a.mp4")));
        player.replaceCurrentItem(old);
        player.makeReady(30);
        player.play();
        auto *current = new PlayerItem(QUrl(QStringLiteral("http://media.test/b.mp4")));
        player.replaceCurrentItem(current);
        // old has been replaced but is still passed to the player below. That works as long as its
        // deletion is pending, so no settleDeletes() may come before the last use of old. The
        // spies start here so that old becoming ready earlier does not count.
        QSignalSpy oldStatus(old, &PlayerItem::statusChanged);
        QSignalSpy currentStatus(current, &PlayerItem::statusChanged);

        auto send = [&](PlayerItem *item) {
            if (report == "ready")
                player.makeReady(10, {}, item);
            else if (report == "failed")
                player.makeFailed(QStringLiteral("broken"), item);
            else if (report == "end")
                player.playToEnd(item);
            else
                player.interrupt(QStringLiteral("cut"), item);
        };

        // A late report about the replaced item changes nothing.
        send(old);
        QCOMPARE(oldStatus.count(), 0);
        QCOMPARE(currentStatus.count(), 0);
        QCOMPARE(ended.count(), 0);
        QCOMPARE(interrupted.count(), 0);
        QVERIFY(player.isPlaying());

        // The same report about the current item lands, carrying that item.
        if (report != "ready" && report != "failed")
            player.makeReady(10);
        // An ended or cut item has to be ready first, while the ready and failed rows start from
        // an item of unknown status. The status changes of that preparation are thrown away here.
        currentStatus.clear();
        send(current);
        if (report == "ready") {
            QCOMPARE(current->status(), PlayerItem::Status::ReadyToPlay);
            QCOMPARE(current->duration(), 10.0);
        } else if (report == "failed") {
            QCOMPARE(current->status(), PlayerItem::Status::Failed);
            QCOMPARE(current->errorString(), QStringLiteral("broken"));
        } else if (report == "end") {
            QCOMPARE(ended.count(), 1);
            QCOMPARE(ended.at(0).at(0).value<PlayerItem *>(), current);
            // The player stops at the end of the item.
            QVERIFY(!player.isPlaying());
            QCOMPARE(player.currentTime(), 10.0);
        } else {
            QCOMPARE(interrupted.count(), 1);
            QCOMPARE(interrupted.at(0).at(0).value<PlayerItem *>(), current);
            QCOMPARE(interrupted.at(0).at(1).toString(), QStringLiteral("cut"));
        }
    }

    void statusObservationStartsWithTheCurrentValueAndEndsWhenDropped()
    {
        FakePlayer player;
        auto *item = new PlayerItem(QUrl(QStringLiteral("http://media.test/a.mp4")));
        player.replaceCurrentItem(item);
        QList<PlayerItem::Status> seen;
        // The callback runs at once with the status of the moment and then on changes. The
        // observation lives as long as the returned handle, so ignoring the result would end it
        // straight away.
        auto observation = item->observeStatus(this, [&](PlayerItem::Status s) { seen.append(s); });
        QCOMPARE(seen, QList<PlayerItem::Status>{PlayerItem::Status::Unknown});
        player.makeReady(5);
        QCOMPARE(seen, (QList<PlayerItem::Status>{PlayerItem::Status::Unknown, PlayerItem::Status::ReadyToPlay}));
        observation.reset();
        player.makeFailed(QStringLiteral("gone"));
        QCOMPARE(item->status(), PlayerItem::Status::Failed);
        QCOMPARE(seen.size(), 2);
        // A failure is final.
        player.makeReady(5);
        QCOMPARE(item->status(), PlayerItem::Status::Failed);
    }

    void timeObserversTickOnlyWhileAReadyItemPlays()
    {
        FakePlayer player;
        QList<double> ticks;
        player.addPeriodicTimeObserver(0.4, this, [&](double t) { ticks.append(t); });
        player.replaceCurrentItem(new PlayerItem(QUrl(QStringLiteral("http://media.test/a.mp4"))));

        player.play(); // playback starts: one tick
        player.advance(1.0); // not ready: time stands still
        QCOMPARE(rounded(ticks), QList<double>{0.0});

        player.makeReady(10);
        // Ticks fall on the multiples of 0.4 that the playhead passes: going from 0 to 1.0 gives
        // 0.4 and 0.8, going on to 1.5 gives 1.2, and 1.6 is not reached. The second before
        // readiness left no trace.
        player.advance(1.0);
        player.advance(0.5);
        QCOMPARE(rounded(ticks), (QList<double>{0.0, 0.4, 0.8, 1.2}));

        player.pause(); // playback stops: one tick at the time reached
        player.advance(2.0);
        QCOMPARE(rounded(ticks), (QList<double>{0.0, 0.4, 0.8, 1.2, 1.5}));

        // The tick carries the time jumped to, 7.25, though it is no multiple of 0.4 and the
        // player is paused.
        player.seek(7.25, Player::SeekMode::Exact); // a jump: one tick
        QCOMPARE(rounded(ticks).last(), 7.25);
        QCOMPARE(player.seeks().last().mode, Player::SeekMode::Exact);
    }

    void removedObserversStayQuiet()
    {
        FakePlayer player;
        player.replaceCurrentItem(new PlayerItem(QUrl(QStringLiteral("http://media.test/a.mp4"))));
        player.makeReady(60);

        int kept = 0, removed = 0, selfRemoving = 0;
        player.addPeriodicTimeObserver(1.0, this, [&](double) { ++kept; });
        const auto gone = player.addPeriodicTimeObserver(1.0, this, [&](double) { ++removed; });
        // The callback needs its own handle, which is known only after the call returns, so self
        // is declared first and captured by reference. This holds because adding an observer does
        // not call it back at once.
        Player::TimeObserver self = 0;
        self = player.addPeriodicTimeObserver(1.0, this, [&](double) {
            ++selfRemoving;
            player.removeTimeObserver(self);
        });
        auto *context = new QObject;
        int ofDeleted = 0;
        player.addPeriodicTimeObserver(1.0, context, [&](double) { ++ofDeleted; });
        QVERIFY(gone != 0 && self != 0 && gone != self);

        player.removeTimeObserver(gone);
        delete context;
        // Four were added; one was removed by handle and one went with its context.
        QCOMPARE(player.timeObserverCount(), 2);
        player.play();
        // self removes itself in the tick that play() sends, so the player has to stand a change
        // to its observers while it is going through them. Its count then stays 1 over the three
        // seconds.
        player.advance(3.0);
        QCOMPARE(removed, 0);
        QCOMPARE(ofDeleted, 0);
        QCOMPARE(selfRemoving, 1);
        QCOMPARE(kept, 4); // the start of playback, then 1 s, 2 s, 3 s
        QCOMPARE(player.timeObserverCount(), 1);
    }

    // --- the surface ---

    void paneMadeOverAReadyPictureReportsOnceAfterOneTurn()
    {
        FakePlayer player;
        auto *item = new PlayerItem(QUrl(QStringLiteral("http://media.test/a.mp4")));
        player.replaceCurrentItem(item);
        player.showFrame(QSize(16, 9));

        // The picture is there before the pane, so no later frame announces it; the pane has to
        // look at the sink when it is made.
        VideoPane pane(&player, item);
        QSignalSpy reports(&pane, &VideoPane::firstFrame);
        QVERIFY(pane.isReadyForDisplay());
        // Reporting from the constructor would reach nobody, since listeners can connect only once
        // it has returned.
        QCOMPARE(reports.count(), 0); // not synchronously
        QCoreApplication::processEvents();
        QCOMPARE(reports.count(), 1);
        QCOMPARE(reports.at(0).at(0).value<PlayerItem *>(), item);

        // More frames of the same item are not new readiness.
        player.showFrame(QSize(16, 9), Qt::blue);
        QCoreApplication::processEvents();
        QCOMPARE(reports.count(), 1);
    }

    void nothingIsReportedWhenThePlayerMovedOnBeforeTheTurn_data()
    {
        QTest::addColumn<bool>("toAnotherItem");
        QTest::newRow("another item") << true;
        QTest::newRow("no item") << false;
    }

    void nothingIsReportedWhenThePlayerMovedOnBeforeTheTurn()
    {
        QFETCH(bool, toAnotherItem);
        FakePlayer player;
        auto *item = new PlayerItem(QUrl(QStringLiteral("http://media.test/a.mp4")));
        player.replaceCurrentItem(item);
        VideoPane pane(&player, item);
        QSignalSpy reports(&pane, &VideoPane::firstFrame);

        player.showFrame(QSize(16, 9));
        // The frame has queued a report that has not been delivered. Whether the item is still
        // current has to be judged when the turn comes, not when the frame arrived.
        player.replaceCurrentItem(toAnotherItem ? new PlayerItem(QUrl(QStringLiteral("http://media.test/b.mp4"))) : nullptr);
        QCoreApplication::processEvents();
        QCOMPARE(reports.count(), 0);
    }

    void aPaneNeverReportsAnotherItemsPicture()
    {
        FakePlayer player;
        auto *first = new PlayerItem(QUrl(QStringLiteral("http://media.test/1.mp4")));
        player.replaceCurrentItem(first);
        VideoPane oldPane(&player, first);
        QSignalSpy oldReports(&oldPane, &VideoPane::firstFrame);
        player.showFrame(QSize(16, 9));
        QTRY_COMPARE(oldReports.count(), 1);

        // The next episode: its pane is made while the player still showed
        // the previous picture a moment ago.
        auto *second = new PlayerItem(QUrl(QStringLiteral("http://media.test/2.mp4")));
        // This also empties the sink, so newPane finds no picture of the first episode to take for
        // its own.
        player.replaceCurrentItem(second);
        VideoPane newPane(&player, second);
        QSignalSpy newReports(&newPane, &VideoPane::firstFrame);
        // Told to watch the new item, the old pane keeps its own.
        oldPane.setItem(second);
        QCOMPARE(oldPane.item(), first);
        QCoreApplication::processEvents();
        QCOMPARE(newReports.count(), 0);
        QVERIFY(!newPane.isReadyForDisplay());

        // Both panes were made on this player, so the frame concerns both sinks' watchers. It
        // belongs to the second item, and oldPane has to stay silent.
        player.showFrame(QSize(16, 9), Qt::green);
        QTRY_COMPARE(newReports.count(), 1);
        QCOMPARE(newReports.at(0).at(0).value<PlayerItem *>(), second);
        QCoreApplication::processEvents();
        QCOMPARE(oldReports.count(), 1);
    }

    void readinessLostAndRegainedReportsAgain()
    {
        FakePlayer player;
        auto *item = new PlayerItem(QUrl(QStringLiteral("http://media.test/a.mp4")));
        player.replaceCurrentItem(item);
        VideoPane pane(&player, item);
        QSignalSpy reports(&pane, &VideoPane::firstFrame);

        player.frameSink()->setFrame(QImage());
        QCoreApplication::processEvents();
        QCOMPARE(reports.count(), 0);

        player.showFrame(QSize(4, 4));
        QTRY_COMPARE(reports.count(), 1);
        player.frameSink()->setFrame(QImage()); // not ready: nothing
        QCoreApplication::processEvents();
        QCOMPARE(reports.count(), 1);
        QVERIFY(!pane.isReadyForDisplay());
        player.showFrame(QSize(4, 4));
        // Two reports for one item: the null frame between them ended the readiness. Frames that
        // follow each other without such a gap give one.
        QTRY_COMPARE(reports.count(), 2);
    }

    void framesFromAnotherThreadAreReportedOnTheMainThread()
    {
        FakePlayer player;
        auto *item = new PlayerItem(QUrl(QStringLiteral("http://media.test/a.mp4")));
        player.replaceCurrentItem(item);
        VideoPane pane(&player, item);
        QThread *reportedOn = nullptr;
        // A direct connection runs in the thread that emits. With the default kind the call would
        // be moved to this object's thread, and the check would pass wherever the signal was sent.
        connect(&pane, &VideoPane::firstFrame, this, [&] { reportedOn = QThread::currentThread(); }, Qt::DirectConnection);

        QImage frame(QSize(4, 4), QImage::Format_ARGB32_Premultiplied);
        frame.fill(Qt::red);
        QSignalSpy reports(&pane, &VideoPane::firstFrame);
        std::unique_ptr<QThread> decoder(QThread::create([&] { player.frameSink()->setFrame(frame); }));
        decoder->start();
        // Blocks the main thread until the frame is set, so nothing is delivered meanwhile; the
        // report needs the event loop that QTRY_COMPARE runs next.
        QVERIFY(decoder->wait(10000));
        QTRY_COMPARE(reports.count(), 1);
        QCOMPARE(reportedOn, QThread::currentThread());
    }

    void afterDismantlingNothingIsReported()
    {
        FakePlayer player;
        auto *item = new PlayerItem(QUrl(QStringLiteral("http://media.test/a.mp4")));
        player.replaceCurrentItem(item);
        VideoPane pane(&player, item);
        QSignalSpy reports(&pane, &VideoPane::firstFrame);

        player.showFrame(QSize(4, 4)); // a report is on its way...
        pane.dismantle();              // ...and is dropped
        QCOMPARE(pane.player(), nullptr);
        // Losing and regaining the picture would earn a live pane a second report, so this shows
        // that the dismantled one no longer follows the sink.
        player.frameSink()->setFrame(QImage());
        player.showFrame(QSize(4, 4));
        QCoreApplication::processEvents();
        QCOMPARE(reports.count(), 0);

        // A pane destroyed with a report queued drops it too.
        auto *gone = new VideoPane(&player, item);
        QSignalSpy goneReports(gone, &VideoPane::firstFrame);
        delete gone;
        QCoreApplication::processEvents();
        QCOMPARE(goneReports.count(), 0);
    }

    void paneMadeInQmlBindsAtCompletion()
    {
        FakePlayer player;
        auto *item = new PlayerItem(QUrl(QStringLiteral("http://media.test/a.mp4")));
        player.replaceCurrentItem(item);
        player.showFrame(QSize(4, 4));

        // As QML makes it: properties first, then completion.
        VideoPane pane;
        // QQuickItem keeps these two calls protected, so they are made through the interface, as
        // the QML engine does.
        QQmlParserStatus &status = pane;
        status.classBegin();
        pane.setPlayer(&player);
        // Until completion the pane just collects its properties and can still be given an item;
        // once made it keeps the one it has, as oldPane does above.
        QVERIFY(!pane.isMade());
        pane.setItem(item);
        QSignalSpy reports(&pane, &VideoPane::firstFrame);
        status.componentComplete();
        QVERIFY(pane.isMade());
        QTRY_COMPARE(reports.count(), 1);
    }

    void picturesAreShownWholeWithTheirAspect()
    {
        FakePlayer player;
        auto *item = new PlayerItem(QUrl(QStringLiteral("http://media.test/a.mp4")));
        player.replaceCurrentItem(item);

        QQuickWindow window;
        window.setColor(Qt::black);
        window.resize(100, 100);
        VideoPane pane(&player, item, window.contentItem());
        pane.setSize(QSizeF(100, 100));
        // 200 x 100 scaled into the 100 x 100 pane is 100 x 50, from y 25 to y 75. So (2, 50) near
        // the left edge is red, while y 10 and y 90 lie in the black bands.
        player.showFrame(QSize(200, 100), Qt::red); // twice as wide as high
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        // The points are read as image pixels, which are window coordinates at a device pixel
        // ratio of 1.
        const QImage shot = window.grabWindow();
        QCOMPARE(QColor(shot.pixel(50, 50)), QColor(Qt::red));
        QCOMPARE(QColor(shot.pixel(2, 50)), QColor(Qt::red));
        // Bands above and below the picture.
        QCOMPARE(QColor(shot.pixel(50, 10)), QColor(Qt::black));
        QCOMPARE(QColor(shot.pixel(50, 90)), QColor(Qt::black));
    }
};

QTEST_MAIN(TestPlayer)
#include "tst_player.moc"
