// The watch screen against the local service and a fake player.
#include "Defaults.h"
#include "FakePlayer.h"
#include "Navigation.h"
#include "Platform.h"
#include "Playback.h"
#include "Session.h"
#include "SessionKey.h"
#include "TaskRunner.h"
#include "TestService.h"
#include "WatchView.h"

#include <QJsonArray>
#include <QQmlEngine>
#include <QQuickView>
#include <QtQml/qqmlextensionplugin.h>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QtTest>

#include <cmath>
#include <limits>
#include <memory>

// Drives the watch screen through a feed or a film page while a local HTTP service supplies the
// replies and a fake player stands in for real media. A test first sets the replies, then builds a
// view with make, or with pageAt when it needs an episode already playing, and checks the view,
// its model, the navigation stack and the recorded requests. Replies must be set before appear(),
// because that call starts the loading. Session and navigation are rebuilt for each test, while
// the service, settings, scene phase and orientation are process-wide and are put back by init.
Q_IMPORT_QML_PLUGIN(Pomelaro_CorePlugin)
Q_IMPORT_QML_PLUGIN(Pomelaro_ResourcesPlugin)
Q_IMPORT_QML_PLUGIN(Pomelaro_WatchingPlugin)

using namespace std::chrono_literals;
using Fault = LocalService::Fault;
using FaultKind = LocalService::FaultKind;

using namespace Replies;

namespace {
// Filters the service's log down to the play requests, oldest first, so a test can count them or
// inspect the last one. Recorded paths carry the /api prefix, although the tests set their replies
// without it. A body that is not a JSON object gives an empty object, which still counts as a
// request.
QList<QJsonObject> playBodies()
{
    QList<QJsonObject> bodies;
    for (const auto &request : service().requests())
        if (request.path == QStringLiteral("/api/play"))
            bodies.append(QJsonDocument::fromJson(request.body).object());
    return bodies;
}


// Episodes written as "1f 2u 3l 4x": free, unlocked, locked, not online.
QJsonArray episodesFrom(const QString &written)
{
    // The last character of a word is its state and the rest its number, so "3l" becomes ep 3 with
    // free and unlocked false but playable true. A letter other than f, u or x also reads as
    // locked. Skipping empty parts matters because back() must not be called on an empty word.
    QJsonArray eps;
    for (const QString &word : written.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QChar kind = word.back();
        eps.append(QJsonObject{{"ep", word.chopped(1).toInt()},
                               {"free", kind == QLatin1Char('f')},
                               {"unlocked", kind == QLatin1Char('u')},
                               {"playable", kind != QLatin1Char('x')}});
    }
    return eps;
}

// Sets the detail reply that gives a drama its episodes and price. The default price of 50 is the
// one episodeRows expects in its locked row; playOrUnlock passes 30 so that the dialog text has to
// come from the reply.
void serveFilm(qint64 id, const QString &eps, qint64 price = 50)
{
    serve(QStringLiteral("/video/%1").arg(id),
          QJsonObject{{"video", QJsonObject{{"id", id}, {"title", QStringLiteral("剧 %1").arg(id)},
                                            {"eps", episodesFrom(eps)}, {"ep_price", price}}}});
}

// The feed entry carries just an id and a title. Episodes come from the detail reply, so a feed
// test that needs an episode to play must also call serveFilm with the same id.
void serveFeed(qint64 id)
{
    serve("/recommendations",
          QJsonObject{{"items", QJsonArray{QJsonObject{{"id", id}, {"title", QStringLiteral("剧 %1").arg(id)}}}},
                      {"next_cursor", ""}});
}

// Warnings about the watch page's own files.
QStringList g_pageWarnings;
// Stays null until initTestCase stores the result of the install call, so the handler below checks
// it before forwarding.
QtMessageHandler g_previousHandler = nullptr;

// Keeps warnings and worse whose text names a watch page file, then passes the message on whether
// it was kept or not. The match is on the message text, so a renamed page folder or file prefix
// would make pageBindsWithoutWarnings pass without checking anything.
void recordPageWarnings(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type != QtDebugMsg && type != QtInfoMsg && message.contains(QStringLiteral("/watch/Watch")))
        g_pageWarnings << message;
    if (g_previousHandler)
        g_previousHandler(type, context, message);
}

// With just the id filled in, the title and episodes a test sees must come from the service's
// detail reply.
Film filmWithID(qint64 id)
{
    Film film;
    film.id = id;
    return film;
}
}

// Qt Test runs init before and cleanup after each test function and each of its data rows, so no
// row inherits another row's views. The two lists are filled together in make and must stay in
// step, since playerOf pairs them by index.
class TestWatchView : public QObject {
    Q_OBJECT

    std::unique_ptr<Session> m_session;
    // The views hold a raw pointer to this object and to the session, so both must outlive them.
    std::unique_ptr<Navigation> m_nav;
    // These pointers are used to steer and inspect the players. cleanup deletes the views and
    // merely clears this list.
    QList<FakePlayer *> m_players;
    QList<WatchView *> m_views;

