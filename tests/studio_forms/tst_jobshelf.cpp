/*
 * Drives the account's job list against a local test service and checks what it shows for good,
 * malformed, failing and late replies. A network case usually scripts the reply to /ai/jobs,
 * builds a Session and a shelf, calls appear() and waits for the content state to settle. The tab
 * and segment filter is tested apart, as a static function over a hand-made record. The service,
 * the stored key and the idle timeout outlive a single test, so init() puts them back before each
 * test function and data row. Request counts rely on that, as they start from zero after a reset.
 */
#include "API.h"
#include "AccountStudioShelf.h"
#include "FormsTestSupport.h"
#include "Navigation.h"
#include "Session.h"
#include "SessionKey.h"

#include <QJsonArray>

// "我的作品": reply shapes, the local filter, the rows, the sign-in gate and
// the races of its loads.
class TestJobShelf : public QObject {
    Q_OBJECT

private:
    // Passing QJsonValue::Undefined for id or createdAt leaves the key out, which differs from
    // sending null. tool and status are written even when empty.
    static QJsonObject job(const QJsonValue &id, const QString &tool, const QString &status, const QJsonValue &createdAt)
    {
        QJsonObject object{{QStringLiteral("tool"), tool}, {QStringLiteral("status"), status}};
        if (!id.isUndefined())
            object.insert(QStringLiteral("id"), id);
        if (!createdAt.isUndefined())
            object.insert(QStringLiteral("created_at"), createdAt);
        return object;
    }

    static void serveJobs(const QJsonObject &reply) { Replies::serve(QStringLiteral("/ai/jobs"), reply); }

private slots:
    // A failed check here makes Qt Test skip the test functions, so none of them has to test the
    // instance again.
    void initTestCase() { QVERIFY(TestService::instance()); }
    void init()
    {
        TestService::instance()->reset();
        SessionKey::save(QString());
        // pullReplyAfterTokenChange() lowers this shared timeout to 300 ms. Without the restore,
        // later tests would run with it and slow replies could turn into failures.
        API::setIdleTimeout(std::chrono::seconds(35));
    }

