// The settings list against the in-process service: binding summaries, the
// three states of the user ID row, the switches stored at once, sign-out
// with a failing request, and the gate of its rows.
#include "AccountSettings.h"
#include "AppVersion.h"
#include "Defaults.h"
#include "MineTestSupport.h"

#include <QtTest>

using namespace MineTest;

// Each test makes an Account, signed in or out, and puts an AccountSettings list on its own
// navigation stack. Faults set on the service shape the replies, TaskRunner::run drives a load to
// its end, and the tests then read the row texts, the notice, the stack or the requests the
// service recorded. Rows pressed while signed out park their action in the session until a token
// is set.
class TestAccountSettings : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(TestService::instance());
    }

    // Runs before every data row as well, so request counts such as the single logout in signOut
    // start from zero.
    void init()
    {
        TestService::instance()->reset();
    }

    void bindingSummary_data()
    {
        QTest::addColumn<QString>("reply");   // JSON, or "fail"
        QTest::addColumn<QString>("summary");
        QTest::newRow("bound") << R"({"bound":true,"masked":"138****8000","enabled":false})" << "138****8000";
        // Bound without a masked value gives an empty summary; it must not fall back to "未绑定".
        QTest::newRow("bound, no masked") << R"({"bound":true})" << "";
        QTest::newRow("unbound, enabled") << R"({"bound":false,"enabled":true})" << "未绑定";
        QTest::newRow("unbound, not enabled") << R"({"bound":false,"enabled":false})" << "暂未开放";
        // Missing fields read as false, so an empty object ends up the same as unbound and not
        // enabled.
        QTest::newRow("empty") << "{}" << "暂未开放";
        // The text "true" doesn't count as bound, and so the masked value is ignored, while the
        // number 1 does count as enabled.
        QTest::newRow("bound as text") << R"({"bound":"true","masked":"x","enabled":1})" << "未绑定";
        // A failed request has its own text, so it can't be mistaken for an unbound account.
        QTest::newRow("failure") << "fail" << "查看状态";
    }
    void bindingSummary()
    {
        QFETCH(QString, reply);
        QFETCH(QString, summary);
        Account account(true);
        if (reply == "fail")
            Replies::fail("/account/bindings/phone", 500, "坏了");
        else
            serveRaw("/account/bindings/phone", reply.toUtf8());
        QCOMPARE(TaskRunner::run(AccountSettings::bindingSummary("phone")), summary);
    }

    // Both rows load together; one failing leaves the other.
    void loadFillsRows()
    {
        Account account(true);
        OnStack<AccountSettings> list(&account.session);
        Replies::fail("/account/bindings/email", 500, "坏了");
        TaskRunner::run(list->load());
        // Only the email request was made to fail; the phone value comes from the service's demo
        // account.
        QCOMPARE(list->phoneValue(), QStringLiteral("138****8000"));
        QCOMPARE(list->emailValue(), QStringLiteral("查看状态"));
        QCOMPARE(list->nickname(), service().profile(LocalService::demoUsername).value("nickname").toString());
        QVERIFY(list->notice().isEmpty());
        // A failed profile refresh shows, and the summaries are still applied.
        service().clearFaults();
        Replies::fail("/account/profile", 500, "资料坏了");
        TaskRunner::run(list->load());
        QCOMPARE(list->notice(), QStringLiteral("资料坏了"));
        // The email row read "查看状态" after the first load, so its change to "暂未开放" shows that the
        // second load's summaries were applied despite the profile error.
        QCOMPARE(list->emailValue(), QStringLiteral("暂未开放"));
    }

    // A cancelled load writes nothing.
    void cancelledLoadWritesNothing()
    {
        Account account(true);
        OnStack<AccountSettings> list(&account.session);
        Replies::stall("/account/profile");
        list->appear();
        // The request has to reach the service first; otherwise disappear() would cancel a load
        // that had not got going, which proves less.
        QTRY_COMPARE(countOf("/account/profile"), 1);
        list->disappear();
        service().clearFaults();
        // Gives a late reply time to arrive and write something before the checks below say that
        // nothing was written.
        pump(200);
        QVERIFY(list->notice().isEmpty());
        QVERIFY(list->phoneSummary().isEmpty());
    }

    void signedOutRows()
    {
        Account account(false);
        OnStack<AccountSettings> list(&account.session);
        TaskRunner::run(list->load());
        QCOMPARE(list->phoneValue(), QStringLiteral("登录后查看"));
        QCOMPARE(list->emailValue(), QStringLiteral("登录后查看"));
        QCOMPARE(list->userIDValue(), QStringLiteral("登录后查看"));
        // Signed out, the placeholder text appears without asking the service at all.
        QCOMPARE(countOf("/account/bindings/phone"), 0);
        // "绑定手机" asks for sign-in, then opens the phone page.
        list->activate("绑定手机");
        // The press only raises the sign-in request. Setting the token below completes it, and the
        // stored step pushes the phone page within that call, so the path is checked without
        // waiting.
        QVERIFY(account.session.signIn());
        account.session.setToken(TestService::instance()->signInDemo());
        QCOMPARE(list.nav.path().last(), Route::settings(SettingsPage::phone));
    }

    // The user ID row's three states and actions.
    void userID()
    {
        Account account(false);
        OnStack<AccountSettings> list(&account.session);
        list->activate("用户 ID");
        QVERIFY(account.session.signIn());
        // The press is remembered here until sign-in; for this row it leads to no page, unlike
        // "绑定手机".
        QVERIFY(account.session.afterMenuLogin.has_value());
        account.session.setToken(TestService::instance()->signInDemo());
        // Still on "设置": nothing pushed, the tab not reset by a revision.
        QCOMPARE(list.nav.depth(), 0);
        // Signing in doesn't fetch the ID by itself. The row offers a reload, and the next press
        // asks for it.
        QCOMPARE(list->userIDValue(), QStringLiteral("重新加载"));
        account.session.setTab(4);
        list->activate("用户 ID");
        // activate() starts the request but returns no task to run, so the change of text is
        // polled for.
        QTRY_VERIFY(list->userIDValue() != QStringLiteral("重新加载"));
        const QString id = list->userIDValue();
        // The same row now copies, since an ID is present: the action depends on the row's state
        // at the time of the press.
        list->activate("用户 ID");
        QCOMPARE(Pasteboard::text(), id);
        QCOMPARE(list->notice(), QStringLiteral("已复制用户 ID"));
        list->dismissNotice();
        QVERIFY(list->notice().isEmpty());
    }

    // The switches are stored at once; a stored false stays false.
    void switches()
    {
        // With no stored value both switches read as on, which the first checks rely on.
        Defaults::standard().remove("autoplay");
        Defaults::standard().remove("feedAutoplay");
        Account account(false);
        {
            // The inner scope destroys this list before the next one is made, so what the second
            // list shows must come from the stored values.
            OnStack<AccountSettings> list(&account.session);
            QVERIFY(list->autoplay());
            QVERIFY(list->feedAutoplay());
            list->setFeedAutoplay(false);
            QCOMPARE(Defaults::standard().value("feedAutoplay"), QJsonValue(false));
            // Changing one switch writes only its own key; the other stays absent and keeps its
            // default.
            QVERIFY(!Defaults::standard().contains("autoplay"));
        }
        // What the next start reads from the file, once the exit wrote it.
        Defaults::standard().flush();
        // A second object on the same path reads the file, so this checks what was written and not
        // what the shared object holds in memory.
        Defaults reread(Defaults::standard().filePath());
        QCOMPARE(reread.value("feedAutoplay"), QJsonValue(false));
        OnStack<AccountSettings> again(&account.session);
        // The case that a "missing means on" rule could get wrong: a stored false must not be
        // taken for an absent value.
        QVERIFY(!again->feedAutoplay());
        QVERIFY(again->autoplay());
        again->setAutoplay(false);
        Defaults::standard().flush();
        QCOMPARE(Defaults(Defaults::standard().filePath()).value("autoplay"), QJsonValue(false));
        // Both keys are removed so that later tests meet the defaults again.
        Defaults::standard().remove("autoplay");
        Defaults::standard().remove("feedAutoplay");
    }

    // Signing out completes locally when the request fails; no second start.
    void signOut()
    {
        Account account(true);
        OnStack<AccountSettings> list(&account.session);
        // Signed in, the button asks for confirmation first; logout() is what the confirmation
        // would call.
        list->accountButton();
        QVERIFY(list->confirmingExit());
        list->logout();
        QVERIFY(!list->confirmingExit());
        // While the request runs the button is off and a second start does nothing.
        Replies::fail("/auth/logout", 500, "服务坏了");
        // logout() marks the screen as busy before it returns. The event loop has not run since,
        // so the fault set above still applies to its request.
        QVERIFY(list->signingOut());
        // A press while signing out must not even reopen the confirmation.
        list->accountButton();
        QVERIFY(!list->confirmingExit());
        TaskRunner::run(list->logoutTask());
        QTRY_VERIFY(!account.session.signedIn());
        QTRY_VERIFY(!list->signingOut());
        // One request in spite of the second press.
        QCOMPARE(countOf("/auth/logout"), 1);
        QCOMPARE(bodyOf(requestsTo("/auth/logout").first()), QJsonObject());
        // The key kept for the next start has to go too, or a failed request would leave the user
        // signed in after a restart.
        QVERIFY(SessionKey::load().isEmpty());
    }

    void versionRow()
    {
        const auto kept = BundleInfo::shortVersion();
        // Stands in for a bundle without a version, for which the row shows a dash; the kept value
        // is put back before the last check.
        BundleInfo::setShortVersion(std::nullopt);
        Account account(false);
        OnStack<AccountSettings> list(&account.session);
        QCOMPARE(list->versionText(), QStringLiteral("—"));
        BundleInfo::setShortVersion(kept);
        QCOMPARE(appVersionText(), kept.value_or(QStringLiteral("—")));
    }

    // Which rows push at once and which go through the gate.
    void rows_data()
    {
        // Gated rows ask for sign-in before they push; the others open for a signed-out user.
        QTest::addColumn<QString>("title");
        QTest::addColumn<Route>("route");
        QTest::addColumn<bool>("gated");
        QTest::newRow("头像") << "头像" << Route::settings(SettingsPage::avatar) << true;
        QTest::newRow("昵称") << "昵称" << Route::settings(SettingsPage::nickname) << true;
        QTest::newRow("简介") << "简介" << Route::settings(SettingsPage::bio) << true;
        QTest::newRow("绑定邮箱") << "绑定邮箱" << Route::settings(SettingsPage::email) << true;
        QTest::newRow("账号凭证") << "账号凭证" << Route::profile("账号凭证") << true;
        QTest::newRow("账号找回") << "账号找回" << Route::settings(SettingsPage::recovery) << false;
        QTest::newRow("清理缓存") << "清理缓存" << Route::settings(SettingsPage::cache) << false;
        QTest::newRow("版本更新") << "版本更新" << Route::settings(SettingsPage::update) << false;
        QTest::newRow("常见问题") << "常见问题" << Route::settings(SettingsPage::help) << false;
        QTest::newRow("帮助客服") << "帮助客服" << Route::profile("帮助客服") << false;
        QTest::newRow("关于我们") << "关于我们" << Route::profile("关于我们") << false;
    }
    void rows()
    {
        QFETCH(QString, title);
        QFETCH(Route, route);
        QFETCH(bool, gated);
        Account account(false);
        OnStack<AccountSettings> list(&account.session);
        list->activate(title);
        // For an ungated row this shows that no sign-in was raised and the page is already on the
        // stack.
        QCOMPARE(account.session.signIn(), gated);
        if (gated)
            account.session.setToken(TestService::instance()->signInDemo());
        // Both kinds end at depth 1: a gated row pushes its page once the token is set, an ungated
        // one did so at the press.
        QCOMPARE(list.nav.depth(), 1);
        QCOMPARE(list.nav.path().last(), route);
    }
};

QTEST_MAIN(TestAccountSettings)
#include "tst_account_settings.moc"
