// The Mine tab's screen against the in-process service: the campaign, the
// loader's gating and cancellation, the sign-in gate, the link opener's
// texts, and the header and card texts.
#include "MineTestSupport.h"
#include "MineView.h"

#include <QJsonArray>
#include <QtTest>

using namespace MineTest;

namespace {
// Builds a "/profile/links" reply with a fixed website and the campaign under test, so the data
// rows vary one field of an otherwise constant answer.
QJsonObject links(const QJsonValue &campaign)
{
    QJsonObject reply{{"website", "https://example.com"}};
    // An undefined value leaves the key out. A default-built QJsonValue is null rather than
    // undefined, so it is sent as a JSON null.
    if (!campaign.isUndefined())
        reply.insert("campaign", campaign);
    return reply;
}

// An empty path gives a default Route, because last() must not be called on an empty list. A page
// that failed to open then shows as a failed comparison instead of a crash.
Route lastRoute(Navigation &nav)
{
    return nav.path().isEmpty() ? Route() : nav.path().last();
}
}

// Every test builds its own Account and MineView, runs a load or a user action and reads the
// screen's state afterwards. Request counts back up the texts: they show whether the service was
// asked at all, and how often.
class TestMineView : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this once before the tests and skips the test functions when a check in it
    // fails, so nothing goes on without a service.
    void initTestCase()
    {
        QVERIFY(TestService::instance());
        // The phase lives in one object shared by the whole process, and loading depends on it. It
        // starts active here, and a test that changes it has to put it back.
        ScenePhase::shared().setPhase(ScenePhase::Active);
    }

    // Qt Test calls this before each test function and again before each data row. The exact
    // request counts below rely on every row starting from a reset service.
    void init()
    {
        TestService::instance()->reset();
    }

    // The campaign is derived from "campaign" afresh at every use.
    void campaign_data()
    {
        // Banner and badge have separate columns because "enabled" governs both, while "floating"
        // touches the badge alone.
        QTest::addColumn<QJsonValue>("campaign");
        QTest::addColumn<bool>("banner");
        QTest::addColumn<bool>("badge");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("subtitle");
        QTest::addColumn<Route>("route");
        // The destination expected whenever "action" is missing or not recognised.
        const Route member = Route::account("会员中心");
        QTest::newRow("absent") << QJsonValue() << true << true << "柚岚短剧会员" << "查看会员套餐与权益" << member;
        QTest::newRow("not an object") << QJsonValue("coin") << true << true << "柚岚短剧会员" << "查看会员套餐与权益" << member;
        QTest::newRow("empty") << QJsonValue(QJsonObject()) << true << true << "柚岚短剧会员" << "查看会员套餐与权益" << member;
        // Disabling hides both entries but leaves the texts and the route at their defaults, so
        // hiding is decided apart from the rest.
        QTest::newRow("disabled") << QJsonValue(QJsonObject{{"enabled", false}}) << false << false
                                  << "柚岚短剧会员" << "查看会员套餐与权益" << member;
        // A numeric 0 counts as false, so the flag is not limited to JSON booleans.
        QTest::newRow("disabled by 0") << QJsonValue(QJsonObject{{"enabled", 0}}) << false << false
                                       << "柚岚短剧会员" << "查看会员套餐与权益" << member;
        QTest::newRow("not floating") << QJsonValue(QJsonObject{{"floating", false}}) << true << false
                                      << "柚岚短剧会员" << "查看会员套餐与权益" << member;
        // The one row that replaces the texts: title and subtitle come from the reply, and "coin"
        // changes the route.
        QTest::newRow("coin") << QJsonValue(QJsonObject{{"action", "coin"}, {"title", "充值"}, {"subtitle", "送金币"}})
                              << true << true << "充值" << "送金币" << Route::account("金币钱包");
        // An action without texts changes the route alone; title and subtitle still fall back to
        // the membership wording.
        QTest::newRow("invite") << QJsonValue(QJsonObject{{"action", "invite"}}) << true << true
                                << "柚岚短剧会员" << "查看会员套餐与权益" << Route::invite(false);
        // Actions are matched with their case: "Coin" is not "coin", so the row ends at the
        // default member page.
        QTest::newRow("Coin in capitals") << QJsonValue(QJsonObject{{"action", "Coin"}}) << true << true
                                          << "柚岚短剧会员" << "查看会员套餐与权益" << member;
    }
    void campaign()
    {
        QFETCH(QJsonValue, campaign);
        QFETCH(bool, banner);
        QFETCH(bool, badge);
        QFETCH(QString, title);
        QFETCH(QString, subtitle);
        QFETCH(Route, route);
        Account account(false);
        OnStack<MineView> view(&account.session);
        Replies::serve("/profile/links", links(campaign));
        // Runs the load to its end, so the checks below see the finished state and need no
        // waiting.
        TaskRunner::run(view->load());
        QCOMPARE(view->showsBanner(), banner);
        QCOMPARE(view->showsBadge(), badge);
        QCOMPARE(view->campaignTitle(), title);
        QCOMPARE(view->campaignSubtitle(), subtitle);
        // Banner and badge both lead to the campaign's route, without the gate.
        view->openCampaign();
        // The disabled rows come through here as well: opening the campaign works from its route
        // and does not look at whether the banner is showing.
        QCOMPARE(lastRoute(view.nav), route);
        // signIn() tells whether the session is asking for a sign-in. It stays false although this
        // account is signed out.
        QVERIFY(!account.session.signIn());
    }

    // A failed read keeps the defaults; closing one leaves the other.
    void bannerAndBadgeClose()
    {
        Account account(false);
        OnStack<MineView> view(&account.session);
        Replies::fail("/profile/links", 500, "坏了");
        TaskRunner::run(view->load());
        // In a load, a failure of the links is silent, unlike one of "/auth/me" or of the profile,
        // which becomes a notice.
        QVERIFY(view->notice().isEmpty());
        QCOMPARE(view->campaignTitle(), QStringLiteral("柚岚短剧会员"));
        QVERIFY(view->showsBanner() && view->showsBadge());
        // The banner is closed first and the badge checked while still open, which would catch one
        // flag shared by both.
        view->closeBanner();
        QVERIFY(!view->showsBanner());
        QVERIFY(view->showsBadge());
        view->closeBadge();
        QVERIFY(!view->showsBadge());
    }

    // The loader asks nothing off the tab or while the scene is not active.
    void loaderGating_data()
    {
        QTest::addColumn<int>("tab");
        QTest::addColumn<int>("phase");
        QTest::addColumn<bool>("loads");
        // Loading needs both conditions at once. The other rows break one of them at a time, so
        // each condition is proved on its own.
        QTest::newRow("tab 4, active") << 4 << int(ScenePhase::Active) << true;
        QTest::newRow("tab 0, active") << 0 << int(ScenePhase::Active) << false;
        QTest::newRow("tab 4, inactive") << 4 << int(ScenePhase::Inactive) << false;
        QTest::newRow("tab 4, background") << 4 << int(ScenePhase::Background) << false;
    }
    void loaderGating()
    {
        QFETCH(int, tab);
        QFETCH(int, phase);
        QFETCH(bool, loads);
        Account account(true);
        // Tab and phase are set before the view exists, so appear() already finds the state of the
        // row.
        account.session.setTab(tab);
        ScenePhase::shared().setPhase(ScenePhase::Phase(phase));
        OnStack<MineView> view(&account.session);
        view->appear();
        if (loads)
            QTRY_VERIFY(!view->user().isEmpty());
        // Gives a request that should not be sent time to arrive. Without the wait, a count of 0
        // could be read too early and prove nothing.
        pump(200);
        // A load that is allowed asks each of the three paths exactly once; a load that is held
        // back asks none of them.
        QCOMPARE(countOf("/profile/links"), loads ? 1 : 0);
        QCOMPARE(countOf("/auth/me"), loads ? 1 : 0);
        QCOMPARE(countOf("/account/profile"), loads ? 1 : 0);
        // Puts the shared phase back for the tests that follow, and for the inactive and
        // background rows it is also what starts the load.
        ScenePhase::shared().setPhase(ScenePhase::Active);
        // Coming back to an active tab 4 loads.
        if (!loads) {
            // Those two rows are on tab 4 already, so this call matters for the tab 0 row, where
            // the change of tab has to start the load.
            account.session.setTab(4);
            QTRY_COMPARE(countOf("/auth/me"), 1);
        }
    }

    // Signed in: the user and the profile fill the header and the cards.
    void signedInTexts()
    {
        Account account(true);
        // The view is read before a load first, to fix what a signed-in user sees while the
        // profile is still unknown.
        OnStack<MineView> view(&account.session);
        // Before the profile: "我的账号" and the tagline.
        QCOMPARE(view->headerTitle(), QStringLiteral("我的账号"));
        QVERIFY(!view->showsIDLine());
        QCOMPARE(view->tagline(), QStringLiteral("柚岚短剧 · ") + MineView::siteDomain);
        // Only "/auth/me" gets a canned reply. The profile still comes from the service itself,
        // which is why the nickname and ID are compared with the service's own record below.
        Replies::serve("/auth/me", QJsonObject{{"user", QJsonObject{{"vip", true}, {"coins", 1250}}}});
        TaskRunner::run(view->load());
        // The cards are read by position: 0 is membership, 1 is coins, 2 is the invitation.
        // Changing their order breaks these checks.
        const QVariantList cards = view->benefitCards();
        QCOMPARE(cards.at(0).toMap().value("subtitle").toString(), QStringLiteral("会员已开通"));
        QCOMPARE(cards.at(1).toMap().value("subtitle").toString(), QStringLiteral("1250"));
        QCOMPARE(cards.at(2).toMap().value("subtitle").toString(), QStringLiteral("邀请好友一起看剧"));
        const QJsonObject profile = service().profile(LocalService::demoUsername);
        QCOMPARE(view->headerTitle(), profile.value("nickname").toString());
        QVERIFY(view->showsIDLine());
        // The label is followed by two spaces. The ID is read as an integer so that it prints as
        // plain digits, without a fraction or an exponent.
        QCOMPARE(view->idLine(), QStringLiteral("ID  ") + QString::number(profile.value("public_id").toInteger()));
        // Copying puts the bare ID on the pasteboard and says so.
        view->copyPublicID();
        QCOMPARE(Pasteboard::text(), QString::number(profile.value("public_id").toInteger()));
        QCOMPARE(view->notice(), QStringLiteral("已复制用户 ID"));
        view->dismissNotice();
        QVERIFY(view->notice().isEmpty());
    }

    // Signed out, the header offers sign-in and the cards fall back to neutral texts, with a coin
    // count of "0" rather than an empty string.
    void signedOutTexts()
    {
        Account account(false);
        OnStack<MineView> view(&account.session);
        TaskRunner::run(view->load());
        QCOMPARE(view->headerTitle(), QStringLiteral("登录 / 注册"));
        QVERIFY(!view->showsIDLine());
        const QVariantList cards = view->benefitCards();
        QCOMPARE(cards.at(0).toMap().value("subtitle").toString(), QStringLiteral("畅享精彩权益"));
        QCOMPARE(cards.at(1).toMap().value("subtitle").toString(), QStringLiteral("0"));
        QCOMPARE(cards.at(0).toMap().value("trailing").toString(), QStringLiteral("查看权益"));
        // The account is not asked for at all without a sign-in; the empty user below is therefore
        // not the result of a refused request.
        QCOMPARE(countOf("/auth/me"), 0);
        QVERIFY(view->user().isEmpty());
    }

    // Failures of "/auth/me" and of the profile refresh reach the alert.
    void failureNotices_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("notice");
        // One path fails per row while the other answers normally, so the notice can be traced to
        // that one failure.
        QTest::newRow("auth/me") << "/auth/me" << "账号状态不可用";
        QTest::newRow("profile") << "/account/profile" << "资料坏了";
    }
    void failureNotices()
    {
        QFETCH(QString, path);
        QFETCH(QString, notice);
        Account account(true);
        OnStack<MineView> view(&account.session);
        // The text given to the fault is the one expected in the alert, so the service's own
        // wording has to come through unchanged.
        Replies::fail(path, 503, notice);
        TaskRunner::run(view->load());
        QCOMPARE(view->notice(), notice);
    }

    // "/auth/me" failing while the refresh hangs: the refresh is cancelled
    // and awaited, so the load ends with the request's failure.
    void failureCancelsTheRefresh()
    {
        Account account(true);
        OnStack<MineView> view(&account.session);
        // The stalled refresh does not finish by itself. If the load waited for it without
        // cancelling, it would not end and the failure would not be shown.
        Replies::stall("/account/profile");
        Replies::fail("/auth/me", 500, "查不到");
        TaskRunner::run(view->load(), std::chrono::milliseconds(5000));
        QCOMPARE(view->notice(), QStringLiteral("查不到"));
        // The refresh had really been asked for, so it was cancelled while running and not just
        // skipped.
        QCOMPARE(countOf("/account/profile"), 1);
    }

    // A profile without "public_id" is refused with the session's text.
    void profileWithoutID()
    {
        Account account(true);
        OnStack<MineView> view(&account.session);
        // The reply is valid JSON with a 'user', so the request succeeds and the missing ID alone
        // causes the failure.
        Replies::serve("/account/profile", QJsonObject{{"user", QJsonObject{{"nickname", "x"}}}});
        TaskRunner::run(view->load());
        QCOMPARE(view->notice(), QStringLiteral("账号资料加载失败，请重试"));
    }

    // Leaving the tab while a load runs: no late write, no notice, nothing new asked.
    void tabSwitchCancels()
    {
        Account account(true);
        OnStack<MineView> view(&account.session);
        Replies::stall("/auth/me");
        view->appear();
        // Waits until the request is under way; leaving the tab earlier would test a load that had
        // not got this far.
        QTRY_COMPARE(countOf("/auth/me"), 1);
        // The links have to arrive before the switch, so the later comparison is made with a real
        // value and not with two empty objects.
        QTRY_VERIFY(!view->links().isEmpty());
        const QJsonObject linksBefore = view->links();
        account.session.setTab(0);
        // The stall is lifted after the switch, not before, as the load could otherwise finish
        // before there was anything to cancel.
        service().clearFaults();
        // The checks below are about things that must not happen, so late replies get 300 ms to
        // show themselves.
        pump(300);
        QVERIFY(view->user().isEmpty());
        QVERIFY(view->notice().isEmpty());
        QCOMPARE(view->links(), linksBefore);
        QCOMPARE(countOf("/auth/me"), 1);
        QCOMPARE(countOf("/profile/links"), 1);
    }

    // Direct pushes versus the sign-in gate, then the page after signing in.
    void gate_data()
    {
        // A control is written as "kind:argument", or as the kind alone, and gate() turns it into
        // the matching call on the view.
        QTest::addColumn<QString>("control");
        QTest::addColumn<Route>("route");
        QTest::addColumn<bool>("gated");
        QTest::newRow("消息") << "top:消息" << Route::profile("消息") << false;
        QTest::newRow("设置") << "top:设置" << Route::account("设置") << false;
        // The avatar leads to the same settings page as the top button, but asks for a sign-in
        // first.
        QTest::newRow("avatar") << "account" << Route::account("设置") << true;
        QTest::newRow("card vip") << "card:vip" << Route::account("会员中心") << false;
        QTest::newRow("card coin") << "card:coin" << Route::account("金币钱包") << false;
        QTest::newRow("card invite") << "card:invite" << Route::invite(false) << false;
        QTest::newRow("history") << "quick:/history" << Route::personalContent("/history") << true;
        QTest::newRow("likes") << "quick:/likes" << Route::personalContent("/likes") << true;
        // No load runs in this test, so no outside address is known and the help entry opens its
        // page inside the app.
        QTest::newRow("帮助客服") << "menu:帮助客服" << Route::profile("帮助客服") << false;
        QTest::newRow("账号凭证") << "menu:账号凭证" << Route::profile("账号凭证") << true;
        QTest::newRow("填写邀请码") << "menu:填写邀请码" << Route::profile("填写邀请码") << true;
        QTest::newRow("填写兑换码") << "menu:填写兑换码" << Route::profile("填写兑换码") << true;
        QTest::newRow("我的订单") << "menu:我的订单" << Route::account("我的订单") << true;
        QTest::newRow("钻石明细") << "menu:钻石明细" << Route::account("钻石明细") << true;
        QTest::newRow("关于我们") << "menu:关于我们" << Route::profile("关于我们") << false;
    }
    void gate()
    {
        QFETCH(QString, control);
        QFETCH(Route, route);
        QFETCH(bool, gated);
        Account account(false);
        OnStack<MineView> view(&account.session);
        const QString kind = control.section(':', 0, 0);
        // Takes everything after the first colon: "quick:/history" gives "quick" and "/history",
        // while "account" gives an empty argument.
        const QString arg = control.section(':', 1);
        if (kind == "top")
            arg == "消息" ? view->openMessages() : view->openSettings();
        else if (kind == "account")
            view->openAccount();
        else if (kind == "card")
            view->openCard(arg);
        else if (kind == "quick")
            view->openQuickLink(arg);
        else
            view->menuAction(arg);
        QCOMPARE(account.session.signIn(), gated);
        // A gated control pushes nothing yet; the wanted page waits until the session has a token.
        QCOMPARE(view.nav.depth(), gated ? 0 : 1);
        if (!gated) {
            QCOMPARE(lastRoute(view.nav), route);
            return;
        }
        // After a successful sign-in the page opens where it was asked for.
        account.session.setToken(TestService::instance()->signInDemo());
        // Compared without waiting, so the remembered page has to be pushed during setToken()
        // itself. The depth of 1 also rules out a second push.
        QCOMPARE(view.nav.depth(), 1);
        QCOMPARE(lastRoute(view.nav), route);
    }

    // The official links: refetch when empty, then the opener's texts.
    void openLink_data()
    {
        QTest::addColumn<QString>("value");
        // "opens" is what the fake opener answers, not whether it is asked: in the "not opened"
        // row it is asked, refuses, and the address is still recorded.
        QTest::addColumn<bool>("opens");
        QTest::addColumn<QString>("notice");
        QTest::addColumn<QString>("opened");
        QTest::newRow("https") << "https://t.example/pm" << true << "" << "https://t.example/pm";
        // QUrl stores the scheme in lower case, so the opened address differs from the value
        // served.
        QTest::newRow("capital scheme") << "HTTPS://t.example/pm" << true << "" << "https://t.example/pm";
        QTest::newRow("not opened") << "https://t.example/pm" << false << "无法打开这个地址" << "https://t.example/pm";
        QTest::newRow("empty") << "" << true << "本站尚未配置官方TG地址" << "";
        // A value that is filled in but unusable gets the same text as an empty one. These rows
        // differ from "empty" in the request count alone.
        QTest::newRow("ftp") << "ftp://t.example/pm" << true << "本站尚未配置官方TG地址" << "";
        QTest::newRow("no host") << "https:///pm" << true << "本站尚未配置官方TG地址" << "";
        QTest::newRow("not a URL") << "t.example pm" << true << "本站尚未配置官方TG地址" << "";
    }
    void openLink()
    {
        QFETCH(QString, value);
        QFETCH(bool, opens);
        QFETCH(QString, notice);
        QFETCH(QString, opened);
        FakeOpener opener;
        opener.answer = opens;
        Account account(false);
        OnStack<MineView> view(&account.session);
        Replies::serve("/profile/links", QJsonObject{{"telegram", value}});
        // No load has run, so the links are empty and the first tap has to fetch them itself.
        TaskRunner::run(view->openLinkTask("telegram", "官方TG"));
        QCOMPARE(view->notice(), notice);
        QCOMPARE(opener.opened.isEmpty() ? QString() : opener.opened.last().toString(), opened);
        // An empty value asks again on every tap.
        TaskRunner::run(view->openLinkTask("telegram", "官方TG"));
        // Counts both taps together. Any filled value, even the ftp one, is kept after the first
        // fetch, giving 1; the empty value is fetched twice, giving 2.
        QCOMPARE(countOf("/profile/links"), value.isEmpty() ? 2 : 1);
    }

    // Here the user asked for the link, so a failed fetch is shown as a notice, whereas the same
    // failure during a load stays silent.
    void openLinkFetchFails()
    {
        FakeOpener opener;
        Account account(false);
        OnStack<MineView> view(&account.session);
        Replies::fail("/profile/links", 502, "网关错误");
        TaskRunner::run(view->openLinkTask("website", "品牌官网"));
        QCOMPARE(view->notice(), QStringLiteral("网关错误"));
        QVERIFY(opener.opened.isEmpty());
    }

    // "帮助客服": an usable address opens outside, anything else opens the chat.
    void customerService_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("opens");
        QTest::addColumn<bool>("chat");
        QTest::addColumn<QString>("notice");
        QTest::newRow("https") << "https://help.example" << true << false << "";
        QTest::newRow("HTTPS") << "HTTPS://help.example" << true << false << "";
        // An address that is well formed but refused gives a notice and does not fall back to the
        // chat.
        QTest::newRow("refused") << "https://help.example" << false << false << "无法打开客服地址";
        QTest::newRow("ftp") << "ftp://help.example" << true << true << "";
        QTest::newRow("no host") << "https://" << true << true << "";
        QTest::newRow("missing") << "" << true << true << "";
    }
    void customerService()
    {
        QFETCH(QString, value);
        QFETCH(bool, opens);
        QFETCH(bool, chat);
        QFETCH(QString, notice);
        FakeOpener opener;
        opener.answer = opens;
        Account account(false);
        OnStack<MineView> view(&account.session);
        Replies::serve("/profile/links", QJsonObject{{"customer_service", value}});
        // The menu entry is checked straight after the call, so the links have to be loaded
        // beforehand.
        TaskRunner::run(view->load());
        view->menuAction("帮助客服");
        QCOMPARE(view.nav.depth(), chat ? 1 : 0);
        // Exactly one of the two ways is taken: either a page is pushed or the opener is asked
        // once.
        QCOMPARE(opener.opened.size(), chat ? 0 : 1);
        QCOMPARE(view->notice(), notice);
        QVERIFY(!account.session.signIn());
    }
};

// Supplies main() and runs the private slots. The .moc include below is needed because the
// Q_OBJECT class is declared in a .cpp file; without it the meta-object code would be missing when
// linking.
QTEST_MAIN(TestMineView)
#include "tst_mineview.moc"
