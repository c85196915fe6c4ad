// The studio tab's hub: the card list and its parsing as tables, the card
// face as a pure function, the promotion, and the loader's gating against the
// local service (tab, scene phase, stack depth; late replies dropped).
#include "Defaults.h"
#include "Navigation.h"
#include "Platform.h"
#include "Session.h"
#include "StudioDisplay.h"
#include "TaskRunner.h"
#include "TechView.h"
#include "TestService.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using Cards = QList<StudioCard>;

namespace {
StudioCard card(StudioTool tool, const QString &title, const QString &subtitle)
{
    return StudioCard{tool, title, subtitle};
}

// The expected card for an item that gives nothing but a key. Title and subtitle are read from
// StudioTools, so the tables below keep matching when those default texts are edited.
StudioCard defaultCard(StudioTool tool)
{
    return card(tool, StudioTools::cardTitle(tool), StudioTools::subtitle(tool));
}

// The smallest item the parser accepts: with no "enabled", "title" or "subtitle" it counts as
// enabled and takes the default texts.
QJsonObject item(const QString &key)
{
    return QJsonObject{{"key", key}};
}

// Takes the object by value, so the insert changes a copy and the caller's item stays as it was. A
// key that is already present is replaced.
QJsonObject with(QJsonObject object, const QString &key, const QJsonValue &value)
{
    object.insert(key, value);
    return object;
}

// Dereferences the instance unchecked; initTestCase() verifies it before the first test gets here.
LocalService &service()
{
    return TestService::instance()->service();
}


const QString linksPath = QStringLiteral("/profile/links");
const QString displayPath = QStringLiteral("/ai/display");
}

// QFETCH and addColumn need these types known to the meta-type system, and the macro has to stand
// at global scope, outside the unnamed namespace. The list type Cards follows from its element
// type.
Q_DECLARE_METATYPE(StudioCard)
Q_DECLARE_METATYPE(CardFace)

class TestStudioHub : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<Defaults> m_defaults;
    std::unique_ptr<StudioDisplay> m_display;
    std::unique_ptr<Session> m_session;
    std::unique_ptr<Navigation> m_nav;
    // Numbers the settings file: d1.json, d2.json and so on. init() runs for each data row too, so
    // no row reads what an earlier one stored.
    int m_round = 0;

    // The hub gets plain pointers and the fixture keeps ownership, so a hub must not outlive the
    // test that made it: the next init() replaces all of these objects. Nothing is loaded yet; a
    // test calls appear() or load() itself.
    std::unique_ptr<TechView> makeHub()
    {
        auto hub = std::make_unique<TechView>(m_session.get(), m_display.get());
        hub->setNavigation(m_nav.get());
        return hub;
    }

