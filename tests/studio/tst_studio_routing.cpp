// The studio's routes through the route table: which screen each route
// shows, its title and its tab bar, and the private page above the path.
#include "AccountStudioShelf.h"
#include "CreativeStudioForm.h"
#include "Navigation.h"
#include "Route.h"
#include "Screen.h"
#include "Session.h"
#include "StudioEditor.h"
#include "TabRoot.h"
#include "TestService.h"

#include <QtTest>

// Pushes routes through a real TabRoot and inspects the screen that ends up on top. The table test
// takes one route per row on a fresh tab and compares the screen's name, title, tab bar flag,
// navigation and tool. The other two go further on one tab: one calls the forms' own actions and
// follows where they lead, the other lays a private page over the path and removes it again. Each
// tab holds a pointer to its Session, so the Session is declared first and destroyed last.
class TestStudioRouting : public QObject {
    Q_OBJECT

private slots:
    // Runs before the other tests; when it fails, QtTest runs none of them.
    void initTestCase() { QVERIFY(TestService::instance()); }

    void routeTable_data()
    {
        QTest::addColumn<Route>("route");
        QTest::addColumn<QString>("screen");
        QTest::addColumn<QString>("tool"); // the editor's tool raw value, "" for other screens
        QTest::addColumn<QString>("title");
        const QString poster = StudioTools::rawValue(StudioTool::poster);
        const QString motion = StudioTools::rawValue(StudioTool::motion);
        const QString story = StudioTools::rawValue(StudioTool::story);
        const QString face = StudioTools::rawValue(StudioTool::face);
        // With no text to show, the shelf falls back to its own default title.
        QTest::newRow("job: empty") << Route::job(QString()) << "AccountStudioShelf" << "" << "我的作品";
        QTest::newRow("job: poster") << Route::job(poster) << "StudioEditor" << poster << poster;
        QTest::newRow("job: motion") << Route::job(motion) << "StudioEditor" << motion << motion;
        QTest::newRow("job: story") << Route::job(story) << "StudioEditor" << story << story;
        QTest::newRow("job: face") << Route::job(face) << "StudioEditor" << face << face;
        // This is the poster tool's card title, not its raw value. A job is matched by raw value
        // alone, so the text finds no tool and becomes the shelf's title.
        QTest::newRow("job: a card title") << Route::job("AI生图") << "AccountStudioShelf" << "" << "AI生图";
        // The match is exact: one trailing blank is not trimmed, and it survives into the title.
        QTest::newRow("job: raw value with a blank") << Route::job(poster + " ") << "AccountStudioShelf" << ""
                                                     << poster + " ";
        // The same tool opens the editor through a job route but a form through a studio route.
        QTest::newRow("studio: poster") << Route::studio(StudioTool::poster, "AI生图") << "CreativeStudioForm" << ""
                                        << "AI生图";
        QTest::newRow("studio: motion") << Route::studio(StudioTool::motion, "让照片动起来") << "CreativeStudioForm" << ""
                                        << "让照片动起来";
        QTest::newRow("studio: face") << Route::studio(StudioTool::face, "换脸") << "FaceStudioForm" << "" << "换脸";
        QTest::newRow("studio: story") << Route::studio(StudioTool::story, "AI小说") << "NovelStudioForm" << ""
                                       << "AI小说";
        // These tools open the editor from a studio route too. The arbitrary title shows that the
        // caption comes from the route, while the tool travels separately.
        for (StudioTool tool : {StudioTool::style, StudioTool::collage, StudioTool::edit, StudioTool::voice})
            QTest::addRow("studio: %s", qPrintable(StudioTools::key(tool)))
                << Route::studio(tool, "任意标题") << "StudioEditor" << StudioTools::rawValue(tool) << "任意标题";
    }

    void routeTable()
    {
        QFETCH(Route, route);
        QFETCH(QString, screen);
        QFETCH(QString, tool);
        QFETCH(QString, title);
        Session session;
        TabRoot tab(&session, 3);
        tab.nav()->push(route);
        Screen *shown = tab.top();
        QCOMPARE(shown->screenName(), screen);
        QCOMPARE(shown->title(), title);
        QVERIFY(shown->hidesTabBar());
        QCOMPARE(shown->navigation(), tab.nav());
        // A screen without this property returns an invalid QVariant, which reads as an empty
        // string, so the rows with no tool hold for it too.
        QCOMPARE(shown->property("toolRawValue").toString(), tool);
    }

    // The forms' "我的作品" opens the job list, whose "本机作品" opens the
    // works made here.
    void formsLeadToTheJobListAndLocalWorks()
    {
        Session session;
        TabRoot tab(&session, 3);
        tab.nav()->push(Route::studio(StudioTool::poster, "AI生图"));
        auto *form = qobject_cast<CreativeStudioForm *>(tab.top());
        QVERIFY(form);
        form->showWorks();
        auto *shelf = qobject_cast<AccountStudioShelf *>(tab.top());
        QVERIFY(shelf);
        QCOMPARE(shelf->title(), QStringLiteral("我的作品"));
        shelf->openLocalWorks();
        QCOMPARE(tab.nav()->path().last(), Route::localWorks());
    }

    // A private page is built by the tab above the path as it is: the back
    // control pops it first, and a change of the path below it drops it.
    void localPageAboveThePath()
    {
        Session session;
        TabRoot tab(&session, 3);
        tab.nav()->push(Route::studio(StudioTool::story, "AI小说"));
        // Kept to show later that going back reveals this very object, not a rebuilt form.
        Screen *form = tab.top();
        tab.nav()->pushLocal({StudioTools::rawValue(StudioTool::story), "人物设定：少年", "本机故事手稿"});
        auto *editor = qobject_cast<StudioEditor *>(tab.top());
        QVERIFY(editor);
        QCOMPARE(editor->title(), QStringLiteral("本机故事手稿"));
        QCOMPARE(editor->story(), QStringLiteral("人物设定：少年"));
        QVERIFY(editor->hidesTabBar());
        QCOMPARE(editor->navigation(), tab.nav());
        // The private page is on top but not counted: the depth is still the one pushed route.
        QCOMPARE(tab.nav()->depth(), 1);
        tab.back();
        QCOMPARE(tab.top(), form);
        QCOMPARE(tab.nav()->depth(), 1);

        tab.nav()->pushLocal({StudioTools::rawValue(StudioTool::story), QString(), "本机故事手稿"});
        QVERIFY(qobject_cast<StudioEditor *>(tab.top()));
        // The empty path takes away the form as well as the private page, so no screen is left.
        tab.nav()->setPath({});
        QCOMPARE(tab.screenObjects().size(), 0);
    }
};

QTEST_MAIN(TestStudioRouting)
#include "tst_studio_routing.moc"
