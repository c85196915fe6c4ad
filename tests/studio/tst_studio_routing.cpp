// The studio's routes through the route table: which screen each route
// shows, its title and its tab bar, and the forms' hook.
#include "Navigation.h"
#include "Route.h"
#include "Screen.h"
#include "Session.h"
#include "StudioFormPlaceholder.h"
#include "StudioRouting.h"
#include "TabRoot.h"
#include "TestService.h"

#include <QtTest>

class TestStudioRouting : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(TestService::instance()); }

    void cleanup() { StudioForms::install({}); }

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
        QTest::newRow("job: empty") << Route::job(QString()) << "AccountStudioShelf" << "" << "我的作品";
        QTest::newRow("job: poster") << Route::job(poster) << "StudioEditor" << poster << poster;
        QTest::newRow("job: motion") << Route::job(motion) << "StudioEditor" << motion << motion;
        QTest::newRow("job: story") << Route::job(story) << "StudioEditor" << story << story;
        QTest::newRow("job: face") << Route::job(face) << "StudioEditor" << face << face;
        QTest::newRow("job: a card title") << Route::job("AI生图") << "AccountStudioShelf" << "" << "AI生图";
        QTest::newRow("job: raw value with a blank") << Route::job(poster + " ") << "AccountStudioShelf" << ""
                                                     << poster + " ";
        QTest::newRow("studio: poster") << Route::studio(StudioTool::poster, "AI生图") << "CreativeStudioForm" << ""
                                        << "AI生图";
        QTest::newRow("studio: motion") << Route::studio(StudioTool::motion, "让照片动起来") << "CreativeStudioForm" << ""
                                        << "让照片动起来";
        QTest::newRow("studio: face") << Route::studio(StudioTool::face, "换脸") << "FaceStudioForm" << "" << "换脸";
        QTest::newRow("studio: story") << Route::studio(StudioTool::story, "AI小说") << "NovelStudioForm" << ""
                                       << "AI小说";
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
        QCOMPARE(shown->property("toolRawValue").toString(), tool);
    }

    void installedFormsAreUsed()
    {
        QList<QString> built;
        StudioForms::install({
            .creative = [&built](StudioTool tool, Session *, QObject *parent) -> Screen * {
                built << QStringLiteral("creative ") + StudioTools::key(tool);
                return new StudioFormPlaceholder(QStringLiteral("Real"), {}, StudioFormPlaceholder::Toolbar::jobs, parent);
            },
            .face = {},
            .novel = {},
            .jobs = [&built](Session *, QObject *parent) -> Screen * {
                built << QStringLiteral("jobs");
                return new StudioFormPlaceholder(QStringLiteral("RealShelf"), {}, StudioFormPlaceholder::Toolbar::localWorks,
                                                 parent);
            },
        });
        Session session;
        TabRoot tab(&session, 3);
        tab.nav()->push(Route::studio(StudioTool::motion, "动起来"));
        QCOMPARE(tab.top()->screenName(), QStringLiteral("Real"));
        tab.nav()->push(Route::job("AI生图"));
        QCOMPARE(tab.top()->screenName(), QStringLiteral("RealShelf"));
        QCOMPARE(tab.top()->title(), QStringLiteral("AI生图"));
        // Entries not installed keep their stand-ins.
        tab.nav()->push(Route::studio(StudioTool::face, "换脸"));
        QCOMPARE(tab.top()->screenName(), QStringLiteral("FaceStudioForm"));
        QCOMPARE(built, (QList<QString>{"creative motion", "jobs"}));
    }

    void standInsKeepTheirToolbarButtons()
    {
        Session session;
        TabRoot tab(&session, 3);
        tab.nav()->push(Route::studio(StudioTool::poster, "AI生图"));
        auto *form = qobject_cast<StudioFormPlaceholder *>(tab.top());
        QVERIFY(form && form->showsJobsButton());
        form->openJobs();
        auto *shelf = qobject_cast<StudioFormPlaceholder *>(tab.top());
        QVERIFY(shelf && shelf->showsLocalWorksButton());
        QCOMPARE(shelf->screenName(), QStringLiteral("AccountStudioShelf"));
        shelf->openLocalWorks();
        QCOMPARE(tab.nav()->path().last(), Route::localWorks());
    }
};

QTEST_MAIN(TestStudioRouting)
#include "tst_studio_routing.moc"
