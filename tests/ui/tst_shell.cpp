/*
 * Checks the app's shell at two levels: first the C++ objects alone (tabs, navigation stacks,
 * sign-in sheet, scene phase, orientation), then the real QML window, driven by clicks and key
 * presses. The free functions at the top supply sample routes and reduce a screen to one line of
 * text, so that table-driven tests can compare screens of different types. A Session holds the
 * token, selected tab and sheet state; the tests change it or a Navigation and then look at the
 * TabRoot screens or QML pages that follow. Because token store, orientation and scene phase are
 * shared by the process, they are reset before each test, and any recorded warning fails the test
 * afterwards.
 */
#include "UiTestSupport.h"
#include "AccountSection.h"
#include "AppSetup.h"
#include "InviteView.h"
#include "Assets.h"
#include "Catalog.h"
#include "TestService.h"
#include "PersonalContent.h"
#include "Playback.h"
#include "WatchView.h"
#include "PomelaroApp.h"
#include "ProfileDestination.h"
#include "SessionKey.h"
#include "SettingsDestination.h"
#include "Symbols.h"

#include <QAnimationDriver>
#include <QBasicTimer>
#include <QDir>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

#include <memory>

// The QML modules are linked statically, so nothing else refers to their plugin classes. Without
// these imports the linker may drop them, and the engine would not find the modules at run time.
Q_IMPORT_QML_PLUGIN(Pomelaro_CorePlugin)
Q_IMPORT_QML_PLUGIN(Pomelaro_ResourcesPlugin)
Q_IMPORT_QML_PLUGIN(Pomelaro_ShellPlugin)
Q_IMPORT_QML_PLUGIN(Pomelaro_WatchingPlugin)

namespace {
// Sets just the id and title; the remaining fields keep the defaults of Film. Enough for routes,
// since the tests tell films apart by id.
Film film(qint64 id, const QString &title = QString())
{
    Film f;
    f.id = id;
    f.title = title;
    return f;
}

// Makes a new id on each call, so two results differ even though their other fields match. Keep
// one copy when a test has to compare a work with itself.
StudioWork work()
{
    StudioWork w;
    w.id = QUuid::createUuid();
    w.title = QStringLiteral("海边日落");
    w.tool = QStringLiteral("poster");
    w.suffix = QStringLiteral("png");
    w.date = 721692800.25;
    return w;
}

// One example of every route case (and each way "account" is read).
QList<QPair<QString, Route>> everyRoute()
{
    // The order matters: destination_data() pairs entry i with its own lists of names and
    // summaries, so a new route needs an entry at the same position in both. The first string also
    // becomes a test row name and part of a screenshot name, so keep it unique and usable in a
    // file name.
    return {
        {"watch", Route::watch(film(42, QStringLiteral("逆袭人生")), 3, 95)},
        {"search", Route::search()},
        {"account_settings", Route::account(QStringLiteral("设置"))},
        {"account_member", Route::account(QStringLiteral("会员中心"))},
        {"account_other", Route::account(QStringLiteral("随便什么"))},
        {"profile", Route::profile(QStringLiteral("我的资料"))},
        {"settings", Route::settings(SettingsPage::nickname)},
        {"personalContent", Route::personalContent(QStringLiteral("history"))},
        {"localWorks", Route::localWorks()},
        {"job_list", Route::job(QString())},
        {"job_tool", Route::job(StudioTools::rawValue(StudioTool::poster))},
        {"studio", Route::studio(StudioTool::motion, QStringLiteral("让照片动起来"))},
        {"work", Route::work(work())},
        {"invite", Route::invite(true)},
        {"inviteRecords", Route::inviteRecords()},
    };
}

// The studio's routes show their screens without the tab bar.
bool studioHidesTabBar(Route::Kind kind)
{
    // Takes just the kind, so a Job route counts whether or not it carries a tool name.
    return kind == Route::Studio || kind == Route::Job || kind == Route::LocalWorks || kind == Route::Work;
}

// What a screen was built with, in one line, whatever its type.
QString describe(Screen *screen)
{
    // Each qobject_cast gives null when the screen is of another type, so the first match decides
    // the text. A screen of a type not listed here falls through to the empty string, which is
    // what the tables expect for TechView or StudioDetail.
    if (auto *watch = qobject_cast<WatchView *>(screen)) {
        const Playback *model = watch->model();
        // The feed has no film, so this test must come before the id is read below. Film 42,
        // episode 3, position 95 gives "film 42 · episode 3 · at 95s"; without a film the text is
        // "feed · episode 1".
        if (!model->film())
            return QStringLiteral("feed · episode %1").arg(model->ep());
        return QStringLiteral("film %1 · episode %2 · at %3s").arg(model->film()->id).arg(model->ep()).arg(model->position());
    }
    if (auto *catalog = qobject_cast<Catalog *>(screen))
        return QStringLiteral("title %1 · source %2").arg(catalog->title(), catalog->source());
    if (auto *section = qobject_cast<AccountSection *>(screen))
        return QStringLiteral("name ") + section->name();
    if (auto *invite = qobject_cast<InviteView *>(screen))
        return invite->autoCopy() ? QStringLiteral("autoCopy on") : QStringLiteral("autoCopy off");
    if (auto *profile = qobject_cast<ProfileDestination *>(screen))
        return QStringLiteral("name ") + profile->name();
    if (auto *settings = qobject_cast<SettingsDestination *>(screen))
        return QStringLiteral("page ") + settings->pageName();
    if (auto *content = qobject_cast<PersonalContent *>(screen))
        return QStringLiteral("path ") + content->selected();
    return QString();
}

// The commerce and invite screens: their own titles, no tab bar.
QString commerceTitle(const Route &route)
{
    // An empty result has a second use: destination_data() reads it as "not one of these screens"
    // when it works out whether the tab bar is hidden.
    switch (route.kind()) {
    case Route::Account:
        // The settings text leads to a page of the Mine tab, not to a commerce section, so it
        // gives no title here. Other account texts are their own title, known or not: "随便什么" comes
        // back unchanged.
        return route.text() == QStringLiteral("设置") ? QString() : route.text();
    case Route::Invite:
        return QStringLiteral("邀请好友");
    case Route::InviteRecords:
        return QStringLiteral("邀请记录");
    default:
        return QString();
    }
}

// The shell as the program runs it; its lookups see hidden tabs too.
struct Shell : UiShell {
    // Tabs that are not showing keep their items, and tests such as smokeTabsBuiltWhenShown() ask
    // for the stack of a tab they have left.
    Shell() { findsHidden = true; }

