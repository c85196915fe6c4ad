// The named profile pages and the personal lists against the in-process
// service: the notice fallback chain, the credentials and their copy, the
// code forms, the about page and fresh lists per segment.
#include "AppVersion.h"
#include "MineTestSupport.h"
#include "PersonalContent.h"
#include "ProfileDestination.h"
#include "RowColumn.h"

#include <QJsonArray>
#include <QUrlQuery>
#include <QtTest>

using namespace MineTest;

// ProfileDestination is one class for several pages, picked by the name passed in, so the tests
// build it with different names and use the members that belong to that page. PersonalContent is
// picked by the path of its list instead.
class TestProfilePages : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(TestService::instance());
    }

    void init()
    {
        // Runs before each data row too, so a canned reply or a stall from one row cannot reach
        // the next.
        TestService::instance()->reset();
    }

    void notices_data()
    {
        QTest::addColumn<QJsonValue>("site");
        // Each expected row is written as "title|text", which lets one string list check both
        // columns and their order.
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QString>("fallback");
        // B is sent before A and has to stay first, so a page that sorted its notices would fail
        // here.
        QTest::newRow("items in the service's order")
            << QJsonValue(QJsonObject{{"notice_items", QJsonArray{QJsonObject{{"title", "B"}, {"text", "2"}},
                                                                  QJsonObject{{"title", "A"}, {"text", "1"}}}}})
            << QStringList{"B|2", "A|1"} << "暂无公告";
        // An empty "text" gives way to "content". The item has no title, so nothing stands before
        // the bar.
        QTest::newRow("content when text is empty")
            << QJsonValue(QJsonObject{{"notice_items", QJsonArray{QJsonObject{{"text", ""}, {"content", "正文"}}}}})
            << QStringList{"|正文"} << "暂无公告";
        // Entries that are not objects are dropped. With no row left, the text of "notice" becomes
        // the fallback.
        QTest::newRow("items not objects fall back")
            << QJsonValue(QJsonObject{{"notice_items", QJsonArray{"a", 1}}, {"notice", QJsonObject{{"text", "公告"}}}})
            << QStringList{} << "公告";
        QTest::newRow("items not a list")
            << QJsonValue(QJsonObject{{"notice_items", "列表"}, {"notice", QJsonObject{{"text", "公告"}}}})
            << QStringList{} << "公告";
        // The fallback is read from "text" inside an object; a bare string in "notice" is ignored
        // and the default stays.
        QTest::newRow("notice as plain text") << QJsonValue(QJsonObject{{"notice", "公告"}}) << QStringList{} << "暂无公告";
        QTest::newRow("notice text empty") << QJsonValue(QJsonObject{{"notice", QJsonObject{{"text", ""}}}})
                                           << QStringList{} << "暂无公告";
        QTest::newRow("no site") << QJsonValue() << QStringList{} << "暂无公告";
        QTest::newRow("site not an object") << QJsonValue("site") << QStringList{} << "暂无公告";
    }
    void notices()
    {
        QFETCH(QJsonValue, site);
        QFETCH(QStringList, rows);
        QFETCH(QString, fallback);
        Account account(false);
        OnStack<ProfileDestination> page(&account.session, QStringLiteral("消息"));
        // The default is in place before the load, so the page has something to show while it
        // waits.
        QCOMPARE(page->fallbackNotice(), QStringLiteral("暂无公告"));
        QJsonObject reply;
        if (!site.isUndefined())
            reply.insert("site", site);
        Replies::serve("/site/config", reply);
        TaskRunner::run(page->load());
        QStringList shown;
        // Titles and texts are read as two columns of the same model and joined by row index
        // below.
        const QStringList titles = rowColumn(page->notices(), "title");
        const QStringList texts = rowColumn(page->notices(), "text");
        for (int row = 0; row < titles.size(); ++row)
            shown << titles.at(row) + "|" + texts.at(row);
        QCOMPARE(shown, rows);
        // Checked for the rows with items as well: there the fallback keeps its default, since the
        // replies hold no "notice".
        QCOMPARE(page->fallbackNotice(), fallback);
        page->openSupport();
        QCOMPARE(page.nav.path().last(), Route::profile("帮助客服"));
    }

    // Credentials: the exact copied text, and the button's enablement.
    void credentials()
    {
        Account account(true);
        OnStack<ProfileDestination> page(&account.session, QStringLiteral("账号凭证"));
        // Nothing can be copied before the load has brought the account data.
        QVERIFY(!page->canCopy());
        // The reply holds a username and nothing else. The ID expected below therefore has to come
        // from the profile refresh, which the service answers itself.
        Replies::serve("/auth/me", QJsonObject{{"user", QJsonObject{{"username", "demo"}}}});
        TaskRunner::run(page->load());
        QVERIFY(page->message().isEmpty());
        QVERIFY(page->canCopy());
        const QString id = page->publicID();
        QVERIFY(!id.isEmpty());
        page->copyAccountInfo();
        // The text ends in the label and a space because no invite code is known: the line is kept
        // with an empty value and not left out.
        QCOMPARE(Pasteboard::text(), QStringLiteral("柚岚短剧\n账号 demo\nID ") + id + QStringLiteral("\n邀请码 "));
        QCOMPARE(page->message(), QStringLiteral("账号信息已复制"));
    }

    // A failed "/auth/me" cancels the refresh; a failed refresh still leaves the data.
    void credentialsFailures()
    {
        Account account(true);
        {
            // The hanging refresh is cancelled and awaited before the message.
            OnStack<ProfileDestination> page(&account.session, QStringLiteral("账号凭证"));
            Replies::stall("/account/profile");
            Replies::fail("/auth/me", 500, "查不到");
            // The load can end only if the failure of "/auth/me" stops the stalled refresh.
            TaskRunner::run(page->load(), std::chrono::milliseconds(5000));
            QCOMPARE(page->message(), QStringLiteral("查不到"));
        }
        // Lifts both faults, so the second page meets a single failing path and its message has
        // one possible cause.
        service().clearFaults();
        OnStack<ProfileDestination> page(&account.session, QStringLiteral("账号凭证"));
        Replies::fail("/account/profile", 500, "资料坏了");
        TaskRunner::run(page->load());
        QCOMPARE(page->message(), QStringLiteral("资料坏了"));
        // Both requests matter on their own: "/auth/me" succeeded, so the username is there even
        // though the refresh failed.
        QCOMPARE(page->username(), LocalService::demoUsername);
    }

    void codeForms_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("placeholder");
        QTest::addColumn<QString>("button");
        // The two forms share one implementation; the page name decides the path, the placeholder
        // and the button title.
        QTest::newRow("invite") << "填写邀请码" << "/invite/bind" << "邀请人的邀请码" << "确认绑定";
        QTest::newRow("redeem") << "填写兑换码" << "/redeem" << "兑换码" << "立即兑换";
    }
    void codeForms()
    {
        QFETCH(QString, name);
        QFETCH(QString, path);
        QFETCH(QString, placeholder);
        QFETCH(QString, button);
        Account account(true);
        OnStack<ProfileDestination> page(&account.session, name);
        QCOMPARE(page->placeholder(), placeholder);
        QCOMPARE(page->submitTitle(), button);
        // The code is judged after trimming, so spaces, a line break and a tab count as empty.
        page->setCode(" \n\t");
        QVERIFY(!page->canSubmit());
        page->setCode("  AB12 \n");
        QVERIFY(page->canSubmit());

        // A second tap while one runs does nothing.
        Replies::stall(path);
        // The stall keeps this first submission running, which holds the page busy long enough for
        // a second tap.
        page->submitCode();
        QTRY_VERIFY(page->busy());
        QVERIFY(!page->canSubmit());
        page->submitCode();
        // Waits for the first request, then lets 100 ms pass before counting again, so that a
        // second one would have time to arrive.
        QTRY_COMPARE(countOf(path), 1);
        pump(100);
        QCOMPARE(countOf(path), 1);
        // The trimmed code is sent: "  AB12 \n" was typed and "AB12" arrives.
        QCOMPARE(bodyOf(requestsTo(path).first()).value("code").toString(), QStringLiteral("AB12"));
    }

    void codeOutcomes_data()
    {
        QTest::addColumn<QString>("reply");   // "ok:<msg>", "bare" or "fail:<detail>"
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("code");
        // A success empties the field, with or without a message; a failure leaves the code there
        // to be corrected and sent again.
        QTest::newRow("message") << "ok:兑换成功" << "兑换成功" << "";
        QTest::newRow("no msg") << "bare" << "" << "";
        QTest::newRow("failure keeps the code") << "fail:兑换码无效" << "兑换码无效" << "AB12";
    }
    void codeOutcomes()
    {
        QFETCH(QString, reply);
        QFETCH(QString, message);
        QFETCH(QString, code);
        Account account(true);
        OnStack<ProfileDestination> page(&account.session, QStringLiteral("填写兑换码"));
        // The prefix picks the kind of reply and is then cut off: mid(3) drops "ok:" and mid(5)
        // drops "fail:".
        if (reply.startsWith("ok:"))
            Replies::serve("/redeem", QJsonObject{{"msg", reply.mid(3)}});
        else if (reply == "bare")
            Replies::serve("/redeem", QJsonObject{});
        else
            Replies::fail("/redeem", 400, reply.mid(5));
        page->setCode("AB12");
        TaskRunner::run(page->submitCodeTask());
        QCOMPARE(page->message(), message);
        QCOMPARE(page->code(), code);
        // The busy flag has to fall after a failure too, or the form would stay locked.
        QVERIFY(!page->busy());
    }

    // The real service: a code redeems once.
    void redeemAgainstTheService()
    {
        Account account(true);
        OnStack<ProfileDestination> page(&account.session, QStringLiteral("填写兑换码"));
        page->setCode("pmvip7");
        TaskRunner::run(page->submitCodeTask());
        QCOMPARE(page->message(), QStringLiteral("兑换成功，获得 7 天会员"));
        // The same code in capitals is reported as used, so the service does not tell the two
        // spellings apart.
        page->setCode("PMVIP7");
        TaskRunner::run(page->submitCodeTask());
        QCOMPARE(page->message(), QStringLiteral("兑换码已使用"));
    }

    void aboutPage_data()
    {
        QTest::addColumn<QString>("name");
        // An optional tells a missing version from a present one; the missing one is shown as an
        // empty string.
        QTest::addColumn<std::optional<QString>>("version");
        QTest::addColumn<QString>("shown");
        QTest::newRow("关于我们") << "关于我们" << std::optional<QString>("2.3.1") << "2.3.1";
        // A name that belongs to no other page opens the about page, which keeps the given name as
        // its title.
        QTest::newRow("any name, no version") << "我的资料" << std::optional<QString>() << "";
    }
    void aboutPage()
    {
        QFETCH(QString, name);
        QFETCH(std::optional<QString>, version);
        QFETCH(QString, shown);
        // The version is process-wide state, so the old value is kept here and put back at the end
        // for the later tests.
        const auto kept = BundleInfo::shortVersion();
        BundleInfo::setShortVersion(version);
        Account account(false);
        OnStack<ProfileDestination> page(&account.session, name);
        QCOMPARE(page->kind(), ProfileDestination::About);
        QCOMPARE(page->title(), name);
        QCOMPARE(page->aboutVersion(), shown);
        QCOMPARE(page->aboutHost(), QStringLiteral("localhost"));
        BundleInfo::setShortVersion(kept);
    }

    // Each segment gets a fresh list from its first page.
    void personalContentSegments()
    {
        Account account(true);
        OnStack<PersonalContent> page(&account.session, QStringLiteral("/likes"));
        QCOMPARE(page->selected(), QStringLiteral("/likes"));
        page->appear();
        QTRY_COMPARE(countOf("/likes"), 1);
        page->setSelected("/history");
        // Kept just for the comparison below and not used to reach the list, which may be gone
        // once another segment is selected.
        Catalog *history = page->list();
        QTRY_COMPARE(countOf("/history"), 1);
        page->setSelected("/favorites");
        QVERIFY(page->list() != history);
        QTRY_COMPARE(countOf("/favorites"), 1);
        page->setSelected("/history");
        // The second visit to "/history" asks again, making 2, so the list of the first visit is
        // not brought back.
        QTRY_COMPARE(countOf("/history"), 2);
        // Both history requests ask for page 1; a list that carried on from its earlier position
        // would ask for a later page.
        for (const LocalService::RecordedRequest &request : requestsTo("/history"))
            QCOMPARE(QUrlQuery(QString::fromUtf8(request.rawQuery)).queryItemValue("page"), QStringLiteral("1"));
        QCOMPARE(page->list()->source(), QStringLiteral("/history"));
        page->disappear();
    }
};

// The slots run in the order they are declared, each with its data rows, and init() comes before
// every one of them.
QTEST_MAIN(TestProfilePages)
#include "tst_profile_pages.moc"