private slots:
    // When this check fails, Qt Test runs none of the test functions, so the others may rely on
    // the service being there.
    void initTestCase() { QVERIFY(TestService::instance()); }

    // Leaves the state in which a load is allowed: the hub's tab selected, the phase active, the
    // navigation path empty. Tests then break one condition at a time. The reset also lets them
    // compare request counts with absolute numbers.
    void init()
    {
        service().reset();
        m_defaults = std::make_unique<Defaults>(m_dir.filePath(QStringLiteral("d%1.json").arg(++m_round)));
        m_display = std::make_unique<StudioDisplay>(*m_defaults);
        m_session = std::make_unique<Session>();
        m_session->setTab(TechView::tabIndex);
        m_nav = std::make_unique<Navigation>();
        ScenePhase::shared().setPhase(ScenePhase::Active);
    }

    // The phase is shared by the whole process, and a failed QCOMPARE returns from the test at
    // once. Restoring it here rather than at the end of a test keeps a Background phase from
    // leaking onwards.
    void cleanup() { ScenePhase::shared().setPhase(ScenePhase::Active); }

    // Separates "no usable list" from "a list with nothing in it": a missing or malformed "tools"
    // gives the four default cards, an empty array gives none.
    void cardList_data()
    {
        QTest::addColumn<QJsonObject>("config");
        QTest::addColumn<Cards>("cards");
        const Cards defaults{defaultCard(StudioTool::poster), defaultCard(StudioTool::motion),
                             defaultCard(StudioTool::face), defaultCard(StudioTool::story)};
        QTest::newRow("no reply yet") << QJsonObject() << defaults;
        QTest::newRow("tools not an array") << QJsonObject{{"tools", "poster"}} << defaults;
        // One element that is not an object rejects the whole array: the valid voice item is not
        // shown either, and the defaults come back.
        QTest::newRow("an object and a number") << QJsonObject{{"tools", QJsonArray{item("voice"), 3}}} << defaults;
        QTest::newRow("empty array: no cards") << QJsonObject{{"tools", QJsonArray()}} << Cards{};
        QTest::newRow("items in their order")
            << QJsonObject{{"tools", QJsonArray{item("voice"), item("poster"), item("collage")}}}
            << Cards{defaultCard(StudioTool::voice), defaultCard(StudioTool::poster), defaultCard(StudioTool::collage)};
    }

    void cardList()
    {
        QFETCH(QJsonObject, config);
        QFETCH(Cards, cards);
        QCOMPARE(TechView::cards(config), cards);
    }

    void parseCards_data()
    {
        QTest::addColumn<QJsonArray>("items");
        QTest::addColumn<Cards>("cards");
        // The second voice item is dropped whole; its title is not merged into the first, which
        // keeps the default title.
        QTest::newRow("repeated tool: the first wins, even without a title")
            << QJsonArray{item("voice"), with(item("voice"), "title", "朗读")} << Cards{defaultCard(StudioTool::voice)};
        // Just the boolean false and the number 0 disable an item. The next row shows that other
        // odd values, even the string "false", leave it enabled.
        QTest::newRow("enabled false or 0 skipped")
            << QJsonArray{with(item("poster"), "enabled", false), with(item("style"), "enabled", 0), item("edit")}
            << Cards{defaultCard(StudioTool::edit)};
        QTest::newRow("enabled true, 1, \"false\", 2 or null kept")
            << QJsonArray{with(item("poster"), "enabled", true), with(item("style"), "enabled", 1),
                          with(item("motion"), "enabled", "false"), with(item("edit"), "enabled", 2),
                          with(item("voice"), "enabled", QJsonValue::Null)}
            << Cards{defaultCard(StudioTool::poster), defaultCard(StudioTool::style), defaultCard(StudioTool::motion),
                     defaultCard(StudioTool::edit), defaultCard(StudioTool::voice)};
        // Disabled items are skipped before the check for repeats. Otherwise the first face item
        // would claim the tool and the second, with its own title, would be lost.
        QTest::newRow("a disabled item does not take its tool")
            << QJsonArray{with(item("face"), "enabled", false), with(item("face"), "title", "换脸")}
            << Cards{card(StudioTool::face, "换脸", StudioTools::subtitle(StudioTool::face))};
        // Case, a leading space and a prefix all count as a mismatch. Unlike a non-object in the
        // array, an unknown or non-string key drops that item alone, so story survives.
        QTest::newRow("keys must match exactly")
            << QJsonArray{item("tech_poster"), item("Poster"), item(" poster"), item(""), QJsonObject{{"key", 1}}, item("story")}
            << Cards{defaultCard(StudioTool::story)};
        // An empty string is still a string and replaces the default title; the number 5 is not,
        // so motion falls back to its own.
        QTest::newRow("empty title kept, non-string title defaulted")
            << QJsonArray{with(item("story"), "title", ""), with(item("motion"), "title", 5)}
            << Cards{card(StudioTool::story, "", StudioTools::subtitle(StudioTool::story)), defaultCard(StudioTool::motion)};
        QTest::newRow("own subtitle, empty subtitle")
            << QJsonArray{with(item("face"), "subtitle", "新玩法"), with(item("edit"), "subtitle", "")}
            << Cards{card(StudioTool::face, StudioTools::cardTitle(StudioTool::face), "新玩法"),
                     card(StudioTool::edit, StudioTools::cardTitle(StudioTool::edit), "")};
    }

    void parseCards()
    {
        QFETCH(QJsonArray, items);
        QFETCH(Cards, cards);
        QCOMPARE(TechView::parseCards(items), cards);
    }

    // The face depends on whether the texts are the defaults and whether the art is remote.
    // Changing either text of face or story switches to the "_plain" art with the title drawn,
    // while motion with default texts draws neither.
    void cardFace_data()
    {
        QTest::addColumn<StudioCard>("card");
        QTest::addColumn<bool>("remote");
        QTest::addColumn<CardFace>("face");
        const QString posterSub = StudioTools::subtitle(StudioTool::poster);
        QTest::newRow("poster, default texts") << defaultCard(StudioTool::poster) << false
                                               << CardFace{"tech_poster_plain", "tech_poster", false, true, 1};
        // For the poster the title alone decides: with the default one the overlay stands in for
        // the drawn title and the subtitle gets one line, whatever it says. The next row's own
        // title drops the overlay and allows two lines.
        QTest::newRow("poster, default title, own subtitle")
            << card(StudioTool::poster, "AI生图", "一句话出图") << false << CardFace{"tech_poster_plain", "tech_poster", false, true, 1};
        QTest::newRow("poster, own title") << card(StudioTool::poster, "海报", posterSub) << false
                                           << CardFace{"tech_poster_plain", "", true, true, 2};
        QTest::newRow("motion, default texts") << defaultCard(StudioTool::motion) << false
                                               << CardFace{"tech_motion", "", false, false, 2};
        QTest::newRow("face, own subtitle")
            << card(StudioTool::face, StudioTools::cardTitle(StudioTool::face), "新玩法") << false
            << CardFace{"tech_face_plain", "", true, true, 2};
        // An empty title differs from the default, so it counts as changed and drawsTitle stays
        // true. An empty subtitle behaves differently: the collage row below turns drawsSubtitle
        // off.
        QTest::newRow("story, empty title")
            << card(StudioTool::story, "", StudioTools::subtitle(StudioTool::story)) << false
            << CardFace{"tech_story_plain", "", true, true, 2};
        QTest::newRow("voice, default texts") << defaultCard(StudioTool::voice) << false
                                              << CardFace{"tech_voice", "", true, true, 2};
        QTest::newRow("collage, empty subtitle") << card(StudioTool::collage, "拼图", "") << false
                                                 << CardFace{"tech_collage", "", true, false, 2};
        // Remote art replaces both local images, so the texts are drawn even when they are the
        // defaults. The poster loses its overlay and its one-line rule in the same way.
        QTest::newRow("remote art, default texts still drawn") << defaultCard(StudioTool::motion) << true
                                                               << CardFace{"", "", true, true, 2};
        QTest::newRow("remote art, poster") << defaultCard(StudioTool::poster) << true << CardFace{"", "", true, true, 2};
    }

    void cardFace()
    {
        // QFETCH declares a local variable named card, which hides the helper function of that
        // name in this scope.
        QFETCH(StudioCard, card);
        QFETCH(bool, remote);
        QFETCH(CardFace, face);
        const CardFace actual = TechView::cardFace(card, remote);
        // Compared field by field, so a failure points at the field that differs.
        QCOMPARE(actual.art, face.art);
        QCOMPARE(actual.overlayArt, face.overlayArt);
        QCOMPARE(actual.drawsTitle, face.drawsTitle);
        QCOMPARE(actual.drawsSubtitle, face.drawsSubtitle);
        QCOMPARE(actual.subtitleLines, face.subtitleLines);
    }

    void wideCardAndGrid()
    {
        auto hub = makeHub();
        // Before any load the hub already shows the default cards. The poster is taken out as the
        // wide card, which leaves three of the four for the grid.
        QCOMPARE(hub->wideCard().value("key").toString(), QStringLiteral("poster"));
        QStringList grid;
        for (const QVariant &entry : hub->gridCards())
            grid << entry.toMap().value("key").toString();
        QCOMPARE(grid, (QStringList{"motion", "face", "story"}));

        Replies::serve(linksPath, QJsonObject{{"tools", QJsonArray{item("style"), with(item("poster"), "enabled", false), item("voice")}}});
        hub->appear();
        // The grid starts with three cards, so a size of 2 can only come from the served list:
        // style and voice, with the disabled poster gone.
        QTRY_COMPARE(hub->gridCards().size(), 2);
        QVERIFY(!hub->hasWideCard());
        QVERIFY(hub->wideCard().isEmpty());
    }

    // The route is given for hidden promotions too, since openPromo() is called in each row and
    // pushes whether or not the promotion shows.
    void promotion_data()
    {
        QTest::addColumn<QJsonObject>("config");
        QTest::addColumn<bool>("shows");
        QTest::addColumn<Route>("route");
        QTest::newRow("no reply: the default campaign") << QJsonObject() << true << Route::account("会员中心");
        QTest::newRow("campaign not an object") << QJsonObject{{"campaign", 1}} << true << Route::account("会员中心");
        QTest::newRow("enabled false") << QJsonObject{{"campaign", QJsonObject{{"enabled", false}}}} << false
                                       << Route::account("会员中心");
        QTest::newRow("floating 0") << QJsonObject{{"campaign", QJsonObject{{"floating", 0}}}} << false
                                    << Route::account("会员中心");
        QTest::newRow("coin action") << QJsonObject{{"campaign", QJsonObject{{"action", "coin"}}}} << true
                                     << Route::account("金币钱包");
    }

    void promotion()
    {
        QFETCH(QJsonObject, config);
        QFETCH(bool, shows);
        QFETCH(Route, route);
        auto hub = makeHub();
        Replies::serve(linksPath, config);
        hub->appear();
        // In the first row the served config is empty, just like the hub's before loading, so the
        // config comparison alone would pass at once. Waiting for the count makes sure the request
        // was made.
        QTRY_COMPARE(Recorded::count(linksPath), 1);
        QTRY_COMPARE(hub->config(), config);
        QCOMPARE(hub->showsPromo(), shows);
        hub->openPromo();
        QCOMPARE(m_nav->path(), QList<Route>{route});
    }

    void closedPromotionStaysClosedForThisHub()
    {
        auto hub = makeHub();
        hub->appear();
        QVERIFY(hub->showsPromo());
        // The first load's request is counted before the next one is.
        QTRY_COMPARE(Recorded::count(linksPath), 1);
        QSignalSpy changes(hub.get(), &TechView::promoChanged);
        hub->closePromo();
        QVERIFY(!hub->showsPromo());
        QCOMPARE(changes.count(), 1);
        // A later reply with an enabled, floating campaign does not bring it back.
        hub->disappear();
        Replies::serve(linksPath, QJsonObject{{"campaign", QJsonObject{{"enabled", true}, {"floating", true}}}});
        const int before = Recorded::count(linksPath);
        hub->appear();
        QTRY_COMPARE(Recorded::count(linksPath), before + 1);
        // The count only proves that the request arrived. Waiting for the stored campaign makes
        // the check below run after the reply was applied.
        QTRY_COMPARE(hub->config().value("campaign").toObject().value("enabled").toBool(), true);
        QVERIFY(!hub->showsPromo());
        // A new hub (a new revision of the tabs) shows it again.
        auto rebuilt = makeHub();
        // Both hubs share session, display and navigation, so the closed state has to live in the
        // hub object itself.
        QVERIFY(rebuilt->showsPromo());
    }

    void buttonsPush()
    {
        auto hub = makeHub();
        hub->openWorks();
        hub->openCard(QStringLiteral("style"), QStringLiteral("风格"));
        // The extra parentheses keep the preprocessor from splitting the braced list at its comma.
        // The path holds both pushes, oldest first.
        QCOMPARE(m_nav->path(), (QList<Route>{Route::job(QString()), Route::studio(StudioTool::style, "风格")}));
    }

    // The key joins tab, phase and stack depth, so a change in any of them gives a different key
    // and with it a new load.
    void loaderKey()
    {
        QCOMPARE(TechView::loaderKey(3, ScenePhase::Active, 0), QStringLiteral("3-active-0"));
        QCOMPARE(TechView::loaderKey(1, ScenePhase::Inactive, 2), QStringLiteral("1-inactive-2"));
        QCOMPARE(TechView::loaderKey(3, ScenePhase::Background, 1), QStringLiteral("3-background-1"));
    }

    // Each way back to the hub's root reloads both; elsewhere nothing is asked.
    void loaderGating()
    {
        auto hub = makeHub();
        // Both counts are compared as a pair, so a load that asks for only one of the two paths
        // fails as well.
        auto counts = [] { return std::pair(Recorded::count(linksPath), Recorded::count(displayPath)); };
        hub->appear();
        QTRY_COMPARE(counts(), std::pair(1, 1));

        // A pushed screen covers the hub; coming back reloads.
        m_nav->push(Route::job(QString()));
        hub->disappear();
        m_nav->pop();
        hub->appear();
        QTRY_COMPARE(counts(), std::pair(2, 2));

        // At a pushed screen the hub is covered, and a load that still ran asks nothing.
        m_nav->push(Route::job(QString()));
        // An absent request can't be polled for: QTRY_COMPARE would pass immediately with the old
        // counts. The fixed wait gives a wrong request time to show up. There is no disappear()
        // here, so the depth alone must hold the load back.
        QTest::qWait(50);
        QCOMPARE(counts(), std::pair(2, 2));
        m_nav->pop();
        QTRY_COMPARE(counts(), std::pair(3, 3));

        // Another tab, then back.
        m_session->setTab(1);
        QTest::qWait(50);
        QCOMPARE(counts(), std::pair(3, 3));
        m_session->setTab(TechView::tabIndex);
        QTRY_COMPARE(counts(), std::pair(4, 4));

        // The background, then active again.
        ScenePhase::shared().setPhase(ScenePhase::Background);
        QTest::qWait(50);
        QCOMPARE(counts(), std::pair(4, 4));
        ScenePhase::shared().setPhase(ScenePhase::Active);
        QTRY_COMPARE(counts(), std::pair(5, 5));
    }

    // Each row breaks one of the three conditions and leaves the other two met, so no row passes
    // because of a different check.
    void noRequestUnlessSelectedActiveAndAtRoot_data()
    {
        QTest::addColumn<int>("tab");
        QTest::addColumn<int>("phase");
        QTest::addColumn<int>("depth");
        QTest::newRow("another tab") << 0 << int(ScenePhase::Active) << 0;
        QTest::newRow("inactive") << 3 << int(ScenePhase::Inactive) << 0;
        QTest::newRow("background") << 3 << int(ScenePhase::Background) << 0;
        QTest::newRow("pushed screen") << 3 << int(ScenePhase::Active) << 1;
    }

    void noRequestUnlessSelectedActiveAndAtRoot()
    {
        QFETCH(int, tab);
        QFETCH(int, phase);
        QFETCH(int, depth);
        m_session->setTab(tab);
        ScenePhase::shared().setPhase(ScenePhase::Phase(phase));
        for (int i = 0; i < depth; ++i)
            m_nav->push(Route::localWorks());
        auto hub = makeHub();
        // Calls load() directly, without appear(), so that its own check is tested and not just
        // the restart on a new key.
        TaskRunner::run(hub->load(CancelToken()));
        QCOMPARE(Recorded::count(linksPath), 0);
        QCOMPARE(Recorded::count(displayPath), 0);
    }

    void lateReplyAfterPushWritesNothing()
    {
        auto hub = makeHub();
        Replies::stall(linksPath);
        Replies::serve(displayPath, QJsonObject{}); // undecodable, ignored
        hub->appear();
        // The request has to be under way before the push; otherwise the load could be stopped
        // before asking, and no late reply would be tested.
        QTRY_COMPARE(Recorded::count(linksPath), 1);
        QSignalSpy cards(hub.get(), &TechView::cardsChanged);
        // A push changes the loader's identity: the stalled load is cancelled.
        m_nav->push(Route::job(QString()));
        // The stall is lifted only after the push, so whatever still arrives comes too late. The
        // wait below gives it time to do harm.
        service().clearFaults();
        QTest::qWait(100);
        QCOMPARE(cards.count(), 0);
        QVERIFY(hub->config().isEmpty());
    }

    void failedLinksKeepTheLastReply()
    {
        auto hub = makeHub();
        const QJsonObject first{{"tools", QJsonArray{item("voice")}}};
        Replies::serve(linksPath, first);
        hub->appear();
        QTRY_COMPARE(hub->config(), first);
        hub->disappear();
        Replies::fail(linksPath, 500, QStringLiteral("服务繁忙"));
        hub->appear();
        // The failed request counts too, which makes two with the first. The short wait after it
        // lets the failure reach the hub before the config is compared.
        QTRY_COMPARE(Recorded::count(linksPath), 2);
        QTest::qWait(50);
        QCOMPARE(hub->config(), first);
        // One card, the voice from the first reply; falling back to the defaults would put three
        // in the grid.
        QCOMPARE(hub->gridCards().size(), 1);
    }

    // Nothing is served here, so the display reply is the one the service gives after reset(). It
    // has an image for the poster and none for voice, whose URL is therefore empty.
    void refreshRunsWithTheLinks()
    {
        auto hub = makeHub();
        QSignalSpy display(hub.get(), &TechView::displayChanged);
        hub->appear();
        QTRY_COMPARE(display.count(), 1);
        QVERIFY(hub->headerImageUrl().path().endsWith(QStringLiteral("header.png")));
        QVERIFY(!hub->cardImageUrl(QStringLiteral("poster")).isEmpty());
        QVERIFY(hub->cardImageUrl(QStringLiteral("voice")).isEmpty());
    }
};

// The Q_OBJECT class is defined in a .cpp file, so its moc code is included at the end, where the
// full class is known.
QTEST_MAIN(TestStudioHub)
#include "tst_studio_hub.moc"