    // Looked up by object name on each call, and null if the window has no such child, so callers
    // verify the result first.
    QObject *sheet() const { return window->findChild<QObject *>(QStringLiteral("signInSheet")); }
};
}

// Qt Test runs the private slots in the order of their declaration, with init() and cleanup()
// around each one, and once per row where a _data slot exists. Tests make their own app or Shell,
// so tabs and sessions do not carry over between them.
class TestShell : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    // A member, so that it stays alive for as long as tests may run animations through it.
    FastAnimationDriver m_driver;

private slots:
    void initTestCase()
    {
        // Has to come before anything asks for a standard location, so that paths point to test
        // folders instead of the user's own data.
        QStandardPaths::setTestModeEnabled(true);
        // The screens talk to the local service, as the app does.
        QVERIFY(TestService::instance());
        // QTemporaryDir deletes its folder when destroyed. Held as a member, it keeps the token
        // file's folder in place for the whole run.
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        // Done before any session is created, so that the tests save and load their token in the
        // temporary folder.
        SessionKey::setBackend(SessionKey::makeFileBackend(m_dir->filePath(QStringLiteral("token"))));
        AppSetup::configure(*qGuiApp);
        // Behind Qt Test's own handler, so its log still shows every message.
        g_previousHandler = qInstallMessageHandler(recordWarnings);
        m_driver.install();
    }

    void cleanupTestCase() { qInstallMessageHandler(g_previousHandler); }

    void init()
    {
        // A PomelaroApp reads the saved token when it is made, so with an empty one each test
        // starts signed out. A test that needs to be signed in saves its token first and creates
        // the app after that.
        SessionKey::save(QString());
        Orientation::shared().setLandscape(false);
        ScenePhase::shared().setPhase(ScenePhase::Active);
        // Cleared last, so that a warning caused by the resets above is not charged to the coming
        // test.
        g_warnings.clear();
    }

    // Any warning (a QML binding error, a missing symbol...) fails the test.
    void cleanup()
    {
        // Lets queued work and pending deletions run first, since they can warn too. Their
        // warnings then count against the test that caused them instead of being cleared by the
        // next init().
        settle();
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join(QLatin1Char('\n'))));
    }

    // ----- The shell without QML -----

    void tabs_data()
    {
        // The summary is the text from describe(). It stays empty for TechView and MineView, which
        // describe() does not cover.
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("screenName");
        QTest::addColumn<QString>("summary");
        QTest::newRow("home") << 0 << "首页" << "WatchView" << "feed · episode 1";
        QTest::newRow("theater") << 1 << "剧场" << "Catalog" << "title 剧场 · source theater";
        QTest::newRow("library") << 2 << "片库" << "Catalog" << "title 片库 · source library";
        QTest::newRow("tech") << 3 << "科技" << "TechView" << "";
        QTest::newRow("mine") << 4 << "我的" << "MineView" << "";
    }

    void tabs()
    {
        QFETCH(int, index);
        QFETCH(QString, title);
        QFETCH(QString, screenName);
        QFETCH(QString, summary);
        PomelaroApp app;
        QCOMPARE(app.tabs().size(), 5);
        TabRoot *tab = app.tab(index);
        QCOMPARE(tab->title(), title);
        QCOMPARE(tab->root()->screenName(), screenName);
        QCOMPARE(describe(tab->root()), summary);
        // A screen must hold the same Navigation as the tab it stands in, otherwise what it opens
        // would be pushed on another tab's stack.
        QCOMPARE(tab->root()->navigation(), tab->nav());
        // screens() lists pushed screens and leaves out the root, so a new tab has an empty list
        // although its root exists.
        QVERIFY(tab->screens().isEmpty());
        // Only the home tab shares its stack with the session.
        QCOMPARE(tab->nav() == app.session()->home(), index == 0);
    }

    void destination_data()
    {
        // Builds the expected values for each route. Names and summaries are written out by hand,
        // while title and tab bar are worked out from the route, so a change in the rules is made
        // in one place.
        QTest::addColumn<Route>("route");
        QTest::addColumn<QString>("screenName");
        QTest::addColumn<QString>("summary");
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("hidesTabBar");
        const QStringList names{"WatchView", "Catalog", "AccountSettings", "AccountSection", "AccountSection",
                                "ProfileDestination", "SettingsDestination", "PersonalContent", "LocalStudioShelf",
                                "AccountStudioShelf", "StudioEditor", "CreativeStudioForm", "StudioDetail", "InviteView",
                                "InviteRecordsView"};
        const QStringList summaries{"film 42 · episode 3 · at 95s", "title 搜索 · source search", "",
                                    "name 会员中心", "name 随便什么", "name 我的资料", "page 昵称", "path history", "",
                                    "", "", "", "",
                                    "autoCopy on", ""};
        const auto routes = everyRoute();
        // Stops before the loop if a route was added without a name. The summaries are read with
        // the same index and must be kept at the same length.
        QCOMPARE(routes.size(), names.size());
        for (qsizetype i = 0; i < routes.size(); ++i) {
            // Only the studio destination gets its title and bar from the builder;
            // the watch and search screens set their own.
            const Route::Kind kind = routes[i].second.kind();
            // The Mine tab's pages name themselves and hide the bar.
            const bool mine = kind == Route::Profile || kind == Route::Settings || kind == Route::PersonalContent
                              || (kind == Route::Account && routes[i].second.text() == QStringLiteral("设置"));
            // The first matching kind wins, and what is left goes to commerceTitle(). A job
            // without a tool gives "我的作品" and one with a tool gives the tool's raw value; a watch
            // route matches nothing, reaches the default there and expects an empty title.
            const QString title = kind == Route::Studio ? QStringLiteral("让照片动起来")
                                  : kind == Route::Search ? QStringLiteral("搜索")
                                  : kind == Route::Job    ? (routes[i].second.text().isEmpty() ? QStringLiteral("我的作品")
                                                                                               : routes[i].second.text())
                                  : kind == Route::LocalWorks ? QStringLiteral("本机作品")
                                  : kind == Route::Work       ? routes[i].second.studioWork().title
                                  : kind == Route::PersonalContent ? QStringLiteral("我的内容")
                                  : kind == Route::Settings ? SettingsPages::rawValue(routes[i].second.settingsPage())
                                  : mine ? routes[i].second.text()
                                         : commerceTitle(routes[i].second);
            // One matching reason is enough. "随便什么" hides the bar because its commerce title is
            // not empty; search matches none of the reasons, so it is the route here that keeps
            // the bar.
            const bool hides = studioHidesTabBar(kind) || kind == Route::Watch || mine
                               || !commerceTitle(routes[i].second).isEmpty();
            QTest::newRow(qPrintable(routes[i].first)) << routes[i].second << names[i] << summaries[i] << title << hides;
        }
    }

    void destination()
    {
        QFETCH(Route, route);
        QFETCH(QString, screenName);
        QFETCH(QString, summary);
        QFETCH(QString, title);
        QFETCH(bool, hidesTabBar);
        PomelaroApp app;
        TabRoot *tab = app.tab(4);
        // Pushing on the Navigation is all it takes: the tab builds the screen within the call, so
        // the checks below need no event loop.
        tab->nav()->push(route);
        QCOMPARE(tab->screens().size(), 1);
        Screen *screen = tab->top();
        QCOMPARE(screen->screenName(), screenName);
        QCOMPARE(describe(screen), summary);
        QCOMPARE(screen->title(), title);
        QCOMPARE(screen->hidesTabBar(), hidesTabBar);
        QCOMPARE(screen->navigation(), tab->nav());
    }

    void iconSide_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<qreal>("width");
        QTest::addColumn<qreal>("side");
        // Home and Mine both use 64/1080 of the width, Tech 54/1080. At 390 that is 24960 / 1080 =
        // 23.11 for the first two and 21060 / 1080 = 19.5 for Tech; at 1080 Tech gets exactly 54.
        QTest::newRow("home 390") << 0 << 390.0 << 64.0 * 390.0 / 1080.0;
        QTest::newRow("mine 390") << 4 << 390.0 << 23.111111111111111;
        QTest::newRow("tech 390") << 3 << 390.0 << 19.5;
        QTest::newRow("tech 1080") << 3 << 1080.0 << 54.0;
    }

    void iconSide()
    {
        QFETCH(int, index);
        QFETCH(qreal, width);
        QFETCH(qreal, side);
        // The sides are results of floating point division, so they are compared by relative
        // difference. That works because no expected side is zero.
        QVERIFY(qFuzzyCompare(TabRoot::iconSide(index, width), side));
    }

    void iconNamesFollowSelection()
    {
        PomelaroApp app;
        // Spies on the tab being selected: one call to setTab() must give exactly one change
        // signal, not one per tab that is refreshed.
        QSignalSpy libraryChanged(app.tab(2), &TabRoot::selectedChanged);
        app.session()->setTab(2);
        QCOMPARE(libraryChanged.count(), 1);
        const QStringList afterTwo{"tab_home_off", "tab_theater_off", "tab_library_on", "tab_tech_off", "tab_mine_off"};
        for (int i = 0; i < 5; ++i)
            QCOMPARE(app.tab(i)->iconName(), afterTwo[i]);
        // Moving on must update two icons, the one left and the one entered. The old tab is
        // checked as well, since a missed update there would show two selected tabs.
        app.session()->setTab(3);
        QCOMPARE(app.tab(2)->iconName(), QStringLiteral("tab_library_off"));
        QCOMPARE(app.tab(3)->iconName(), QStringLiteral("tab_tech_on"));
        QVERIFY(!app.tab(2)->selected());
    }

    void assets_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("exists");
        for (int i = 0; i < TabRoot::count; ++i) {
            // Selecting i gives the "on" name and -1, which matches no tab, gives the "off" name.
            // For tab 2 these are tab_library_on and tab_library_off.
            for (int selected : {i, -1}) {
                const QString name = TabRoot::iconName(i, selected);
                QTest::newRow(qPrintable(name)) << name << true;
            }
        }
        QTest::newRow("profile_avatar") << "profile_avatar" << true;
        QTest::newRow("unknown") << "tab_nothing_on" << false;
        QTest::newRow("a path is no name") << "../images/profile_avatar" << false;
    }

    void assets()
    {
        QFETCH(QString, name);
        QFETCH(bool, exists);
        const QUrl url = Assets::url(name);
        QCOMPARE(!url.isEmpty(), exists);
        // The colon turns the path of the resource URL into a resource file name that QImage can
        // open. The image is null if the file is missing or cannot be decoded, so this checks more
        // than that a URL exists.
        if (exists)
            QVERIFY(!QImage(QLatin1Char(':') + url.path()).isNull());
    }

    // Chinese text and the symbols must draw with real glyphs, not boxes.
    void fonts()
    {
        // QFontInfo reports the font really in use, not the one asked for. A missing font,
        // silently replaced by the system, is therefore noticed here and for the symbols below.
        QCOMPARE(QFontInfo(QGuiApplication::font()).family(), QStringLiteral("Noto Sans CJK SC"));
        QVERIFY(QFontMetrics(QGuiApplication::font()).inFontUcs4(U'剧'));
        const QFontMetrics icons{QFont(Symbols::family())};
        QCOMPARE(QFontInfo(QFont(Symbols::family())).family(), Symbols::family());
        for (const QString &name : Symbols::names())
            QVERIFY2(icons.inFont(Symbols::glyph(name).at(0)), qPrintable(name));
        // Must be announced before the call, and Qt Test fails the test if the message never
        // comes. It silences just the log: the recording handler sits in front and still stores
        // the warning, so it is counted and cleared below, or cleanup() would fail.
        QTest::ignoreMessage(QtWarningMsg, "Symbols: no glyph for \"no.such.symbol\"");
        QVERIFY(Symbols::glyph(QStringLiteral("no.such.symbol")).isEmpty());
        QCOMPARE(g_warnings.size(), 1);
        g_warnings.clear();
    }

    void dismissalRunsOncePerClose_data()
    {
        QTest::addColumn<bool>("bySignIn");
        QTest::newRow("closed by the user") << false;
        QTest::newRow("closed by a sign-in") << true;
    }

    void dismissalRunsOncePerClose()
    {
        // Sets up what a sheet can leave behind, a registration code, the invite flag and a
        // pending action, then closes it in one of two ways. Both must clear all three and report
        // one dismissal; they differ in whether the pending action runs.
        QFETCH(bool, bySignIn);
        PomelaroApp app;
        Session *session = app.session();
        QSignalSpy dismissed(&app, &PomelaroApp::sheetDismissed);
        app.handleOpenURL(QStringLiteral("pmshort://register?invite=ABC"));
        QVERIFY(session->signIn());
        QVERIFY(app.authView()->isRegister());
        QCOMPARE(app.authView()->invite(), QStringLiteral("ABC"));
        session->authenticatingForInvite = true;
        bool pendingRan = false;
        session->afterMenuLogin = [&pendingRan] { pendingRan = true; };

        // A token closes the sheet by itself and runs the pending action. Closing without a token
        // drops the action unrun.
        if (bySignIn)
            session->setToken(QStringLiteral("tok"));
        else
            session->setSignIn(false);

        QCOMPARE(dismissed.count(), 1);
        QVERIFY(!session->hasRegistrationCode());
        QVERIFY(!session->authenticatingForInvite);
        QVERIFY(!session->afterMenuLogin.has_value());
        // The pending action was taken before the handler dropped it.
        QCOMPARE(pendingRan, bySignIn);
        // Once more after the event loop has run, so that a second dismissal queued by the first
        // would be caught.
        settle();
        QCOMPARE(dismissed.count(), 1);

        if (!bySignIn) {
            // Opening again after a registration sheet shows login mode.
            session->setSignIn(true);
            // The earlier close removed code ABC, so the new sheet has no code and does not come
            // up in register mode again.
            QVERIFY(!app.authView()->isRegister());
            session->setSignIn(false);
            QCOMPARE(dismissed.count(), 2);
        }
    }

    void sheetContentFollowsRegistrationCode()
    {
        PomelaroApp app;
        Session *session = app.session();
        QSignalSpy dismissed(&app, &PomelaroApp::sheetDismissed);
        QVERIFY(!app.authView());
        session->setSignIn(true);
        // Held as QPointers, which turn null on deletion. That lets the test see both that a view
        // was replaced and that the old one was really freed.
        QPointer<AuthView> login = app.authView();
        QVERIFY(login);
        QVERIFY(!login->isRegister());

        // None and "" are different codes: "" gives a fresh sheet in register mode.
        session->setRegistrationCode(QString(""));
        QPointer<AuthView> empty = app.authView();
        QVERIFY(empty && empty != login);
        QVERIFY(empty->isRegister());
        QCOMPARE(empty->invite(), QString());

        session->setRegistrationCode(QStringLiteral("B"));
        QPointer<AuthView> coded = app.authView();
        QVERIFY(coded != empty);
        QCOMPARE(coded->invite(), QStringLiteral("B"));
        // Changing the code swaps the content of an open sheet. That is no close, so the dismissal
        // handler, which would clear the new code, must not run.
        QCOMPARE(dismissed.count(), 0);
        // Replaced views are deleted later, not inside the call that replaces them, so they are
        // checked after the pending events have run.
        settle();
        QVERIFY(!login);
        QVERIFY(!empty);
        QVERIFY(coded);

        session->setSignIn(false);
        // The last view stays after the close, so the sheet still has its content while it is
        // animating out.
        QCOMPARE(dismissed.count(), 1);
        // The handler's own clearing of the code builds nothing while closed.
        QCOMPARE(app.authView(), coded.data());
    }

    void signOutRebuildsEveryTab()
    {
        // Saved before the app exists, because the session takes its token when it is created.
        SessionKey::save(QStringLiteral("tok"));
        PomelaroApp app;
        Session *session = app.session();
        QVERIFY(session->signedIn());
        // Leaves pushed screens on the home stack and on another tab, and a third tab selected, so
        // that the rebuild has something to clear in each place.
        app.tab(1)->nav()->push(Route::watch(film(1), 1, 0));
        app.tab(1)->nav()->push(Route::search());
        session->home()->push(Route::search());
        session->setTab(3);
        settle();
        QVERIFY(app.tab(3)->root()->appeared());

        // Records the tabs, roots, stacks and pushed screens before signing out. The list also
        // holds the home Navigation, which belongs to the session and outlives the rebuild, hence
        // the exception at the end.
        QList<QPointer<TabRoot>> oldTabs;
        QList<QPointer<QObject>> oldObjects;
        for (TabRoot *tab : app.tabs()) {
            oldTabs << tab;
            oldObjects << tab->root() << tab->nav();
            for (Screen *screen : tab->screens())
                oldObjects << screen;
        }
        QPointer<Screen> oldTechRoot = app.tab(3)->root();
        Navigation *home = session->home();
        QSignalSpy tabsChanged(&app, &PomelaroApp::tabsChanged);

        session->setToken(QString());
        // Not inside the call: its caller keeps running.
        QCOMPARE(tabsChanged.count(), 0);
        QCOMPARE(app.tab(1), oldTabs[1].data());

        // Runs the queued rebuild but leaves deferred deletions waiting. So the old Tech root is
        // still there to be asked whether it was told that it disappeared.
        QCoreApplication::processEvents();
        QCOMPARE(tabsChanged.count(), 1);
        QCOMPARE(session->tab(), 0);
        QVERIFY(oldTechRoot && !oldTechRoot->appeared());
        for (int i = 0; i < 5; ++i) {
            TabRoot *tab = app.tab(i);
            // Comparing pointers is sound at this point because the old objects are still alive,
            // so a new object cannot have been given an old address.
            QVERIFY(tab != oldTabs[i]);
            QVERIFY(tab->screens().isEmpty());
            QCOMPARE(tab->nav()->depth(), 0);
            QVERIFY(!oldObjects.contains(tab->root()));
            QCOMPARE(tab->nav() == home, i == 0);
            if (i > 0)
                QVERIFY(!oldObjects.contains(tab->nav()));
        }
        QVERIFY(app.tab(0)->root()->appeared());

        // Now carries out the waiting deletions. From here on a QPointer that is not null means an
        // old object was kept, except for the home Navigation.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        for (const auto &tab : oldTabs)
            QVERIFY(!tab);
        for (const auto &object : oldObjects) {
            if (object != home)
                QVERIFY(!object);
        }
    }

    void signInWithPendingOpenKeepsTabs()
    {
        PomelaroApp app;
        Session *session = app.session();
        app.tab(1)->nav()->push(Route::search());
        app.tab(1)->nav()->push(Route::watch(film(5), 2, 0));
        // Compared by pointer further down, so tabs rebuilt with the same content would fail the
        // test as well.
        const QList<TabRoot *> tabs = app.tabs();
        const QList<Screen *> tabOneScreens = app.tab(1)->screens();
        const QUuid revision = session->revision();

        // Signed out, this opens the sign-in sheet instead of the page, so the depth stays 0. The
        // route and its stack are kept, and the token set below completes the push.
        session->open(Route::profile(QStringLiteral("我的资料")), app.tab(4)->nav());
        QVERIFY(session->signIn());
        QCOMPARE(app.tab(4)->nav()->depth(), 0);
        session->setToken(QStringLiteral("tok"));
        settle();

        // Signing in must leave the revision as it was, unlike signing out, which replaces the
        // tabs. The stacks the user had open therefore survive the sign-in.
        QCOMPARE(session->revision(), revision);
        QCOMPARE(app.tabs(), tabs);
        QCOMPARE(app.tab(1)->screens(), tabOneScreens);
        QCOMPARE(app.tab(4)->screens().size(), 1);
        QCOMPARE(app.tab(4)->top()->screenName(), QStringLiteral("ProfileDestination"));
    }

    void stackMirrorsPath()
    {
        PomelaroApp app;
        TabRoot *tab = app.tab(2);
        Navigation *nav = tab->nav();
        QSignalSpy changed(tab, &TabRoot::screensChanged);

        // Equal routes pushed twice are two entries.
        nav->push(Route::search());
        nav->push(Route::search());
        nav->push(Route::localWorks());
        // One signal for each push, with the screen already in the list when the call returns.
        QCOMPARE(changed.count(), 3);
        const QList<Screen *> three = tab->screens();
        QCOMPARE(three.size(), 3);
        QVERIFY(three[0] != three[1]);

        // A popped screen leaves the list at once but lives until the event loop runs, so code
        // still working with it during the pop does not lose it.
        QPointer<Screen> popped = three[2];
        nav->pop();
        QCOMPARE(tab->screens(), three.mid(0, 2));
        QVERIFY(popped);
        settle();
        QVERIFY(!popped);

        // A replacement keeps the common prefix and builds the rest anew.
        nav->setPath({Route::search(), Route::invite(false)});
        QCOMPARE(tab->screens().size(), 2);
        QCOMPARE(tab->screens()[0], three[0]);
        QCOMPARE(tab->screens()[1]->screenName(), QStringLiteral("InviteView"));

        // Writing the same path again changes nothing.
        const int before = changed.count();
        nav->setPath(nav->path());
        QCOMPARE(changed.count(), before);

        nav->setPath({});
        QVERIFY(tab->screens().isEmpty());
        QCOMPARE(tab->top(), tab->root());
    }

    void playLinkReplacesHomeStack()
    {
        PomelaroApp app;
        Session *session = app.session();
        // Three screens on the home stack and another tab in front: the link has to select tab 0
        // and leave one screen, not push a fourth. It names no position, so playback starts at 0.
        session->home()->push(Route::search());
        session->home()->push(Route::localWorks());
        session->home()->push(Route::watch(film(9), 1, 0));
        session->setTab(4);
        app.handleOpenURL(QStringLiteral("pmshort://play?id=7&ep=2"));
        QCOMPARE(session->tab(), 0);
        TabRoot *home = app.tab(0);
        QCOMPARE(home->screens().size(), 1);
        QCOMPARE(home->top()->screenName(), QStringLiteral("WatchView"));
        QCOMPARE(describe(home->top()), QStringLiteral("film 7 · episode 2 · at 0s"));
    }

    void appearance()
    {
        PomelaroApp app;
        Session *session = app.session();
        Screen *homeRoot = app.tab(0)->root();
        QVERIFY(homeRoot->appeared());

        // Covered by a push.
        session->home()->push(Route::search());
        // Appearance is looked at after the event loop has run. The pop further down is the
        // exception, where the popped screen must have disappeared before the call returns.
        settle();
        Screen *pushed = app.tab(0)->top();
        QVERIFY(!homeRoot->appeared());
        QVERIFY(pushed->appeared());

        // Tab left.
        session->setTab(1);
        settle();
        QVERIFY(!pushed->appeared());
        QVERIFY(app.tab(1)->root()->appeared());

        // A sheet over it is no disappearance.
        QSignalSpy theaterAppearance(app.tab(1)->root(), &Screen::appearedChanged);
        session->setSignIn(true);
        settle();
        session->setSignIn(false);
        settle();
        QCOMPARE(theaterAppearance.count(), 0);

        // Popped: gone at once; what it covered comes back.
        session->setTab(0);
        settle();
        QVERIFY(pushed->appeared());
        // The screen is deleted some time after the pop, so it is read through a guarded pointer,
        // and before the next settle().
        QPointer<Screen> guard = pushed;
        QSignalSpy poppedAppearance(pushed, &Screen::appearedChanged);
        session->home()->pop();
        QCOMPARE(poppedAppearance.count(), 1);
        QVERIFY(!guard->appeared());
        settle();
        QVERIFY(homeRoot->appeared());
        for (int i = 1; i < 5; ++i)
            QVERIFY(!app.tab(i)->root()->appeared());
    }

    void scenePhase_data()
    {
        QTest::addColumn<QWindow::Visibility>("visibility");
        QTest::addColumn<Qt::ApplicationState>("state");
        QTest::addColumn<ScenePhase::Phase>("phase");
        // A hidden or minimised window, or a hidden or suspended application, means background.
        // Losing the focus is not enough: a window that is still visible stays active, so rows 2
        // and 3 expect Active.
        QTest::newRow("shown, focused") << QWindow::Windowed << Qt::ApplicationActive << ScenePhase::Active;
        QTest::newRow("shown, focus elsewhere") << QWindow::Windowed << Qt::ApplicationInactive << ScenePhase::Active;
        QTest::newRow("full screen, focus elsewhere") << QWindow::FullScreen << Qt::ApplicationInactive << ScenePhase::Active;
        QTest::newRow("minimised") << QWindow::Minimized << Qt::ApplicationInactive << ScenePhase::Background;
        QTest::newRow("hidden") << QWindow::Hidden << Qt::ApplicationActive << ScenePhase::Background;
        QTest::newRow("app hidden") << QWindow::Windowed << Qt::ApplicationHidden << ScenePhase::Background;
        QTest::newRow("app suspended") << QWindow::Maximized << Qt::ApplicationSuspended << ScenePhase::Background;
    }

    void scenePhase()
    {
        QFETCH(QWindow::Visibility, visibility);
        QFETCH(Qt::ApplicationState, state);
        QFETCH(ScenePhase::Phase, phase);
        QCOMPARE(PomelaroApp::scenePhaseFor(visibility, state), phase);
    }

    void orientationTurnsWindow()
    {
        PomelaroApp app;
        QWindow window;
        window.resize(390, 844);
        app.attachWindow(&window);
        // Not shown yet: nobody answers the geometry request.
        QCOMPARE(ScenePhase::shared().phase(), ScenePhase::Background);
        Orientation::shared().setLandscape(true);
        // The supported mask follows the request even though the window, not shown yet, keeps its
        // size.
        QCOMPARE(Orientation::shared().supportedMask(), 24);
        QCOMPARE(window.size(), QSize(390, 844));

        // Back to portrait before showing, so that the next request is a real change and reaches
        // the visible window.
        Orientation::shared().setLandscape(false);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(ScenePhase::shared().phase(), ScenePhase::Active);
        Orientation::shared().setLandscape(true);
        QCOMPARE(window.size(), QSize(844, 390));
        Orientation::shared().setLandscape(false);
        QCOMPARE(window.size(), QSize(390, 844));
    }

    // ----- The real QML shell, offscreen -----

    void smokeTabs()
    {
        Shell shell;
        QVERIFY(shell.window);
        QVERIFY(QTest::qWaitForWindowExposed(shell.window));
        Session *session = shell.app.session();
        // Starts at 1 because tab 0 is selected at launch, and ends at 0, so each click in the
        // loop really changes the tab.
        for (int i : {1, 2, 3, 4, 0}) {
            shell.click(shell.item(QStringLiteral("tabItem_") + TabRoot::keyOf(i)));
            QCOMPARE(session->tab(), i);
            QCOMPARE(shell.item(QStringLiteral("tabStacks"))->property("currentIndex").toInt(), i);
            for (int j = 0; j < TabRoot::count; ++j) {
                // Each tab item has a child named tabIcon, so the search starts from that tab's
                // own item and not from the window.
                QQuickItem *icon = findItem(shell.item(QStringLiteral("tabItem_") + TabRoot::keyOf(j)), QStringLiteral("tabIcon"));
                QVERIFY(qFuzzyCompare(icon->width(), TabRoot::iconSide(j, 390)));
                QVERIFY(icon->property("source").toUrl().path().endsWith(TabRoot::iconName(j, i) + QStringLiteral(".svg")));
            }
            // The tab showing at the first frame is built in steps.
            QTRY_VERIFY(shell.stackSettled(i, 1) && !shell.building());
            QVERIFY(shell.stackOf(i)->isVisible());
            shell.screenshot(QStringLiteral("tab_") + TabRoot::keyOf(i));
        }
    }

    // Only the home tab is built at launch, its pages right after the first
    // frame; a tab is built when first shown and kept when left.
    void smokeTabsBuiltWhenShown()
    {
        Shell shell;
        // The home stack does not exist before the first frame, though its root screen may already
        // be built. The page count passed to stackSettled() includes the root, so 1 below means
        // the root alone.
        QVERIFY(!shell.stackOf(0));
        QVERIFY(QTest::qWaitForWindowExposed(shell.window));
        QVERIFY(shell.app.tab(0)->rootBuilt());
        QTRY_VERIFY(shell.stackSettled(0, 1));
        for (int i = 1; i < TabRoot::count; ++i) {
            QVERIFY(!shell.app.tab(i)->rootBuilt());
            QVERIFY(!shell.stackOf(i));
        }
        shell.click(shell.item(QStringLiteral("tabItem_") + TabRoot::keyOf(2)));
        QTRY_VERIFY(shell.stackSettled(2, 1));
        QVERIFY(shell.app.tab(2)->rootBuilt());
        // The page's screen property points to its C++ Screen, which shows that the page belongs
        // to this tab's root and not merely to one of the same type.
        QCOMPARE(shell.currentPage(2)->property("screen").value<QObject *>(), shell.app.tab(2)->root());
        QPointer<Screen> library = shell.app.tab(2)->root();
        shell.click(shell.item(QStringLiteral("tabItem_") + TabRoot::keyOf(0)));
        // Leaving a tab makes its screen disappear but keeps the stack, so returning to it needs
        // no new build.
        QTRY_VERIFY(!library->appeared());
        QVERIFY(shell.stackOf(2));
        QVERIFY(!shell.app.tab(1)->rootBuilt());
        QVERIFY(!shell.app.tab(3)->rootBuilt());
        QVERIFY(!shell.app.tab(4)->rootBuilt());
    }

    void smokeSheet_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("byEscape");
        // An empty link opens the sheet through the session, in login mode. The other row goes
        // through the registration link, and the two rows also cover both ways of closing, the
        // button and Escape.
        QTest::newRow("login") << QString() << "欢迎回来" << false;
        QTest::newRow("register") << "pmshort://register?invite=ABC" << "创建账号" << true;
    }

    void smokeSheet()
    {
        QFETCH(QString, link);
        QFETCH(QString, title);
        QFETCH(bool, byEscape);
        Shell shell;
        QVERIFY(QTest::qWaitForWindowExposed(shell.window));
        Session *session = shell.app.session();
        QSignalSpy dismissed(&shell.app, &PomelaroApp::sheetDismissed);
        if (link.isEmpty())
            session->setSignIn(true);
        else
            shell.app.handleOpenURL(link);
        QObject *sheet = shell.sheet();
        QVERIFY(sheet);
        // A popup counts as opened only when its enter transition has finished. Waiting for that
        // keeps the clicks below from hitting controls that are still moving.
        QTRY_VERIFY(sheet->property("opened").toBool());
        QCOMPARE(shell.item(QStringLiteral("authTitle"))->property("text").toString(), title);
        QCOMPARE(shell.item(QStringLiteral("inviteRow"))->isVisible(), !link.isEmpty());

        // Submitting with empty fields must give the message on the sheet and leave it open, so
        // that the close below is what ends the sign-in.
        shell.click(shell.item(QStringLiteral("submitButton")));
        QTRY_COMPARE(shell.item(QStringLiteral("errorLine"))->property("text").toString(), QStringLiteral("请填写账号和密码"));
        shell.screenshot(link.isEmpty() ? QStringLiteral("sheet_login") : QStringLiteral("sheet_register"));

        if (byEscape)
            QTest::keyClick(shell.window, Qt::Key_Escape);
        else
            shell.click(shell.item(QStringLiteral("closeButton")));
        QVERIFY(!session->signIn());
        QCOMPARE(dismissed.count(), 1);
        // The session state changes at once, but the popup stays visible until its exit transition
        // ends, so this has to wait.
        QTRY_VERIFY(!sheet->property("visible").toBool());
        QVERIFY(!session->hasRegistrationCode());
    }

    void smokeRoutes()
    {
        Shell shell;
        QVERIFY(QTest::qWaitForWindowExposed(shell.window));
        Session *session = shell.app.session();
        session->setTab(4);
        Navigation *nav = shell.app.tab(4)->nav();
        QQuickItem *tabBar = shell.item(QStringLiteral("tabBar"));
        for (const auto &[name, route] : everyRoute()) {
            nav->push(route);
            // The root and the pushed page make 2. Waiting until the transition is over ensures
            // that currentPage() is the new page and that the screenshot does not show it half
            // way.
            QTRY_VERIFY(shell.stackSettled(4, 2));
            QCOMPARE(shell.currentPage(4)->property("screen").value<QObject *>(), shell.app.tab(4)->top());
            QCOMPARE(tabBar->isVisible(), !shell.app.tab(4)->top()->hidesTabBar());
            shell.screenshot(QStringLiteral("route_") + name);
            if (shell.app.tab(4)->top()->hidesNavigationBar()) {
                // The watch page draws its own back control.
                nav->pop();
            } else {
                QQuickItem *back = findItem(shell.currentPage(4), QStringLiteral("backButton"));
                QVERIFY(back && back->isVisible());
                shell.click(back);
            }
            // The path is empty as soon as the back action returns, while the page still slides
            // out; hence the wait for a single page that follows.
            QCOMPARE(nav->depth(), 0);
            QTRY_VERIFY(shell.stackSettled(4, 1));
            QVERIFY(tabBar->isVisible());
            settle();
        }
    }

    void smokeReplaceAndRebuild()
    {
        SessionKey::save(QStringLiteral("tok"));
        Shell shell;
        QVERIFY(QTest::qWaitForWindowExposed(shell.window));
        Session *session = shell.app.session();
        // Three routes set in one write plus the root give 4 pages. The play link then replaces
        // all three, which leaves the root and one watch page.
        session->home()->setPath({Route::search(), Route::localWorks(), Route::invite(false)});
        QTRY_VERIFY(shell.stackSettled(0, 4));
        shell.app.handleOpenURL(QStringLiteral("pmshort://play?id=7&ep=2"));
        QTRY_VERIFY(shell.stackSettled(0, 2));
        QCOMPARE(shell.currentPage(0)->property("screen").value<QObject *>(), shell.app.tab(0)->top());
        shell.screenshot(QStringLiteral("play_link"));

        // Pushed while the tab was never shown: its stack shows them when it is.
        shell.app.tab(1)->nav()->push(Route::search());
        shell.app.tab(1)->nav()->push(Route::watch(film(3), 1, 0));
        session->setTab(1);
        QTRY_VERIFY(shell.stackSettled(1, 3));
        // Moves to a third tab before signing out, so that the return to tab 0 is a visible result
        // of the rebuild.
        session->setTab(3);
        QTRY_VERIFY(shell.stackSettled(3, 1));
        session->setToken(QString());
        settle();
        QTRY_VERIFY(shell.stackSettled(0, 1));
        // The rebuilt tabs are built anew only when shown again.
        for (int i = 1; i < 5; ++i) {
            QVERIFY(!shell.stackOf(i));
            QVERIFY(!shell.app.tab(i)->rootBuilt());
        }
        QCOMPARE(shell.item(QStringLiteral("tabStacks"))->property("currentIndex").toInt(), 0);
        QCOMPARE(shell.currentPage(0)->property("screen").value<QObject *>(), shell.app.tab(0)->root());
        shell.screenshot(QStringLiteral("after_sign_out"));
    }

    void smokeLandscape()
    {
        Shell shell;
        QVERIFY(QTest::qWaitForWindowExposed(shell.window));
        Orientation::shared().setLandscape(true);
        // Wait for the size before checking the bar, because the QML layout follows the window's
        // new width. The 390 by 844 window has its sides swapped.
        QTRY_COMPARE(shell.window->size(), QSize(844, 390));
        QTRY_COMPARE(shell.item(QStringLiteral("tabBar"))->width(), 844.0);
        shell.screenshot(QStringLiteral("landscape"));
        Orientation::shared().setLandscape(false);
        QTRY_COMPARE(shell.window->size(), QSize(390, 844));
    }
};

int main(int argc, char *argv[])
{
    // Identity and folders are set before the application object exists, which is why main() is
    // written out here: QTEST_MAIN would create the application first.
    AppSetup::setIdentity();
    useOwnAppFolders(argv[0]);
    QGuiApplication application(argc, argv);
    // Declared after the application, so it is destroyed before it; its animation driver therefore
    // never outlives the application.
    TestShell test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_shell.moc"