    // No film makes a feed, a film makes a page for that drama. The view is not shown yet, so a
    // test can still change replies or settings before calling appear(). The 1 ms slide lets
    // swipes settle almost at once; tests that look at a slide in progress raise it to 60 s.
    WatchView *make(std::optional<Film> film, qint64 ep = 1, qint64 position = 0)
    {
        auto *player = new FakePlayer;
        auto *view = new WatchView(m_session.get(), std::move(film), ep, position, player);
        view->setNavigation(m_nav.get());
        view->setSlideDuration(1ms);
        m_players.append(player);
        m_views.append(view);
        return view;
    }
    // Works just for views built by make: for another view indexOf gives -1, and at() asserts on
    // that.
    FakePlayer *playerOf(WatchView *view) { return m_players.at(m_views.indexOf(view)); }

    // Shown, loaded and playing an item `seconds` long.
    bool play(WatchView *view, double seconds = 300, QSizeF size = QSizeF(1280, 720))
    {
        // The order matters. appear() starts loading, an item exists once the play reply has
        // arrived, and only then can the fake player report that item ready with a length and
        // picture size. Each wait gives up after Qt Test's default timeout, and false tells the
        // caller so.
        view->appear();
        if (!QTest::qWaitFor([&] { return view->model()->displayItem() != nullptr; }))
            return false;
        playerOf(view)->makeReady(seconds, size);
        return QTest::qWaitFor([&] { return view->model()->isLoaded(); });
    }

    // A film page of "1f 2f 3f" (or `eps`) showing episode `ep`, playing.
    WatchView *pageAt(qint64 ep, const QString &eps = QStringLiteral("1f 2f 3f"))
    {
        // Film 5 is fixed here, so a test that uses this helper and inspects requests or routes
        // expects id 5. Both replies are set anew, which also replaces a failure the test had set
        // for /play earlier.
        serveFilm(5, eps);
        serve("/play", QJsonObject{{"url", "/media/5.mp4"}});
        WatchView *view = make(filmWithID(5), ep);
        // Null means the page did not start playing. QVERIFY does a bare return and cannot be used
        // in a function with a result, so each caller checks the pointer itself.
        return play(view) ? view : nullptr;
    }

    // Puts a token straight into the session without opening the sign-in sheet, so a test that has
    // the sheet open must close it itself.
    void signIn() { m_session->setToken(TestService::instance()->signInDemo()); }

private slots:
    void initTestCase()
    {
        QVERIFY(TestService::instance());
        // Behind Qt Test's own handler, so its log still shows every message.
        g_previousHandler = qInstallMessageHandler(recordPageWarnings);
    }

    void cleanupTestCase() { qInstallMessageHandler(g_previousHandler); }

    void init()
    {
        // The stored key and settings are cleared before the Session is built, so whatever it
        // reads on construction is already the clean state. Scene phase and orientation are shared
        // singletons, and a test that failed halfway may have left them in the background or in
        // landscape.
        TestService::instance()->reset();
        SessionKey::save(QString());
        Defaults::standard().remove(WatchView::mutedKey);
        Defaults::standard().remove("feedAutoplay");
        ScenePhase::shared().setPhase(ScenePhase::Active);
        Orientation::shared().setLandscape(false);
        m_session = std::make_unique<Session>();
        m_nav = std::make_unique<Navigation>();
    }

    void cleanup()
    {
        // Views go first because they point at the navigation and the session. This runs after a
        // failed test too, so a test may return early without freeing anything.
        qDeleteAll(m_views);
        m_views.clear();
        m_players.clear();
        m_nav.reset();
        m_session.reset();
        Defaults::standard().remove(WatchView::mutedKey);
        TestService::instance()->reset();
    }