    // "items" must be a list of objects: absent is a failure, [] is empty.
    void replyShapes_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("content");
        QTest::newRow("empty list") << QByteArray(R"({"items":[]})") << int(AccountStudioShelf::Empty);
        QTest::newRow("no items") << QByteArray("{}") << int(AccountStudioShelf::Failed);
        QTest::newRow("items is text") << QByteArray(R"({"items":"x"})") << int(AccountStudioShelf::Failed);
        QTest::newRow("items is an object") << QByteArray(R"({"items":{}})") << int(AccountStudioShelf::Failed);
        // One element that is not an object fails the whole reply. The valid poster job before it
        // is not listed by itself.
        QTest::newRow("mixed elements") << QByteArray(R"({"items":[{"tool":"poster","status":"done"},1]})")
                                        << int(AccountStudioShelf::Failed);
        QTest::newRow("not an object") << QByteArray("[1,2]") << int(AccountStudioShelf::Failed);
        QTest::newRow("empty body") << QByteArray() << int(AccountStudioShelf::Failed);
        // The shelf starts on tab 0 and segment 0, which are poster and done, so this job shows
        // without any selection.
        QTest::newRow("a matching job") << QByteArray(R"({"items":[{"tool":"poster","status":"done","id":3}]})")
                                        << int(AccountStudioShelf::List);
        // The job is loaded but belongs to tab 2, so the starting tab has nothing to show. Empty
        // describes the filtered view as well as an empty reply.
        QTest::newRow("jobs of other tools only") << QByteArray(R"({"items":[{"tool":"face","status":"done"}]})")
                                                  << int(AccountStudioShelf::Empty);
    }
    void replyShapes()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, content);
        // The raw body goes out with status 200, so a Failed result comes from reading the body
        // and not from the HTTP status. It also allows bodies that no QJsonObject could express,
        // such as [1,2] or nothing.
        TestService::instance()->service().setFault(
            QStringLiteral("/ai/jobs"), LocalService::Fault{LocalService::FaultKind::RawBody, 200, std::nullopt, body});
        Session session;
        session.setToken(TestService::instance()->signInDemo());
        AccountStudioShelf shelf(&session);
        shelf.appear();
        // Compared without waiting: appear() has to enter Loading before the event loop runs
        // again.
        QCOMPARE(shelf.content(), AccountStudioShelf::Loading);
        QTRY_COMPARE(int(shelf.content()), content);
        QVERIFY(!shelf.loading());
    }

    void requestFailure()
    {
        Replies::fail(QStringLiteral("/ai/jobs"), 500, QStringLiteral("服务内部错误"));
        Session session;
        session.setToken(TestService::instance()->signInDemo());
        AccountStudioShelf shelf(&session);
        shelf.appear();
        QTRY_COMPARE(shelf.content(), AccountStudioShelf::Failed);
    }

    void filter_data()
    {
        QTest::addColumn<QString>("tool");
        QTest::addColumn<QString>("status");
        // The tab and segment under which the job is listed; -1: never.
        QTest::addColumn<int>("toolIndex");
        QTest::addColumn<int>("stateIndex");
        // Surrounding blanks and letter case are ignored: " Poster " counts as poster, tab 0, and
        // "DONE" as done, segment 0.
        QTest::newRow(" Poster  / DONE") << " Poster " << "DONE" << 0 << 0;
        QTest::newRow("AI小说 in capitals") << "AI小说" << "completed" << 3 << 0;
        QTest::newRow("ai小说") << "ai小说" << "running" << 3 << 1;
        // Trimming covers the ideographic space U+3000, the tab and the newline, not just the
        // ASCII space.
        QTest::newRow("U+3000 and tab around") << "\u3000motion\t" << "\nqueued" << 1 << 1;
        QTest::newRow("海报生图") << "海报生图" << "失败" << 0 << 2;
        QTest::newRow("face error") << "FACE" << "Error" << 2 << 2;
        QTest::newRow("style is no tab") << "style" << "done" << -1 << -1;
        // The tool alone would match tab 0, but both parts must match, so this job appears under
        // no segment.
        QTest::newRow("canceled is no segment") << "poster" << "canceled" << -1 << -1;
        QTest::newRow("missing tool") << "" << "done" << -1 << -1;
    }
    void filter()
    {
        QFETCH(QString, tool);
        QFETCH(QString, status);
        QFETCH(int, toolIndex);
        QFETCH(int, stateIndex);
        const QJsonObject record = job(1, tool, status, QStringLiteral("t"));
        // Tries each pair of tab and segment, so a job listed in a second place fails as well. For
        // "ai小说" with "running" only t = 3, s = 1 may match. An expected -1 equals no index, so
        // every pair must then be refused.
        for (int t = 0; t < AccountStudioShelf::names().size(); ++t) {
            for (int s = 0; s < AccountStudioShelf::states().size(); ++s)
                QCOMPARE(AccountStudioShelf::matches(record, t, s), t == toolIndex && s == stateIndex);
        }
    }

    void rowsAndDetail()
    {
        // Three story jobs use three different words for the same segment, and the finished poster
        // job fills the starting tab. The odd fields are deliberate: a missing id, an id sent as
        // text, a missing date and a date sent as a number.
        serveJobs(QJsonObject{{QStringLiteral("items"),
                               QJsonArray{job(12, "story", "pending", "2024-05-01 10:00"),
                                          job(QJsonValue::Undefined, "poster", "done", "x"),
                                          job(QStringLiteral("77"), "story", "queued", QJsonValue::Undefined),
                                          job(13, "story", "processing", 5)}}});
        Session session;
        session.setToken(TestService::instance()->signInDemo());
        AccountStudioShelf shelf(&session);
        shelf.appear();
        QTRY_COMPARE(shelf.content(), AccountStudioShelf::List);
        // Selecting filters the records already held, so the content can be compared at once,
        // without waiting for a reply.
        shelf.selectTool(3);
        shelf.selectState(1);
        QCOMPARE(shelf.content(), AccountStudioShelf::List);
        const QVariantList rows = shelf.rows();
        QCOMPARE(rows.size(), 3);
        // The title names the chosen tab and segment.
        QCOMPARE(rows.at(0).toMap().value("title").toString(), QStringLiteral("AI小说\u3000处理中"));
        QCOMPARE(rows.at(0).toMap().value("caption").toString(), QStringLiteral("任务号 12\u3000·\u30002024-05-01 10:00"));
        // The id "77" is text and is not converted, so it reads 0. The absent date leaves nothing
        // after the dot.
        QCOMPARE(rows.at(1).toMap().value("caption").toString(), QStringLiteral("任务号 0\u3000·\u3000"));
        // A date sent as the number 5 is dropped instead of being printed.
        QCOMPARE(rows.at(2).toMap().value("caption").toString(), QStringLiteral("任务号 13\u3000·\u3000"));
        shelf.openRow(0);
        QVERIFY(shelf.hasDetail());
        // The detail is the row's caption, a line break and the state in Chinese, not the word
        // "pending" from the reply.
        QCOMPARE(shelf.detailText(), QStringLiteral("任务号 12\u3000·\u30002024-05-01 10:00\n处理中"));
        shelf.closeDetail();
        QVERIFY(!shelf.hasDetail());
        // A job without "id" reads 0.
        shelf.selectTool(0);
        shelf.selectState(0);
        QCOMPARE(shelf.rows().at(0).toMap().value("caption").toString(), QStringLiteral("任务号 0\u3000·\u3000x"));
        // Gives a stray request time to reach the service. Counting straight away could miss one
        // caused by the selections or the detail.
        drainEvents(50);
        QCOMPARE(requestsTo(QStringLiteral("/ai/jobs")), 1);
    }

    void signInGate()
    {
        Session session;
        AccountStudioShelf shelf(&session);
        shelf.appear();
        QCOMPARE(shelf.content(), AccountStudioShelf::SignedOut);
        drainEvents(50);
        QCOMPARE(requestsTo(QStringLiteral("/ai/jobs")), 0);
        QVERIFY(!session.afterMenuLogin.has_value());
        shelf.askSignIn();
        // A present action that does nothing, then the sheet.
        QVERIFY(session.afterMenuLogin.has_value());
        // The optional can be present and still hold an empty callable, so both are checked.
        QVERIFY(bool(*session.afterMenuLogin));
        QVERIFY(session.signIn());
        // Leaves one page on the home stack, so that a reset at sign-in would show as a depth of
        // 0.
        session.home()->push(Route::localWorks());
        session.setToken(TestService::instance()->signInDemo());
        // The pending action ran instead of the reset to the home tab.
        QCOMPARE(session.home()->depth(), 1);
        QVERIFY(!session.signIn());
        // The shelf has already appeared and loads by itself once the token arrives; no second
        // appear() is needed.
        QTRY_COMPARE(requestsTo(QStringLiteral("/ai/jobs")), 1);
        // No reply is scripted here, so either settled state will do.
        QTRY_VERIFY(shelf.content() == AccountStudioShelf::List || shelf.content() == AccountStudioShelf::Empty);
    }

    void retryAndPullSendOneEach()
    {
        Replies::fail(QStringLiteral("/ai/jobs"), 503, QStringLiteral("稍后再试"));
        Session session;
        session.setToken(TestService::instance()->signInDemo());
        AccountStudioShelf shelf(&session);
        shelf.appear();
        QTRY_COMPARE(shelf.content(), AccountStudioShelf::Failed);
        // Removes the scripted failure and also the count of the first request, so the 1 below is
        // the retry alone.
        TestService::instance()->reset();
        shelf.retryLoad();
        QCOMPARE(shelf.content(), AccountStudioShelf::Loading);
        QTRY_COMPARE(shelf.content(), AccountStudioShelf::List);
        QCOMPARE(requestsTo(QStringLiteral("/ai/jobs")), 1);
        shelf.refresh();
        // The list gives way to the spinner at once, then comes back.
        QCOMPARE(shelf.content(), AccountStudioShelf::Loading);
        QTRY_COMPARE(shelf.content(), AccountStudioShelf::List);
        drainEvents(50);
        QCOMPARE(requestsTo(QStringLiteral("/ai/jobs")), 2);
    }

    void signOutDuringLoad()
    {
        Replies::stall(QStringLiteral("/ai/jobs"));
        Session session;
        session.setToken(TestService::instance()->signInDemo());
        AccountStudioShelf shelf(&session);
        shelf.appear();
        // The request must have reached the service before the sign-out, or there would be no load
        // to interrupt.
        QTRY_COMPARE(requestsTo(QStringLiteral("/ai/jobs")), 1);
        session.setToken(QString());
        QCOMPARE(shelf.content(), AccountStudioShelf::SignedOut);
        QVERIFY(shelf.records().isEmpty());
        QVERIFY(!shelf.loading());
        // An interrupted request may report its error later, and that must not turn the signed-out
        // shelf into a failed one.
        drainEvents();
        QVERIFY(!shelf.failed());
    }

    // A pull-run is not cancelled by the token change; the token comparison
    // keeps its late failure from being applied.
    void pullReplyAfterTokenChange()
    {
        Session session;
        session.setToken(TestService::instance()->signInDemo());
        AccountStudioShelf shelf(&session);
        shelf.appear();
        QTRY_COMPARE(shelf.content(), AccountStudioShelf::List);
        // Set only after the first load has succeeded, so that the stall and the short timeout hit
        // the pull alone.
        Replies::stall(QStringLiteral("/ai/jobs"));
        API::setIdleTimeout(std::chrono::milliseconds(300));
        shelf.refresh();
        QTRY_COMPARE(requestsTo(QStringLiteral("/ai/jobs")), 2);
        session.setToken(QString());
        QCOMPARE(shelf.content(), AccountStudioShelf::SignedOut);
        // Long enough for the stalled pull to time out.
        drainEvents(800);
        QVERIFY(!shelf.failed());
        QVERIFY(!shelf.loading());
    }

    void openLocalWorks()
    {
        Session session;
        Navigation nav;
        AccountStudioShelf shelf(&session);
        // The shelf is given a pointer to nav. Declaring nav first makes it outlive the shelf. The
        // session has no token, so opening local works needs no sign-in.
        shelf.setNavigation(&nav);
        shelf.openLocalWorks();
        QCOMPARE(nav.path(), QList<Route>{Route::localWorks()});
    }
};

// Runs the tests under a QCoreApplication, whose event loop the waits need, without a display. The
// .moc include must follow because a Q_OBJECT class is defined in a .cpp.
QTEST_GUILESS_MAIN(TestJobShelf)
#include "tst_jobshelf.moc"