    void timeText_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << 0.0 << "0:00";
        QTest::newRow("fraction cut") << 75.9 << "1:15";
        // 3725 s is 62 full minutes and 5 seconds. There is no hours field, so the minutes simply
        // grow.
        QTest::newRow("minutes do not wrap") << 3725.0 << "62:05";
        QTest::newRow("negative") << -3.0 << "0:00";
        QTest::newRow("NaN") << std::nan("") << "0:00";
        // What the largest 64-bit position becomes as a double (2^63): held at
        // the largest whole second.
        QTest::newRow("largest 64-bit position") << double(std::numeric_limits<qint64>::max())
                                                 << "153722867280912930:07";
        // The held value is 9223372036854775807 s, which is 153722867280912930 minutes and 7
        // seconds. Converting a double this large to 64 bits without the limit would be undefined
        // behaviour.
        QTest::newRow("beyond 64 bits") << 1e300 << "153722867280912930:07";
        QTest::newRow("infinity") << std::numeric_limits<double>::infinity() << "--:--";
    }

    void timeText()
    {
        QFETCH(double, seconds);
        QFETCH(QString, text);
        QCOMPARE(formatPlaybackTime(seconds), text);
    }

    void holdRule_data()
    {
        QTest::addColumn<QString>("cover");
        QTest::newRow("scene not active") << "scene";
        QTest::newRow("episode sheet") << "episodes";
        QTest::newRow("comments sheet") << "comments";
        QTest::newRow("sign-in sheet") << "signIn";
        QTest::newRow("unlock dialog") << "confirm";
    }

    // Each cover holds the player; taking it away resumes unless the user paused.
    void holdRule()
    {
        QFETCH(QString, cover);
        WatchView *view = pageAt(1);
        QVERIFY(view);
        FakePlayer *player = playerOf(view);
        QVERIFY(player->isPlaying());
        QVERIFY(!view->isHeld());

        // The scene phase and the sign-in sheet are changed outside the view, on a singleton and
        // on the session, while the other covers are set on the view itself. The hold must react
        // to both kinds.
        const auto setCover = [&](bool on) {
            if (cover == "scene")
                ScenePhase::shared().setPhase(on ? ScenePhase::Background : ScenePhase::Active);
            else if (cover == "episodes")
                view->setPanel(on ? WatchView::Episodes : WatchView::NoPanel);
            else if (cover == "comments")
                view->setPanel(on ? WatchView::Comments : WatchView::NoPanel);
            else if (cover == "signIn")
                m_session->setSignIn(on);
            else
                view->setConfirm(on);
        };

        QSignalSpy holds(view, &WatchView::isHeldChanged);
        setCover(true);
        QVERIFY(view->isHeld());
        QVERIFY(!player->isPlaying());
        // A hold has its own flag, apart from the user's pause. That is how lifting the cover
        // knows whether to resume.
        QVERIFY(view->model()->isPausedByScene());
        setCover(false);
        QVERIFY(!view->isHeld());
        QVERIFY(player->isPlaying());
        // One signal for going on and one for coming off. A third would mean the hold flickered
        // while a cover changed.
        QCOMPARE(holds.size(), 2);

        // Paused by the user: lifting the cover does not resume.
        view->togglePause();
        setCover(true);
        setCover(false);
        QVERIFY(!player->isPlaying());
        QVERIFY(view->model()->paused());
    }

    void disappearingDeactivatesAndAppearingResumes()
    {
        WatchView *view = pageAt(2);
        QVERIFY(view);
        // Leaving deactivates the model and drops its item, so coming back has to load again
        // instead of resuming the old item.
        view->disappear();
        QVERIFY(!view->model()->isActive());
        QVERIFY(!view->model()->displayItem());
        // Shown again while a sheet is up: loads, but starts held.
        view->setPanel(WatchView::Episodes);
        // The sheet was opened while the page was hidden, so no cover changes after this call.
        // appear() must look at the current covers itself, or playback would start behind the
        // sheet.
        view->appear();
        QVERIFY(view->model()->isActive());
        QVERIFY(view->model()->isPausedByScene());
    }

    void openFullDrama_data()
    {
        QTest::addColumn<QString>("eps");
        QTest::addColumn<qint64>("episode");
        QTest::newRow("first episode") << "1f 2f" << qint64(1);
        // The feed passes over locked episodes: with "1l 2f" it shows episode 2, and the pushed
        // page must open there and not at 1.
        QTest::newRow("feed chose the second") << "1l 2f" << qint64(2);
        QTest::newRow("feed chose the third") << "1l 2l 3f" << qint64(3);
    }

    // The pushed page starts at the feed's episode and whole second.
    void openFullDrama()
    {
        QFETCH(QString, eps);
        QFETCH(qint64, episode);
        serveFeed(7);
        serveFilm(7, eps);
        serve("/play", QJsonObject{{"url", "/media/7.mp4"}});
        WatchView *view = make(std::nullopt);
        QVERIFY(play(view));
        playerOf(view)->advance(12.9);
        // The position reaches the model with the player's reports, hence the wait. Both bounds
        // together ensure that the route is built from a fractional position.
        QTRY_VERIFY(view->model()->position() > 12.0);
        QVERIFY(view->model()->position() < 13.0);

        view->openFullDrama();
        QCOMPARE(m_nav->depth(), 1);
        const Route route = m_nav->path().last();
        QCOMPARE(route.kind(), Route::Watch);
        QCOMPARE(route.film().id, 7);
        QCOMPARE(route.episode(), episode);
        // 12.9 s is cut to 12, not rounded to 13, so the full page repeats a fraction of a second
        // and skips nothing.
        QCOMPARE(route.position(), 12);
    }

    void feedBeforeItsFirstPage()
    {
        // The stalled reply keeps the feed without a film for the whole test, so each getter below
        // has to cope with a missing one.
        service().setFault("/recommendations", Fault{FaultKind::Stall, 200, std::nullopt, {}});
        WatchView *view = make(std::nullopt);
        view->appear();
        QCOMPARE(view->model()->channel(), 2);
        QCOMPARE(view->filmTitle(), QString());
        QCOMPARE(view->linkText(), QStringLiteral("观看完整短剧 · 全 0 集"));
        QVERIFY(!view->showsControlBar());
        QVERIFY(view->showsChannelTabs());
        QVERIFY(!view->hidesTabBar());
        // Nothing to open, nothing to move to.
        view->handleTap();
        view->openFullDrama();
        QCOMPARE(m_nav->depth(), 0);
        // With no next item the finger still moves the page a little: 100 up shows as 16.
        view->dragChanged(0, -100, 844);
        QCOMPARE(view->offset(), -16.0);
    }

    void playOrUnlock_data()
    {
        QTest::addColumn<bool>("feed");
        QTest::addColumn<QString>("eps");
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<QString>("road");
        QTest::newRow("locked feed episode") << true << "1l 2l" << false << "push";
        QTest::newRow("not locked: retry") << false << "1f 2f" << false << "retry";
        QTest::newRow("locked page, signed in") << false << "1l 2l" << true << "confirm";
        QTest::newRow("locked page, signed out") << false << "1l 2l" << false << "signIn";
    }

    void playOrUnlock()
    {
        QFETCH(bool, feed);
        QFETCH(QString, eps);
        QFETCH(bool, signedIn);
        QFETCH(QString, road);
        if (signedIn)
            signIn();
        serveFeed(5);
        serveFilm(5, eps, 30);
        // The refusal stops an episode that is not locked from playing, which is what gives the
        // retry row a status to tap on.
        fail("/play", 402, "金币不足");
        WatchView *view = feed ? make(std::nullopt) : make(filmWithID(5), 1);
        view->appear();
        QTRY_VERIFY(!view->model()->status().isEmpty());
        const QString status = view->model()->status();
        // Taken after the first load has settled, so the later checks count just the requests
        // caused by playOrUnlock, however many loading made.
        const qsizetype plays = playBodies().size();

        view->playOrUnlock();
        if (road == "push") {
            QCOMPARE(m_nav->depth(), 1);
            // Both episodes are locked, so the feed falls back to the first one. Its page opens
            // from the start, and the unlocking is left to that page.
            QCOMPARE(m_nav->path().last(), Route::watch(*view->model()->film(), 1, 0));
        } else if (road == "retry") {
            QCOMPARE(status, QStringLiteral("金币不足 · 点击重试"));
            QTRY_COMPARE(playBodies().size(), plays + 1);
            // A retry asks again without permission to charge. Coins may be spent only through the
            // confirm dialog.
            QCOMPARE(playBodies().last().value("allow_charge"), QJsonValue(false));
        } else if (road == "confirm") {
            QVERIFY(view->confirm());
            QVERIFY(view->isHeld());
            QCOMPARE(view->unlockTitle(), QStringLiteral("解锁第 1 集"));
            QCOMPARE(view->unlockConfirmText(), QStringLiteral("确认使用 30 金币"));
            // Cancel: nothing sent, still locked.
            view->cancelUnlock();
            QVERIFY(!view->confirm());
            // That nothing was sent can be checked only by giving a wrong request time to arrive.
            QTest::qWait(50);
            QCOMPARE(playBodies().size(), plays);
            QVERIFY(view->model()->locked());
            QCOMPARE(view->model()->status(), status);
            // Confirm: the same episode with permission to charge.
            view->playOrUnlock();
            // Replaces the 402 before confirming, so the charged request gets a playable reply.
            serve("/play", QJsonObject{{"url", "/media/5.mp4"}});
            view->confirmUnlock();
            QVERIFY(!view->confirm());
            const QJsonObject charged{{"video_id", 5}, {"ep", 1}, {"allow_charge", true}};
            // The size is tested first because last() must not be called on an empty list.
            // Comparing the whole object also catches an extra or missing field.
            QTRY_VERIFY(playBodies().size() > plays && playBodies().last() == charged);
            QTRY_VERIFY(view->model()->displayItem());
        } else {
            QVERIFY(m_session->signIn());
            QVERIFY(!view->confirm());
            // Signing in does not carry on with the unlock: the dialog stays closed and no play
            // request goes out until the user taps again.
            signIn();
            m_session->setSignIn(false);
            QVERIFY(!view->confirm());
        }
        if (road != "confirm" && road != "retry") {
            QTest::qWait(50);
            QCOMPARE(playBodies().size(), plays);
        }
    }

    void backInWideMode()
    {
        // The pushed route gives goBack something to pop. Back works in three steps: the first
        // leaves wide mode with the depth still 1, the second pops to 0, and the third, with
        // nothing left to pop, asks to be dismissed.
        m_nav->push(Route::watch(filmWithID(5), 1, 0));
        WatchView *view = pageAt(1);
        QVERIFY(view);
        QVERIFY(view->showsWideButton());
        view->enterWide();
        QVERIFY(view->wide());
        QCOMPARE(Orientation::shared().supportedMask(), Orientation::landscapeBoth);
        QVERIFY(!view->showsWideButton() && !view->showsRailAndInfo() && !view->showsSearch());
        QVERIFY(view->showsBackButton());
        // Wide mode ignores drags but a tap still pauses.
        view->dragChanged(0, -200, 390);
        QCOMPARE(view->offset(), 0.0);
        view->handleTap();
        QVERIFY(view->model()->paused());

        view->goBack();
        QVERIFY(!view->wide());
        QCOMPARE(Orientation::shared().supportedMask(), Orientation::portrait);
        QCOMPARE(m_nav->depth(), 1);
        view->goBack();
        QCOMPARE(m_nav->depth(), 0);
        QSignalSpy dismiss(view, &WatchView::dismissRequested);
        view->goBack();
        QCOMPARE(dismiss.size(), 1);

        // Going away in wide mode restores portrait.
        view->enterWide();
        // Orientation is shared by the whole app, so a page that went away in wide mode would
        // otherwise leave the next screen locked to landscape.
        view->disappear();
        QVERIFY(!view->wide());
        QCOMPARE(Orientation::shared().supportedMask(), Orientation::portrait);
    }

    void slider()
    {
        serveFilm(5, "1f");
        fail("/play", 500, "坏了");
        // This view is never shown, so it has a start position of 500 s but no length. The maximum
        // is then 1 instead of 0, which keeps the slider's range from being empty.
        WatchView *idle = make(filmWithID(5), 1, 500);
        QVERIFY(!idle->sliderEnabled());
        QCOMPARE(idle->sliderMaximum(), 1.0);
        // A position beyond the length: the thumb at the end, the text the position.
        QCOMPARE(idle->sliderValue(), 1.0);
        QCOMPARE(idle->timeText(), QStringLiteral("8:20 / 0:00"));
        WatchView *empty = make(filmWithID(5), 1, 0);
        QCOMPARE(empty->timeText(), QStringLiteral("0:00 / 0:00"));
        WatchView *farOff = make(filmWithID(5), 1, std::numeric_limits<qint64>::max());
        QCOMPARE(farOff->timeText(), QStringLiteral("153722867280912930:07 / 0:00"));

        WatchView *view = pageAt(1, "1f");
        QVERIFY(view);
        playerOf(view)->advance(75.9);
        // Length and position arrive through the player's reports, so both are awaited before the
        // exact texts are compared.
        QTRY_VERIFY(view->model()->duration() == 300 && view->model()->position() > 75);
        QVERIFY(view->sliderEnabled());
        QCOMPARE(view->sliderMaximum(), 300.0);
        QCOMPARE(view->timeText(), QStringLiteral("1:15 / 5:00"));

        // The scrub shows under the finger; one exact seek when it lifts.
        view->scrubEditingChanged(true);
        // A scrub starts from the current position, so the thumb does not jump when it is touched.
        QCOMPARE(view->scrub(), view->model()->position());
        view->setScrub(120);
        QCOMPARE(view->sliderValue(), 120.0);
        QCOMPARE(view->timeText(), QStringLiteral("2:00 / 5:00"));
        // Moving the thumb changes just the shown value and text. Playback is left alone until the
        // finger lifts.
        QVERIFY(playerOf(view)->seeks().isEmpty());
        view->scrubEditingChanged(false);
        QVERIFY(!view->editing());
        QCOMPARE(playerOf(view)->seeks().size(), 1);
        QCOMPARE(playerOf(view)->seeks().first().seconds, 120.0);
        QCOMPARE(playerOf(view)->seeks().first().mode, Player::SeekMode::Exact);
    }

    void swipe_data()
    {
        QTest::addColumn<QString>("eps");
        QTest::addColumn<qint64>("ep");
        QTest::addColumn<QPointF>("via");
        QTest::addColumn<QPointF>("end");
        // The displacement after the second report and before release. Each row sends two reports,
        // since the first one past the 8-unit slop decides whether the drag is vertical.
        QTest::addColumn<double>("offset");
        QTest::addColumn<qint64>("after");

        const QString all = QStringLiteral("1f 2f 3f");
        QTest::newRow("42 up is not enough") << all << qint64(2) << QPointF(0, -42) << QPointF(0, -42) << -42.0 << qint64(2);
        // For a height of 844 the distance that commits a move lies between 42 and 43. The 10
        // units sideways at the end do not spoil it, as the drag is still mostly vertical.
        QTest::newRow("43 up moves on") << all << qint64(2) << QPointF(0, -43) << QPointF(10, -43) << -43.0 << qint64(3);
        QTest::newRow("43 down moves back") << all << qint64(2) << QPointF(0, 43) << QPointF(0, 43) << 43.0 << qint64(1);
        QTest::newRow("shorter than 8 is no drag") << all << qint64(2) << QPointF(0, -7) << QPointF(0, -7) << 0.0 << qint64(2);
        QTest::newRow("sideways start stays") << all << qint64(2) << QPointF(80, -60) << QPointF(80, -60) << 0.0 << qint64(2);
        // The drag began vertically, so it keeps its offset of -60 although the finger turned. On
        // release the 90 sideways outweighs the 60 up, and the page goes back to rest.
        QTest::newRow("turning sideways keeps driving") << all << qint64(2) << QPointF(0, -60) << QPointF(90, -60) << -60.0 << qint64(2);
        QTest::newRow("first episode: rubber band") << all << qint64(1) << QPointF(0, 100) << QPointF(0, 100) << 16.0 << qint64(1);
        QTest::newRow("next not online: rubber band") << "1f 2f 3x" << qint64(2) << QPointF(0, -100) << QPointF(0, -100) << -16.0 << qint64(2);
        // The offset stops at one page height, and even so long a drag moves by a single episode.
        QTest::newRow("never beyond the height") << all << qint64(2) << QPointF(0, -5000) << QPointF(0, -5000) << -844.0 << qint64(3);
    }

    void swipe()
    {
        QFETCH(QString, eps);
        QFETCH(qint64, ep);
        QFETCH(QPointF, via);
        QFETCH(QPointF, end);
        QFETCH(double, offset);
        QFETCH(qint64, after);
        WatchView *view = pageAt(ep, eps);
        QVERIFY(view);
        view->setExpanded(true);

        view->dragChanged(via.x(), via.y(), 844);
        view->dragChanged(end.x(), end.y(), 844);
        QCOMPARE(view->offset(), offset);
        view->dragEnded(end.x(), end.y(), 844);
        QTRY_VERIFY(!view->settling());
        QCOMPARE(view->offset(), 0.0);
        QCOMPARE(view->model()->ep(), after);
        // A committed move collapses the summary for the new item.
        QCOMPARE(view->expanded(), after == ep);
    }

    // At the last loaded drama an upward swipe rests and asks for more; the
    // first drama of the page that comes becomes current.
    void feedEndAsksForMore()
    {
        serve("/recommendations", QJsonObject{{"items", QJsonArray{QJsonObject{{"id", 7}}}}, {"next_cursor", "c2"}});
        serveFilm(7, "1f");
        serveFilm(8, "1f");
        serve("/play", QJsonObject{{"url", "/media/7.mp4"}});
        WatchView *view = make(std::nullopt);
        // The early request for the next page, sent as the first page lands, fails.
        const auto dropping = connect(view->model(), &Playback::filmsChanged, this, [] {
            service().setFault("/recommendations", Fault{FaultKind::Drop, 200, std::nullopt, {}});
        });
        view->appear();
        QTRY_COMPARE(view->model()->films().size(), 1);
        QTRY_VERIFY(!view->model()->isLoadingPage());
        QCOMPARE(view->model()->films().size(), 1);
        // The second page changes the films as well, so without disconnecting, the lambda would
        // put the fault back.
        disconnect(dropping);
        serve("/recommendations", QJsonObject{{"items", QJsonArray{QJsonObject{{"id", 8}}}}, {"next_cursor", ""}});

        view->dragChanged(0, -100, 844);
        QCOMPARE(view->offset(), -16.0);
        view->dragEnded(0, -100, 844);
        QTRY_VERIFY(!view->settling());
        QCOMPARE(view->offset(), 0.0);
        // The page rested at the end of the swipe, yet drama 8 becomes current by itself once its
        // page arrives; no second swipe is needed.
        QTRY_COMPARE(view->model()->film()->id, 8);
    }

    void slideStoppedByReset_data()
    {
        QTest::addColumn<bool>("byEpisode");
        QTest::newRow("reset") << false;
        QTest::newRow("episode changed elsewhere") << true;
    }

    void slideStoppedByReset()
    {
        QFETCH(bool, byEpisode);
        WatchView *view = pageAt(1);
        QVERIFY(view);
        // Long enough that the slide cannot end by itself, so the test decides what stops it.
        view->setSlideDuration(60s);
        view->dragChanged(0, -100, 844);
        view->dragEnded(0, -100, 844);
        QVERIFY(view->settling());
        const qint64 id = view->slideID();
        if (byEpisode)
            view->pickEpisode(3);
        else
            view->resetSlide();
        QVERIFY(!view->settling());
        QCOMPARE(view->offset(), 0.0);
        // Each slide is known by a number, and stopping one moves the number on. A completion that
        // still carries the old number can then be told apart; in the reset row it would otherwise
        // have moved episode 1 to 2.
        QVERIFY(view->slideID() > id);
        // The stale completion changes nothing.
        view->finishSlide(id, +1);
        QCOMPARE(view->model()->ep(), byEpisode ? 3 : 1);
    }

    void tapsAndDragsIgnoredWhileSettling()
    {
        WatchView *view = pageAt(2);
        QVERIFY(view);
        view->setSlideDuration(60s);
        // 20 is past the slop but short of the commit distance, so the page slides back to rest.
        // Such a return blocks input just as a committed move does.
        view->dragChanged(0, 20, 844);
        view->dragEnded(0, 20, 844);
        QVERIFY(view->settling());
        view->handleTap();
        QVERIFY(!view->model()->paused());
        const double offset = view->offset();
        view->dragChanged(0, -300, 844);
        QCOMPARE(view->offset(), offset);

        view->resetSlide();
        view->handleTap();
        QVERIFY(view->model()->paused());
    }

    void releaseOrCancel_data()
    {
        QTest::addColumn<int>("reported");
        QTest::addColumn<qint64>("after");
        // -1 stands for no cancellation report at all.
        QTest::newRow("released") << -1 << qint64(3);
        QTest::newRow("release also reported as cancelled") << int(QEventPoint::Released) << qint64(3);
        QTest::newRow("taken away while down: back to rest") << int(QEventPoint::Updated) << qint64(2);
    }

    // The handler lets go first and tells a cancellation only afterwards.
    void releaseOrCancel()
    {
        QFETCH(int, reported);
        QFETCH(qint64, after);
        WatchView *view = pageAt(2);
        QVERIFY(view);
        view->dragChanged(0, -100, 844);
        QVERIFY(view->touching());
        view->dragReleased(0, -100, 844);
        // The cancelled point lies 200 down while the drag ended 100 up. Arriving at episode 3 in
        // the Released row shows that the move is judged by the values given to dragReleased; the
        // point's state decides just whether it counts.
        if (reported >= 0)
            view->pointCanceled(QEventPoint(1, QEventPoint::State(reported), QPointF(0, 200), QPointF(0, 200)));
        // Nothing has moved yet: the release is not acted on at once, which leaves room for a
        // cancellation that follows it.
        QCOMPARE(view->offset(), -100.0);
        QTRY_VERIFY(!view->touching() && !view->settling() && view->offset() == 0);
        QCOMPARE(view->model()->ep(), after);
    }

    void episodeRows()
    {
        WatchView *view = pageAt(1, "1f 2u 3l 4x");
        QVERIFY(view);
        QStringList markers;
        QList<bool> current, enabled;
        for (const QVariant &row : view->episodeRows()) {
            const QVariantMap map = row.toMap();
            markers.append(map.value("marker").toString());
            current.append(map.value("current").toBool());
            enabled.append(map.value("enabled").toBool());
        }
        QCOMPARE(markers, (QStringList{"", "", "50 金币", "未上线"}));
        QCOMPARE(current, (QList<bool>{true, false, false, false}));
        // A locked row stays enabled, since picking it is the way to unlock it. Only an episode
        // that is not online is disabled.
        QCOMPARE(enabled, (QList<bool>{true, true, true, false}));
        QCOMPARE(view->episodeRows().first().toMap().value("label").toString(), QStringLiteral("第 1 集"));

        // The current row only closes the sheet.
        const qsizetype plays = playBodies().size();
        view->dramaLink();
        QCOMPARE(view->panel(), int(WatchView::Episodes));
        // Picking what is already playing must not restart it, so the number of play requests
        // stays the same.
        view->pickEpisode(1);
        QCOMPARE(view->panel(), int(WatchView::NoPanel));
        QTest::qWait(30);
        QCOMPARE(playBodies().size(), plays);
        // Another one plays from its start.
        view->dramaLink();
        view->pickEpisode(2);
        QCOMPARE(view->panel(), int(WatchView::NoPanel));
        QCOMPARE(view->model()->ep(), 2);
        QCOMPARE(view->model()->position(), 0.0);
        QTRY_COMPARE(playBodies().size(), plays + 1);
    }

    void wideButton_data()
    {
        QTest::addColumn<QSizeF>("picture");
        QTest::addColumn<double>("y");
        // A 16:9 picture 390 wide is 219.375 high, so centred in 844 its lower edge is at
        // 531.6875, and the button sits 18 below that. A 9:16 picture would put it at about 786.7,
        // so there it is held at 683.
        QTest::newRow("16:9") << QSizeF(1280, 720) << 549.6875;
        QTest::newRow("9:16") << QSizeF(720, 1280) << 683.0;
    }

    void wideButton()
    {
        QFETCH(QSizeF, picture);
        QFETCH(double, y);
        serveFilm(5, "1f 2f");
        serve("/play", QJsonObject{{"url", "/media/5.mp4"}});
        WatchView *view = make(filmWithID(5), 1);
        QVERIFY(play(view, 300, picture));
        playerOf(view)->advance(1);
        QTRY_COMPARE(view->model()->aspect(), picture.width() / picture.height());
        QCOMPARE(view->wideButtonY(390, 844), y);

        // It fades with the swipe's displacement.
        view->dragChanged(0, -27.5, 844);
        // Half gone at 27.5 and fully gone at 80. The drag follows the finger one to one here
        // because a second episode exists to move to.
        QCOMPARE(view->wideButtonOpacity(), 0.5);
        view->dragChanged(0, -80, 844);
        QCOMPARE(view->wideButtonOpacity(), 0.0);
    }

    void muteIsPersistedAndShared()
    {
        serveFilm(5, "1f");
        serve("/play", QJsonObject{{"url", "/media/5.mp4"}});
        WatchView *first = make(filmWithID(5), 1);
        QVERIFY(!first->muted());
        QCOMPARE(first->muteLabel(), QStringLiteral("静音"));
        first->appear();
        first->toggleMute();
        QCOMPARE(Defaults::standard().value(WatchView::mutedKey), QJsonValue(true));
        QVERIFY(playerOf(first)->isMuted());

        WatchView *second = make(filmWithID(5), 1);
        // The saved setting reaches a player when its view appears, not when the view is built.
        QVERIFY(!playerOf(second)->isMuted());
        second->appear();
        QVERIFY(playerOf(second)->isMuted());
        QCOMPARE(second->muteSymbol(), QStringLiteral("speaker.slash.fill"));
        // A change on one reaches the other at once.
        second->toggleMute();
        // Both views are shown at this point, and the first is told nothing directly. The change
        // must travel through the shared setting.
        QVERIFY(!playerOf(first)->isMuted());
        QVERIFY(!first->muted());
    }

    // The page binds to what the screen publishes, in every state it shows.
    void pageBindsWithoutWarnings_data()
    {
        QTest::addColumn<bool>("feed");
        QTest::newRow("feed before its first page") << true;
        QTest::newRow("film page playing") << false;
    }

    void pageBindsWithoutWarnings()
    {
        QFETCH(bool, feed);
        WatchView *view = nullptr;
        if (feed) {
            service().setFault("/recommendations", Fault{FaultKind::Stall, 200, std::nullopt, {}});
            view = make(std::nullopt);
            view->appear();
        } else {
            view = pageAt(2, QStringLiteral("1f 2u 3l 4x"));
            QVERIFY(view);
        }
        // Cleared after the view is set up, so only what the page itself causes is counted.
        g_pageWarnings.clear();
        {
            // The inner scope destroys the window before the warnings are checked, so bindings
            // that fail during teardown are caught as well. The view outlives the window, as
            // cleanup deletes it later.
            QQuickView window;
            // The app's shared controls are QML files, found under qrc:/.
            window.engine()->addImportPath(QStringLiteral("qrc:/"));
            window.setResizeMode(QQuickView::SizeRootObjectToView);
            window.resize(390, 844);
            // Must come before setSource, which creates the page: bindings to the screen are
            // evaluated at that moment and would warn about a missing value.
            window.setInitialProperties({{QStringLiteral("screen"), QVariant::fromValue(view)}});
            window.setSource(view->page());
            QCOMPARE(window.status(), QQuickView::Ready);
            window.show();
            QCoreApplication::processEvents();
            // Events are processed between the states so that the page has a chance to react to
            // each one. Without that, a sheet opened and closed in one go might never be built.
            view->dragChanged(0, -30, 844);
            view->setPanel(WatchView::Episodes);
            QCoreApplication::processEvents();
            view->setPanel(WatchView::Comments);
            QCoreApplication::processEvents();
            view->setPanel(WatchView::NoPanel);
            view->setConfirm(true);
            view->setError(QStringLiteral("出错了"));
            QCoreApplication::processEvents();
            view->setConfirm(false);
            view->setError(QString());
            view->enterWide();
            QCoreApplication::processEvents();
            view->goBack();
            QTest::qWait(20);
        }
        QVERIFY2(g_pageWarnings.isEmpty(), qPrintable(g_pageWarnings.join(QLatin1Char('\n'))));
    }

    // The page's handlers drive the screen: a drag moves on, a click pauses.
    void pageSwipesAndTaps()
    {
        WatchView *view = pageAt(2);
        QVERIFY(view);
        QQuickView window;
        window.engine()->addImportPath(QStringLiteral("qrc:/"));
        window.setResizeMode(QQuickView::SizeRootObjectToView);
        window.resize(390, 844);
        window.setInitialProperties({{QStringLiteral("screen"), QVariant::fromValue(view)}});
        window.setSource(view->page());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        QPoint at(195, 300);
        QTest::mousePress(&window, Qt::LeftButton, {}, at);
        // Twelve moves of 10 carry the pointer 120 up, from 300 to 180. The check after the loop
        // asks just for more than 42, because a drag handler may use up part of the way before it
        // takes hold.
        for (int step = 0; step < 12; ++step) {
            at.ry() -= 10;
            QTest::mouseMove(&window, at);
        }
        QVERIFY(view->offset() < -42);
        QTest::mouseRelease(&window, Qt::LeftButton, {}, at);
        QTRY_COMPARE(view->model()->ep(), 3);
        QTRY_VERIFY(!view->settling());

        // The click has to wait for the slide to end, since taps are ignored while settling, and
        // for the new episode to have an item to pause.
        QTRY_VERIFY(view->model()->displayItem());
        QTest::mouseClick(&window, Qt::LeftButton, {}, QPoint(195, 300));
        QVERIFY(view->model()->paused());
    }

    void reactions()
    {
        serveFilm(5, "1f");
        serve("/play", QJsonObject{{"url", "/media/5.mp4"}});
        serve("/video/5/like", QJsonObject{{"liked", false}, {"likes", 3}});
        WatchView *view = make(filmWithID(5), 1);
        view->appear();
        // Reactions are tried once the social state has arrived, so that the sign-in check is the
        // one thing holding the first one back.
        QTRY_VERIFY(view->model()->socialReady());
        QCOMPARE(view->favoriteText(), QStringLiteral("收藏"));

        // Signed out: only the sign-in sheet; it is not applied after signing in.
        view->react(true);
        QVERIFY(m_session->signIn());
        signIn();
        m_session->setSignIn(false);
        QTest::qWait(30);
        // The route was served with a working reply, so a like sent late, after signing in, would
        // show up in this count.
        QCOMPARE(Recorded::count("/video/5/like", "PUT"), 0);

        fail("/video/5/like", 500, "点赞失败");
        view->react(true);
        // The service's own message is what the user sees. The page clears it by setting an empty
        // error.
        QTRY_COMPARE(view->error(), QStringLiteral("点赞失败"));
        view->setError(QString());
        QVERIFY(view->error().isEmpty());
    }
};

// Qt Test finds the private slots through the class's meta-object. As the class is declared in a
// .cpp, its moc file has to be included at the end.
QTEST_MAIN(TestWatchView)
#include "tst_watchview.moc"
