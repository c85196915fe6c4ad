// The account commerce screen against the in-process local service: its
// loads per mode, the chosen plan, the kind picker, the user line, buying
// with the payment-method dialog, the payment check and its triggers, the
// order rows and the diamond details.
#include "API.h"
#include "AccountSection.h"
#include "Defaults.h"
#include "Json.h"
#include "Money.h"
#include "Navigation.h"
#include "Platform.h"
#include "RowColumn.h"
#include "Session.h"
#include "SessionKey.h"
#include "TestService.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

#include <memory>

using Fault = LocalService::Fault;
using FaultKind = LocalService::FaultKind;

namespace {
LocalService &service()
{
    return TestService::instance()->service();
}

// Lists the recorded requests by path, without the leading "/api": "/api/plans" becomes "/plans".
// Comparing the whole list checks the order of the requests as well as their number.
QStringList apiPaths()
{
    QStringList paths;
    for (const LocalService::RecordedRequest &request : service().requests())
        paths.append(request.path.mid(4));
    return paths;
}

LocalService::RecordedRequest firstRequestTo(const QString &path)
{
    return Recorded::to(path).value(0);
}

// Counts exact matches only, so "/orders/PO1" does not add to the count for "/orders".
qsizetype countOf(const QString &path)
{
    return apiPaths().count(path);
}

// Text that does not parse gives an empty object and no error, so a typo in a test reply looks
// like a reply without fields.
QJsonObject json(const char *text)
{
    return QJsonDocument::fromJson(text).object();
}

QJsonObject json(const QString &text)
{
    return QJsonDocument::fromJson(text.toUtf8()).object();
}

// A row without a title adds an empty string, so the result has as many entries as there are rows.
QStringList titlesOf(const QVariantList &rows)
{
    QStringList titles;
    for (const QVariant &row : rows)
        titles.append(row.toMap().value("title").toString());
    return titles;
}

// Blocks until the task has ended, so a test can check the screen's state on the next line without
// a QTRY. The task is taken by value and moved on because QCoro tasks cannot be copied.
void run(QCoro::Task<void> task)
{
    TaskRunner::run(std::move(task));
}

// A screen on its stack with the app's session.
struct Shown {
    // The order of the members matters. They are destroyed in reverse, so the screen goes before
    // the session and the navigation it was given pointers to.
    Session session;
    Navigation nav;
    std::unique_ptr<AccountSection> screen;

    // The token is set before the screen is built, so the screen starts out signed in or signed
    // out and sees no token change of its own. An empty token means signed out.
    explicit Shown(const QString &name, bool signedIn = true)
    {
        session.setToken(signedIn ? TestService::instance()->signInDemo() : QString());
        screen = std::make_unique<AccountSection>(&session, name);
        screen->setNavigation(&nav);
    }
    // Reaches the screen as shown->x, while shown.session and shown.nav give its surroundings.
    AccountSection *operator->() { return screen.get(); }
};

// Plans of both kinds with IDs that do not overlap, so a change of kind must show as a change of
// the chosen ID, from 1 to 11. Prices are in hundredths: 600 shows as ¥6.00.
const char *plansReply = R"({"vip":[{"id":1,"name":"月度会员","price":1990},{"id":2,"name":"年度会员","price":16800}],
    "coin":[{"id":11,"total":600,"price":600},{"id":12,"total":1300,"price":1200}],
    "payment_methods":[{"id":"site","name":"站点收银台","min_amount":100,"max_amount":200000}]})";
}

// Drives AccountSection through its public methods and checks both its state and the requests the
// local service recorded. QtTest calls initTestCase once and init before each test and each data
// row, so a test can set replies, stored values and the phase without undoing them. A setting that
// init does not reset, such as the default locale, carries over to later tests.
class TestAccountSection : public QObject {
    Q_OBJECT

    QList<QUrl> m_opened;

private slots:
    void initTestCase()
    {
        QVERIFY(TestService::instance());
        // Addresses the screen opens are recorded here instead of reaching a browser. Returning
        // true reports to the screen that the opening worked.
        UrlOpener::setHandler([this](const QUrl &url) {
            m_opened.append(url);
            return true;
        });
        ScenePhase::shared().setPhase(ScenePhase::Active);
    }

    void init()
    {
        TestService::instance()->reset();
        service().resetWatching();
        // The pending order number is stored in Defaults and outlives the screen. Left over from
        // an earlier test, it would show the check button or trigger a payment check here.
        Defaults::standard().remove(AccountSection::pendingKey);
        m_opened.clear();
        // A test may have ended in another phase. Starting from Active keeps the next return to
        // Active under that test's own control.
        ScenePhase::shared().setPhase(ScenePhase::Active);
    }

    // ---- Loading -------------------------------------------------------------

    void signedOutMembershipCentre()
    {
        Shown shown(AccountSection::membershipName, false);
        run(shown->load());
        // Signed out, the screen does not ask for "/auth/me". The plans and the page's
        // configuration are still loaded, so the offers can be seen before signing in.
        QCOMPARE(apiPaths(), (QStringList{"/plans", "/membership-page"}));
        QVERIFY(!shown->offers().isEmpty());
        QVERIFY(!shown->pageConfig().isEmpty());
        QVERIFY(!shown->showsUserLine());
        QCOMPARE(shown->kind(), QStringLiteral("vip"));
        // With nothing chosen before, the load picks the first offer, which is also what makes the
        // buy button show.
        QCOMPARE(shown->chosenID(), jsonInt("id", shown->offers().first()));
        QVERIFY(shown->showsBuyButton());

        // The records segment asks for nothing signed out: the page shows its sign-in button.
        service().clearRequests();
        shown->toggleRecords();
        QCOMPARE(shown->segment(), 1);
        run(shown->load());
        QVERIFY(!apiPaths().contains("/orders"));
        QVERIFY(shown->recordRows().isEmpty());
        QVERIFY(!shown->signedIn());
        QVERIFY(!shown->showsBottomBar());

        // Asks the session for the sign-in screen and leaves an afterMenuLogin action there. Both
        // are checked because the flag alone would not bring the user back to the records.
        shown->signInForRecords();
        QVERIFY(shown.session.signIn());
        QVERIFY(shown.session.afterMenuLogin.has_value());
    }

    void signedInMembershipCentre()
    {
        Shown shown(AccountSection::membershipName);
        run(shown->load());
        // The same requests as signed out, followed by the user's own data, which the user line
        // needs.
        QCOMPARE(apiPaths(), (QStringList{"/plans", "/membership-page", "/auth/me"}));
        QVERIFY(shown->showsUserLine());
        QCOMPARE(shown->userLine(), QStringLiteral("普通会员"));
        QCOMPARE(shown->supportLabel(), QStringLiteral("支付遇到问题？联系客服"));
        shown->openSupport();
        // Support opens by pushing a route on the navigation given to the screen. The whole path
        // is compared, so a second push would fail too.
        QCOMPARE(shown.nav.path(), (QList<Route>{Route::profile("帮助客服")}));
    }

    void loaderFollowsKindSegmentAndToken()
    {
        Shown shown(AccountSection::walletName);
        // The key joins the kind, the segment and the token, so a change to one of them gives a
        // new key. The wallet starts with kind coin on segment 0.
        QCOMPARE(shown->loaderKey(), QStringLiteral("coin-0-") + shown.session.token());
        // From here the screen loads by itself. Tests that call load() directly skip appear() and
        // so control each load themselves.
        shown->appear();
        QTRY_VERIFY(countOf("/auth/me") == 1);
        shown->toggleRecords();
        QCOMPARE(shown->toolbarTitle(), QStringLiteral("返回套餐"));
        // Switching to the records changes the segment part of the key from 0 to 1, and that load
        // asks for the orders.
        QTRY_VERIFY(countOf("/orders") == 1);
        // Another token reloads the screen.
        shown.session.setToken(TestService::instance()->signInDemo());
        QTRY_VERIFY(countOf("/orders") == 2);
        shown->disappear();
    }

    // placeholder
    void chosenPlanUpkeep_data()
    {
        // The rows cover the choice after a reload: it stays if its ID is still listed, moves to
        // the first plan if not, and becomes 0 when there is no plan. In "no list" the ID 2 exists
        // only among the coin plans and must not keep a membership choice alive.
        QTest::addColumn<QString>("plans");
        QTest::addColumn<qint64>("before");
        QTest::addColumn<qint64>("after");
        QTest::addColumn<bool>("buyButton");
        QTest::newRow("still listed") << R"({"vip":[{"id":1},{"id":2},{"id":3}]})" << qint64(2) << qint64(2) << true;
        QTest::newRow("gone") << R"({"vip":[{"id":4},{"id":5}]})" << qint64(2) << qint64(4) << true;
        QTest::newRow("empty list") << R"({"vip":[]})" << qint64(2) << qint64(0) << false;
        QTest::newRow("no list") << R"({"coin":[{"id":2}]})" << qint64(2) << qint64(0) << false;
    }

    void chosenPlanUpkeep()
    {
        QFETCH(QString, plans);
        QFETCH(qint64, before);
        QFETCH(qint64, after);
        QFETCH(bool, buyButton);
        Shown shown(AccountSection::membershipName, false);
        run(shown->load());
        // Set between two loads, because the first one makes its own choice. The second load then
        // meets a known choice with the changed plan list.
        shown->setChosenID(before);
        Replies::serve("/plans", json(plans));
        run(shown->load());
        QCOMPARE(shown->chosenID(), after);
        QCOMPARE(shown->showsBuyButton(), buyButton);
        // The shelf keeps a selection of its own, which has to follow the chosen ID, also down to
        // 0.
        QCOMPARE(shown->shelf()->selection(), after);
    }

    void setKindOnTheRecordsSegment()
    {
        Replies::serve("/plans", json(plansReply));
        Shown shown(AccountSection::membershipName);
        shown->appear();
        QTRY_COMPARE(shown->chosenID(), 1);
        shown->toggleRecords();
        QCOMPARE(shown->segment(), 1);
        // The records segment's own load reaches the service first, so it is
        // not counted for the kind change.
        QTRY_VERIFY(countOf("/plans") == 2);
        service().clearRequests();
        // Choosing a kind leaves the records and picks that kind's first plan. The checks below do
        // not wait, so the choice must come from the plans already loaded and not from the reload
        // that follows.
        shown->setKind("coin");
        QCOMPARE(shown->segment(), 0);
        QCOMPARE(shown->kind(), QStringLiteral("coin"));
        QCOMPARE(shown->chosenID(), 11);
        // chosenID is the plan marked on the shelf, while selected is the plan handed to buy().
        // Changing the kind must not fill the latter.
        QVERIFY(shown->selected().isEmpty());
        // The title follows the name the screen was opened with, not the kind: it stays the
        // membership centre while coins are shown.
        QCOMPARE(shown->title(), QStringLiteral("会员中心"));
        QTRY_VERIFY(countOf("/plans") == 1);
        QCOMPARE(shown->buyButtonLabel(), QStringLiteral("立即充值 ¥6.00"));
        shown->disappear();
    }

    void userLine_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("line");
        // An empty kind leaves the one that follows from the screen's name. The kind decides the
        // line: coins show the balance even for a member, as the third row checks with vip set to
        // true.
        QTest::newRow("member") << "会员中心" << "" << R"({"vip":true,"vip_expire_at":"2027-01-01","coins":5})" << "会员至 2027-01-01";
        QTest::newRow("not a member") << "会员中心" << "" << R"({"vip":false,"coins":5})" << "普通会员";
        QTest::newRow("coins on the membership centre") << "会员中心" << "coin" << R"({"vip":true,"coins":1250})" << "金币余额 1250";
        QTest::newRow("wallet") << "金币钱包" << "" << R"({"coins":1250})" << "金币余额 1250";
        // A missing balance reads as 0 and the line still shows, since the user object itself is
        // there.
        QTest::newRow("coins missing") << "金币钱包" << "" << R"({"vip":true})" << "金币余额 0";
    }

    void userLine()
    {
        QFETCH(QString, name);
        QFETCH(QString, kind);
        QFETCH(QString, user);
        QFETCH(QString, line);
        Replies::serve("/auth/me", QJsonObject{{"user", json(user)}});
        Shown shown(name);
        // The kind is set before the load, so the user's data arrives with the final kind already
        // in place.
        if (!kind.isEmpty())
            shown->setKind(kind);
        run(shown->load());
        QVERIFY(shown->showsUserLine());
        QCOMPARE(shown->userLine(), line);
    }

    void userWithoutObjectShowsNoLine()
    {
        // Here "user" is a string instead of an object. It counts as no user at all, so the line
        // is hidden rather than shown with a zero balance.
        Replies::serve("/auth/me", json(R"({"user":"demo"})"));
        Shown shown(AccountSection::walletName);
        run(shown->load());
        QVERIFY(shown->user().isEmpty());
        QVERIFY(!shown->showsUserLine());
    }

    void otherNamesLoadNothing()
    {
        // A name outside the membership centre, wallet, orders and diamonds: the screen must stay
        // quiet and offer nothing to buy.
        Shown shown("优惠券");
        run(shown->load());
        QVERIFY(apiPaths().isEmpty());
        QVERIFY(!shown->purchaseMode());
        QVERIFY(!shown->showsBottomBar());
    }

    // ---- Buying --------------------------------------------------------------

    void methodFilter_data()
    {
        QTest::addColumn<QString>("methods");
        QTest::addColumn<qint64>("price");
        QTest::addColumn<QStringList>("offered");
        // The three ranges are 100 to 999, exactly 1990, and 2000 to 90000. Both ends are
        // inclusive: 1990 fits the middle method and 100 fits the first, while 1000 falls into the
        // gap between 999 and 1990.
        const QString bounds = R"("payment_methods":[{"name":"低","id":"a","min_amount":100,"max_amount":999},
                                  {"name":"等于","id":"b","min_amount":1990,"max_amount":1990},
                                  {"name":"高","id":"c","min_amount":2000,"max_amount":90000}])";
        QTest::newRow("above max and below min drop") << bounds << qint64(1990) << QStringList{"等于"};
        QTest::newRow("lower bound") << bounds << qint64(100) << QStringList{"低"};
        QTest::newRow("none fit") << bounds << qint64(1000) << QStringList{};
        // A missing maximum counts as 0 and not as "no limit". A price of 600 is above it and
        // drops the method, while a free plan in the next row still fits.
        QTest::newRow("no max for a positive price") << R"("payment_methods":[{"name":"x","id":"x","min_amount":0}])"
                                                     << qint64(600) << QStringList{};
        QTest::newRow("no max for a free plan") << R"("payment_methods":[{"name":"x","id":"x"}])" << qint64(0)
                                                << QStringList{"x"};
        // With no methods in the reply the dialog falls back to the site's own cashier. This
        // differs from "none fit", where methods exist but the price rules them all out and the
        // list stays empty.
        QTest::newRow("empty list") << R"("payment_methods":[])" << qint64(600) << QStringList{"站点收银台"};
        QTest::newRow("absent") << R"("other":1)" << qint64(600) << QStringList{"站点收银台"};
        // Bounds sent as text are not converted: the maximum "9999" does not admit a price of 600.
        QTest::newRow("bounds as text") << R"("payment_methods":[{"name":"x","id":"x","min_amount":"0","max_amount":"9999"}])"
                                        << qint64(600) << QStringList{};
    }

    void methodFilter()
    {
        QFETCH(QString, methods);
        QFETCH(qint64, price);
        QFETCH(QStringList, offered);
        Replies::serve("/plans", json(QStringLiteral(R"({"vip":[{"id":1,"price":%1}],%2})").arg(price).arg(methods)));
        Shown shown(AccountSection::membershipName, false);
        run(shown->load());
        // Called directly because the screen is signed out, where buy() would ask for a sign-in
        // before showing the dialog.
        shown->showPaymentMethods(shown->offers().first());
        QVERIFY(shown->showMethods());
        QCOMPARE(rowColumn(shown->methods(), "name"), offered);
    }

    // The dialog's rows are reset only for a new list of methods, so the
    // dialog keeps its place while other state changes.
    void methodRowsResetOnlyForANewList()
    {
        // The two prices fit different methods: 1990 only the one from 1000 to 9999, and 50 only
        // the one from 0 to 999. The second call therefore has to produce a new list.
        Replies::serve("/plans", json(R"({"vip":[{"id":1,"price":1990},{"id":2,"price":50}],
            "payment_methods":[{"name":"低","id":"a","min_amount":0,"max_amount":999},
                               {"name":"高","id":"b","min_amount":1000,"max_amount":9999}]})"));
        Shown shown(AccountSection::membershipName, false);
        run(shown->load());
        shown->showPaymentMethods(shown->offers().first());
        QCOMPARE(rowColumn(shown->methods(), "name"), QStringList{"高"});
        // The spy is attached after the first fill, so it counts only later resets.
        QSignalSpy resets(shown->methods(), &QAbstractItemModel::modelReset);
        shown->setShowMethods(false);
        shown->setShowMethods(true);
        shown->setChosenID(2);
        QCOMPARE(resets.count(), 0);
        shown->showPaymentMethods(shown->offers().at(1));
        QCOMPARE(resets.count(), 1);
        QCOMPARE(rowColumn(shown->methods(), "name"), QStringList{"低"});
    }

    void dialogTitle_data()
    {
        QTest::addColumn<QString>("plan");
        QTest::addColumn<QString>("title");
        // Prices are whole hundredths, so 1990 shows as ¥19.90. A missing price or one sent as
        // text reads as 0, and a negative one keeps its minus after the currency sign.
        QTest::newRow("price") << R"({"id":1,"price":1990})" << "选择支付方式  ¥19.90";
        QTest::newRow("no price") << R"({"id":1})" << "选择支付方式  ¥0.00";
        QTest::newRow("text price") << R"({"id":1,"price":"19.90"})" << "选择支付方式  ¥0.00";
        QTest::newRow("negative") << R"({"id":1,"price":-1})" << "选择支付方式  ¥-0.01";
    }

    void dialogTitle()
    {
        QFETCH(QString, plan);
        QFETCH(QString, title);
        Shown shown(AccountSection::walletName);
        // No load has run: the dialog works from the plan it is given and does not look it up
        // among the offers.
        shown->buy(json(plan));
        QVERIFY(shown->showMethods());
        QCOMPARE(shown->methodsTitle(), title);
    }

    void orderBodyAndCashier()
    {
        Shown shown(AccountSection::walletName);
        run(shown->load());
        shown->buy(shown->offers().first());
        // Placed with an empty method on purpose. The body below must still carry payment_method
        // as an empty string instead of leaving the field out.
        run(shown->placeOrder(QString()));
        QCOMPARE(countOf("/order"), 1);
        const LocalService::RecordedRequest request = firstRequestTo("/order");
        const QJsonObject body = QJsonDocument::fromJson(request.body).object();
        // Comparing the whole object also catches additional fields. The plan ID has to be a JSON
        // number, since the text "11" would not be equal.
        QCOMPARE(body, (QJsonObject{{"kind", "coin"}, {"plan_id", 11}, {"payment_method", ""}}));
        QCOMPARE(request.method, QStringLiteral("POST"));
        // The order number is kept once the order is placed, so that the payment can be checked
        // later. It is also the last part of the cashier address below.
        QVERIFY(!shown->pending().isEmpty());
        QCOMPARE(m_opened.size(), 1);
        // A server path is resolved against the service's address.
        QCOMPARE(m_opened.first().toString(), TestService::instance()->baseURL().toString() + "/cashier/" + shown->pending());
        QVERIFY(!shown->working());
        QVERIFY(shown->message().isEmpty());
        QVERIFY(shown->showsCheckButton());
        // The plan stays chosen after the order.
        QCOMPARE(jsonInt("id", shown->selected()), 11);
    }

    void unusableCashierOpensNothing_data()
    {
        QTest::addColumn<QJsonValue>("payUrl");
        QTest::newRow("empty") << QJsonValue("");
        QTest::newRow("missing") << QJsonValue();
        QTest::newRow("javascript") << QJsonValue("javascript:alert(document.cookie)");
        QTest::newRow("file") << QJsonValue("file:///etc/passwd");
        QTest::newRow("ftp") << QJsonValue("ftp://localhost/pay");
        // QUrl lower-cases a scheme when it parses an address, so this row can be turned down only
        // if the address is checked as the text the service sent.
        QTest::newRow("upper-case scheme") << QJsonValue("HTTPS://localhost/pay");
        QTest::newRow("number") << QJsonValue(42);
    }

    void unusableCashierOpensNothing()
    {
        QFETCH(QJsonValue, payUrl);
        // An older pending order shows whether the new number is stored too early. PO-NEW must not
        // replace it, because its payment page never opened.
        Defaults::standard().setValue(AccountSection::pendingKey, "PO-OLD");
        QJsonObject reply{{"order_no", "PO-NEW"}};
        if (!payUrl.isUndefined())
            reply.insert("pay_url", payUrl);
        Replies::serve("/order", reply);
        Shown shown(AccountSection::walletName);
        shown->buy(json(R"({"id":11,"price":600})"));
        run(shown->placeOrder("site"));
        QCOMPARE(shown->message(), QStringLiteral("收银地址不可用"));
        QVERIFY(m_opened.isEmpty());
        QCOMPARE(shown->pending(), QStringLiteral("PO-OLD"));
    }

    void orderWithoutNumberForgetsThePending()
    {
        // The reply has a usable address but no order number. The cashier opens, and the older
        // number is cleared rather than kept, since a later check would otherwise ask about the
        // wrong order.
        Defaults::standard().setValue(AccountSection::pendingKey, "PO-OLD");
        Replies::serve("/order", QJsonObject{{"pay_url", "https://localhost/cashier/x"}});
        Shown shown(AccountSection::walletName);
        shown->buy(json(R"({"id":11,"price":600})"));
        run(shown->placeOrder("site"));
        QCOMPARE(shown->pending(), QString());
        QVERIFY(!shown->showsCheckButton());
        QCOMPARE(m_opened.size(), 1);
    }

    void failedOrderShowsItsText()
    {
        // The service's own error text has to reach the user unchanged. The working flag must drop
        // as well, or no further order could be placed.
        Replies::fail("/order", 400, "当前金额暂无通道");
        Shown shown(AccountSection::walletName);
        shown->buy(json(R"({"id":11,"price":600})"));
        run(shown->placeOrder("site"));
        QCOMPARE(shown->message(), QStringLiteral("当前金额暂无通道"));
        QVERIFY(!shown->working());
        QVERIFY(m_opened.isEmpty());
    }

    void secondOrderWhileWorkingDoesNothing()
    {
        // The reply is held back, so the first order stays in progress for the rest of the test.
        Replies::stall("/order");
        Shown shown(AccountSection::walletName);
        shown->buy(json(R"({"id":11,"price":600})"));
        // Picking a row closes the dialog at once and starts the order without waiting for it. The
        // working flag and the request are therefore awaited below.
        shown->chooseMethod(0);
        QVERIFY(!shown->showMethods());
        QTRY_VERIFY(shown->working());
        QTRY_COMPARE(countOf("/order"), 1);
        // Returns straight away because an order is in progress. Without that guard this call
        // would send a second request and then wait on the stalled reply.
        run(shown->placeOrder("site"));
        QCOMPARE(countOf("/order"), 1);
    }

    void signedOutBuyOpensTheDialogAfterSignIn()
    {
        Shown shown(AccountSection::membershipName, false);
        run(shown->load());
        const int tab = 4;
        shown.session.setTab(tab);
        // The revision is kept so that the end of the test can tell whether signing in rebuilt or
        // moved the user's place. A tab check alone would miss a change within the same tab.
        const QUuid revision = shown.session.revision();
        const QJsonObject plan = shown->offers().last();
        // Signed out, buy() remembers the plan and asks for a sign-in instead of opening the
        // dialog.
        shown->buy(plan);
        QVERIFY(shown.session.signIn());
        QVERIFY(!shown->showMethods());
        // Setting the token stands for a finished sign-in. The dialog is checked without waiting,
        // so the remembered purchase must continue within this call.
        shown.session.setToken(TestService::instance()->signInDemo());
        QVERIFY(shown->showMethods());
        QCOMPARE(shown->selected(), plan);
        // The user stays on this screen.
        QCOMPARE(shown.session.tab(), tab);
        QCOMPARE(shown.session.revision(), revision);
    }

    // ---- Checking ------------------------------------------------------------

    void checkOutcomes_data()
    {
        QTest::addColumn<QString>("order");
        // Left empty where the second query is not expected; no reply is then set up for it.
        QTest::addColumn<QString>("xm");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("asksXm");
        QTest::addColumn<bool>("forgotten");
        // The order's own status is read first. If it is paid, the channel no longer matters and
        // the xm query is skipped.
        QTest::newRow("paid first") << R"({"status":"paid","channel":"xm"})" << "" << "支付完成，权益已到账" << false << true;
        QTest::newRow("pending") << R"({"status":"pending","channel":"site"})" << "" << "待支付" << false << false;
        // An unpaid order on the xm channel is asked about a second time, and the order_status of
        // that answer decides: the order still says pending, but the payment counts as done.
        QTest::newRow("xm paid") << R"({"status":"pending","channel":"xm"})" << R"({"order_status":"paid"})"
                                 << "支付完成，权益已到账" << true << true;
        QTest::newRow("xm pending") << R"({"status":"pending","channel":"xm"})" << R"({"order_status":"pending"})"
                                    << "待支付" << true << false;
        // A status without a text of its own is shown as sent, and a missing one gives an empty
        // message. Neither counts as paid, so the order stays pending.
        QTest::newRow("other status") << R"({"status":"refunded"})" << "" << "refunded" << false << false;
        QTest::newRow("no status") << R"({})" << "" << "" << false << false;
    }

    void checkOutcomes()
    {
        QFETCH(QString, order);
        QFETCH(QString, xm);
        QFETCH(QString, message);
        QFETCH(bool, asksXm);
        QFETCH(bool, forgotten);
        Defaults::standard().setValue(AccountSection::pendingKey, "PO1");
        Replies::serve("/orders/PO1", json(order));
        if (!xm.isEmpty())
            Replies::serve("/pay/xm/query", json(xm));
        Shown shown(AccountSection::walletName);
        run(shown->checkPayment("PO1"));
        QCOMPARE(shown->message(), message);
        // The number of xm queries is compared in every row, so an unneeded query fails the test
        // as much as a missing one.
        QCOMPARE(countOf("/pay/xm/query"), asksXm ? 1 : 0);
        if (asksXm) {
            QCOMPARE(firstRequestTo("/pay/xm/query").rawQuery, QByteArray("order_no=PO1"));
        }
        // Only a paid order is forgotten. In the other rows the number has to stay, or the user
        // could not check again.
        QCOMPARE(shown->pending(), forgotten ? QString() : QStringLiteral("PO1"));
        // The screen reloads after every answered check.
        QCOMPARE(countOf("/plans"), 1);
        QVERIFY(!shown->checking());
    }

    void failedCheckDoesNotReload_data()
    {
        QTest::addColumn<QString>("failing");
        QTest::newRow("order") << "/orders/PO1";
        QTest::newRow("xm query") << "/pay/xm/query";
    }

    void failedCheckDoesNotReload()
    {
        QFETCH(QString, failing);
        // The order answers first with an unpaid xm order, so the check gets as far as the xm
        // query. For the "order" row the failure set next takes the place of this reply.
        Replies::serve("/orders/PO1", json(R"({"status":"pending","channel":"xm"})"));
        Replies::fail(failing, 502, "支付查询失败");
        Shown shown(AccountSection::walletName);
        run(shown->checkPayment("PO1"));
        QCOMPARE(shown->message(), QStringLiteral("支付查询失败"));
        // A failed check brings no news about the order, so the plans are not fetched again and
        // the error text stays visible.
        QCOMPARE(countOf("/plans"), 0);
        QVERIFY(!shown->checking());
    }

    void checkingAnotherOrderKeepsThePending()
    {
        // A different order is pending than the one checked. PO1 turns out to be paid, but only a
        // matching number may be cleared, so PO2 stays.
        Defaults::standard().setValue(AccountSection::pendingKey, "PO2");
        Replies::serve("/orders/PO1", json(R"({"status":"paid"})"));
        Shown shown(AccountSection::ordersName);
        run(shown->checkPayment("PO1"));
        QCOMPARE(shown->message(), QStringLiteral("支付完成，权益已到账"));
        QCOMPARE(shown->pending(), QStringLiteral("PO2"));
        // This is the orders screen reloading after the check, which asks for the list and not for
        // the plans.
        QCOMPARE(countOf("/orders"), 1);
    }

    void orderNumberIsOnePathSegment_data()
    {
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("encoded");
        // Unencoded, the slashes would split the number into several path segments, and ".." would
        // step up from one of them.
        QTest::newRow("slash") << "A/../B" << "A%2F..%2FB";
        QTest::newRow("query") << "A?x=1" << "A%3Fx%3D1";
        QTest::newRow("fragment") << "A#b" << "A%23b";
        // A percent sign is encoded itself, so a number that already looks encoded arrives as the
        // text "A%2F" and not as "A/".
        QTest::newRow("percent") << "A%2F" << "A%252F";
        // Characters outside ASCII are encoded as their UTF-8 bytes, three for each of these two,
        // and the space becomes %20 rather than a plus sign.
        QTest::newRow("wide") << "订单 1" << "%E8%AE%A2%E5%8D%95%201";
    }

    void orderNumberIsOnePathSegment()
    {
        QFETCH(QString, number);
        QFETCH(QString, encoded);
        // The number is encoded once by pathSegment. Building the address must neither decode it
        // nor encode it again, which the fully encoded path below would reveal.
        const QUrl url = API::requestURL(QStringLiteral("/orders/") + API::pathSegment(number), {});
        QCOMPARE(url.path(QUrl::FullyEncoded), QStringLiteral("/api/orders/") + encoded);
        QVERIFY(!url.hasQuery());
        QVERIFY(!url.hasFragment());

        // The service sees exactly that number after "/orders/", and no query.
        Replies::serve(QStringLiteral("/orders/") + number, json(R"({"status":"paid"})"));
        Shown shown(AccountSection::walletName);
        run(shown->checkPayment(number));
        QCOMPARE(shown->message(), QStringLiteral("支付完成，权益已到账"));
        const auto requests = service().requests();
        // The first request is the order check itself; the requests of the reload come after it.
        QVERIFY(requests.first().rawQuery.isEmpty());
    }

    void checkGuards()
    {
        // Signed out, or without a number: nothing is asked, nothing shows.
        Shown out(AccountSection::walletName, false);
        // Two separate guards are tried: here there is a number but no session, and below a
        // session but no number.
        run(out->checkPayment("PO1"));
        Shown in(AccountSection::walletName);
        run(in->checkPayment(QString()));
        QVERIFY(apiPaths().isEmpty());
        QVERIFY(out->message().isEmpty() && in->message().isEmpty());

        // A second tap while a check runs does nothing.
        Defaults::standard().setValue(AccountSection::pendingKey, "PO1");
        // With the reply held back the check cannot end, so the second tap is certain to come
        // while the first is still running.
        Replies::stall("/orders/PO1");
        in->checkPendingOrder();
        QTRY_VERIFY(in->checking());
        in->checkPendingOrder();
        QTRY_COMPARE(countOf("/orders/PO1"), 1);
        // Gives a wrongly sent second request time to arrive. Without the pause, the count could
        // be read before it was recorded.
        QTest::qWait(50);
        QCOMPARE(countOf("/orders/PO1"), 1);
    }

    void oneCheckOnReturningActive()
    {
        Defaults::standard().setValue(AccountSection::pendingKey, "PO1");
        Replies::serve("/orders/PO1", json(R"({"status":"pending"})"));
        Shown shown(AccountSection::diamondsName);
        // The diamonds reload after the check writes its own message, so every
        // message shown is kept.
        QStringList shownMessages;
        connect(shown.screen.get(), &AccountSection::stateChanged, this,
                [&] { shownMessages.append(shown->message()); });
        // Leaving the app must not start a check. The short wait lets a request that should not be
        // there reach the service.
        ScenePhase::shared().setPhase(ScenePhase::Background);
        QTest::qWait(20);
        QCOMPARE(countOf("/orders/PO1"), 0);
        ScenePhase::shared().setPhase(ScenePhase::Active);
        // The message is looked up in the kept list because the diamonds screen may have replaced
        // it by now. The longer timeout leaves room for the check and the reload behind it.
        QTRY_VERIFY_WITH_TIMEOUT(shownMessages.contains(QStringLiteral("待支付")), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(!shown->checking(), 15000);
        // One return to the app gives one check, even though the phase change, the check and the
        // reload each touch the screen's state.
        QCOMPARE(countOf("/orders/PO1"), 1);

        // Nothing pending: returning asks nothing.
        Defaults::standard().setValue(AccountSection::pendingKey, QString());
        service().clearRequests();
        // The phase is still Active at this point. It has to leave that value first, so that
        // setting it again counts as a return.
        ScenePhase::shared().setPhase(ScenePhase::Inactive);
        ScenePhase::shared().setPhase(ScenePhase::Active);
        QTest::qWait(50);
        QVERIFY(apiPaths().isEmpty());
    }

    // ---- Orders --------------------------------------------------------------

    void orderRowLabel_data()
    {
        QTest::addColumn<QString>("order");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        // Each line joins its two parts with three spaces. Paid and pending have their own texts,
        // while another status such as "refunded" is shown as sent.
        QTest::newRow("paid") << R"({"plan_name":"月度会员","amount":1990,"status":"paid","created_at":"2026-12-01 10:00"})"
                              << "月度会员   ¥19.90" << "已支付   2026-12-01 10:00";
        QTest::newRow("pending") << R"({"plan_name":"600 金币","amount":600,"status":"pending","created_at":"t"})"
                                 << "600 金币   ¥6.00" << "待支付   t";
        QTest::newRow("other") << R"({"plan_name":"x","amount":1,"status":"refunded","created_at":"t"})" << "x   ¥0.01"
                               << "refunded   t";
        // Missing fields leave their place empty but the separators stay, and a missing amount
        // shows as ¥0.00. An amount sent as text is treated the same way in the next row.
        QTest::newRow("empty") << R"({})" << "   ¥0.00" << "   ";
        QTest::newRow("amount as text") << R"({"plan_name":"x","amount":"1990"})" << "x   ¥0.00" << "   ";
    }

    void orderRowLabel()
    {
        QFETCH(QString, order);
        QFETCH(QString, first);
        QFETCH(QString, second);
        QCOMPARE(AccountSection::orderRowLabel(json(order)), (QStringList{first, second}));
    }

    void recordsFilterByKind()
    {
        // One order of each kind, with a third kind that neither the membership centre nor the
        // wallet sells. The wallet may keep only the coin order, while the orders screen lists all
        // three.
        Replies::serve("/orders", json(R"({"items":[
            {"order_no":"1","plan_name":"月度会员","kind":"vip"},
            {"order_no":"2","plan_name":"600 金币","kind":"coin"},
            {"order_no":"3","plan_name":"礼包","kind":"gift"}]})"));
        Shown wallet(AccountSection::walletName);
        // The wallet asks for orders only on its records segment, so the segment is switched
        // before the load.
        wallet->toggleRecords();
        run(wallet->load());
        // The reply has no amounts, hence the ¥0.00 in the title.
        QCOMPARE(titlesOf(wallet->recordRows()), QStringList{"600 金币   ¥0.00"});
        QCOMPARE(wallet->recordRows().first().toMap().value("orderNo").toString(), QStringLiteral("2"));

        Shown orders(AccountSection::ordersName);
        run(orders->load());
        QCOMPARE(orders->orderRows().size(), 3);
    }

    void ordersFailOnAFreshScreen()
    {
        // A new screen has no earlier rows to fall back on, so the failure must leave an empty
        // list together with the service's text.
        Replies::fail("/orders", 500, "订单加载失败");
        Shown shown(AccountSection::ordersName);
        run(shown->load());
        QVERIFY(shown->orderRows().isEmpty());
        QCOMPARE(shown->message(), QStringLiteral("订单加载失败"));
        // My orders is asked for signed out too.
        Replies::serve("/orders", json(R"({"items":[]})"));
        Shown out(AccountSection::ordersName, false);
        run(out->load());
        // One request from the failed load and one from the signed-out screen. The orders screen
        // asks without a session, unlike the records segment of the membership centre.
        QCOMPARE(countOf("/orders"), 2);
    }

    void tenThousandOrders()
    {
        // A large reply must come through complete and in order, with no cap on the rows: the last
        // row has to be number 9999.
        QJsonArray items;
        for (int i = 0; i < 10000; ++i)
            items.append(QJsonObject{{"order_no", QString::number(i)}, {"plan_name", "600 金币"}, {"amount", 600},
                                     {"status", "paid"}, {"kind", "coin"}, {"created_at", "t"}});
        Replies::serve("/orders", QJsonObject{{"items", items}});
        Shown shown(AccountSection::ordersName);
        run(shown->load());
        QCOMPARE(shown->orderRows().size(), 10000);
        QCOMPARE(shown->orderRows().last().toMap().value("orderNo").toString(), QStringLiteral("9999"));
    }

    // ---- Diamonds ------------------------------------------------------------

    void formatRebateRate_data()
    {
        QTest::addColumn<qint64>("rate");
        QTest::addColumn<QString>("english");
        QTest::addColumn<QString>("german");
        // The rate is in hundredths of a percent: 125 is 1.25%. Trailing zeros are dropped, so 150
        // gives 1.5% and 300 gives 3% with no decimal separator.
        QTest::newRow("125") << qint64(125) << "1.25%" << "1,25%";
        QTest::newRow("300") << qint64(300) << "3%" << "3%";
        QTest::newRow("5") << qint64(5) << "0.05%" << "0,05%";
        QTest::newRow("150") << qint64(150) << "1.5%" << "1,5%";
        // The whole part of -5 hundredths is 0, which has no sign of its own. The minus has to be
        // taken from the rate, or the result would read 0.05%.
        QTest::newRow("-5") << qint64(-5) << "-0.05%" << "-0,05%";
        QTest::newRow("0") << qint64(0) << "0%" << "0%";
        // From a thousand percent on, the whole part is grouped the way the locale does it, with
        // comma and point swapped between English and German.
        QTest::newRow("grouped") << qint64(123456) << "1,234.56%" << "1.234,56%";
        // The smallest qint64 has no positive counterpart in that type, so simply negating it
        // would overflow. A double could not hold all its digits either, so the two parts must
        // come from integer arithmetic.
        QTest::newRow("smallest") << std::numeric_limits<qint64>::min() << "-92,233,720,368,547,758.08%"
                                  << "-92.233.720.368.547.758,08%";
    }

    void formatRebateRate()
    {
        QFETCH(qint64, rate);
        QFETCH(QString, english);
        QFETCH(QString, german);
        // The leading :: is needed because this slot has the same name as the free function and
        // would hide it.
        QCOMPARE(::formatRebateRate(rate, QLocale(QLocale::English, QLocale::UnitedStates)), english);
        QCOMPARE(::formatRebateRate(rate, QLocale(QLocale::German, QLocale::Germany)), german);
    }

    void diamondLogRow_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("amount");
        // Levels 1 to 4 are rebate generations and show their rate; levels outside that range get
        // the general title. A gain has a plus sign, zero has none, and a loss keeps its own
        // minus.
        QTest::newRow("level 2") << R"({"level":2,"rate":150,"amount":12})" << "第 2 代返利 · 1.5%" << "+12 钻石";
        QTest::newRow("level 0") << R"({"level":0,"rate":150,"amount":0})" << "钻石变动" << "0 钻石";
        QTest::newRow("level 5") << R"({"level":5,"amount":-3})" << "钻石变动" << "-3 钻石";
        QTest::newRow("level 4") << R"({"level":4,"rate":5,"amount":1})" << "第 4 代返利 · 0.05%" << "+1 钻石";
        // A level or an amount sent as text is not converted: both read as 0, so the entry becomes
        // a general change of 0 diamonds.
        QTest::newRow("text amount") << R"({"level":"1","amount":"9"})" << "钻石变动" << "0 钻石";
    }

    void diamondLogRow()
    {
        QFETCH(QString, entry);
        QFETCH(QString, title);
        QFETCH(QString, amount);
        // The title takes no locale and uses the default one. Without this, the decimal sign in
        // "1.5%" would depend on the machine the test runs on.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        QCOMPARE(AccountSection::diamondLogTitle(json(entry)), title);
        QCOMPARE(AccountSection::diamondLogAmount(json(entry)), amount);
    }

    void diamondPresenceRules_data()
    {
        QTest::addColumn<QString>("diamonds");   // "" fails the request
        QTest::addColumn<QString>("agent");
        QTest::addColumn<bool>("balance");
        QTest::addColumn<bool>("agentShown");
        QTest::addColumn<bool>("rebates");
        QTest::addColumn<bool>("log");
        QTest::addColumn<QString>("message");
        // A complete policy with four rates. The amounts fit together: 1990 paid and 98010
        // remaining make up the threshold of 100000.
        const QString policy = R"({"qualified":false,"paid_amount":1990,"remaining_amount":98010,
                                   "agent_policy":{"threshold_amount":100000,"rates":[500,300,150,5],"enabled":true}})";
        // A balance of 0 is still shown: what matters is that a number is there, not its size.
        QTest::newRow("all there") << R"({"balance":0,"logs":[]})" << policy << true << true << true << true << "";
        // A balance sent as text hides the balance, and a missing "logs" hides the log. In the
        // next row "logs" is there but null, and the log shows with no entries.
        QTest::newRow("text balance, no logs") << R"({"balance":"12"})" << policy << false << true << true << false << "";
        QTest::newRow("logs not a list") << R"({"balance":3,"logs":null})" << policy << true << true << true << true << "";
        // The rebates need exactly four rates, all of them numbers. Three, five or one sent as
        // text hides the whole rebate section, while the agent section needs just the policy
        // object and still shows.
        QTest::newRow("three rates") << R"({})" << R"({"agent_policy":{"rates":[1,2,3],"enabled":true}})" << false << true
                                     << false << false << "";
        QTest::newRow("five rates") << R"({})" << R"({"agent_policy":{"rates":[1,2,3,4,5]}})" << false << true << false
                                    << false << "";
        QTest::newRow("a rate as text") << R"({})" << R"({"agent_policy":{"rates":[1,2,"3",4]}})" << false << true
                                        << false << false << "";
        QTest::newRow("empty policy") << R"({})" << R"({"agent_policy":{}})" << false << true << false << false << "";
        // A policy of the wrong type hides the section silently, while a reply without any policy
        // counts as a failed load and gives the message in the next row.
        QTest::newRow("policy not an object") << R"({})" << R"({"agent_policy":[1]})" << false << false << false << false
                                              << "";
        QTest::newRow("no policy") << R"({})" << R"({"qualified":true})" << false << false << false << false
                                   << "资格信息加载失败";
        // The two requests fail independently. Their messages are joined by a line break, with the
        // one for the balance first.
        QTest::newRow("both fail") << "" << "" << false << false << false << false << "余额与流水加载失败\n资格信息加载失败";
    }

    void diamondPresenceRules()
    {
        QFETCH(QString, diamonds);
        QFETCH(QString, agent);
        QFETCH(bool, balance);
        QFETCH(bool, agentShown);
        QFETCH(bool, rebates);
        QFETCH(bool, log);
        QFETCH(QString, message);
        Shown shown(AccountSection::diamondsName);
        // What showed before goes when a request fails.
        run(shown->load());
        // Both sections must be visible before the second load, otherwise a hidden section
        // afterwards would prove nothing.
        QVERIFY(shown->showsBalance() && shown->showsAgent());
        // Empty text in a row stands for a failed request. The service's "x" must not appear in
        // the message, because this screen uses texts of its own.
        if (diamonds.isEmpty())
            Replies::fail("/diamonds", 500, "x");
        else
            Replies::serve("/diamonds", json(diamonds));
        if (agent.isEmpty())
            Replies::fail("/agent", 500, "x");
        else
            Replies::serve("/agent", json(agent));
        run(shown->load());
        QCOMPARE(shown->showsBalance(), balance);
        QCOMPARE(shown->showsAgent(), agentShown);
        QCOMPARE(shown->showsRebates(), rebates);
        QCOMPARE(shown->showsLog(), log);
        QCOMPARE(shown->message(), message);
        // The rows that show the log have no entries in their replies, so nothing from the first
        // load may be left in it.
        if (log)
            QCOMPARE(shown->log()->count(), 0);
    }

    void agentSections_data()
    {
        QTest::addColumn<bool>("qualified");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QString>("agentTitle");
        QTest::addColumn<QStringList>("labels");
        QTest::addColumn<QString>("rebateTitle");
        // The row for the distance to the threshold belongs to an agent who is not qualified yet.
        // Once qualified it goes, and the other two stay.
        QTest::newRow("progress") << false << true << "代理资格进度" << QStringList{"累计实付", "资格门槛", "距离达标"}
                                  << "四代钻石返利";
        // A paused policy still lists its rates; just the title says that the rebates are paused.
        QTest::newRow("qualified, paused") << true << false << "已获得代理资格" << QStringList{"累计实付", "资格门槛"}
                                           << "四代钻石返利（已暂停）";
    }

    void agentSections()
    {
        QFETCH(bool, qualified);
        QFETCH(bool, enabled);
        QFETCH(QString, agentTitle);
        QFETCH(QStringList, labels);
        QFETCH(QString, rebateTitle);
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        // The rates are deliberately not in order of size. The rows have to follow their position
        // in the list, so 5 stays with the third generation and shows as 0.05%.
        Replies::serve("/agent", QJsonObject{{"qualified", qualified}, {"paid_amount", 1990}, {"remaining_amount", 98010},
                                             {"agent_policy", QJsonObject{{"threshold_amount", 100000},
                                                                          {"rates", QJsonArray{125, 300, 5, 150}},
                                                                          {"enabled", enabled}}}});
        Replies::serve("/diamonds", json(R"({"balance":37,"logs":[{"level":1,"rate":125,"amount":25,"time":"t1"}]})"));
        Shown shown(AccountSection::diamondsName);
        run(shown->load());
        QCOMPARE(shown->balanceText(), QStringLiteral("可用钻石 37"));
        QCOMPARE(shown->agentTitle(), agentTitle);
        QStringList shownLabels, values;
        for (const QVariant &row : shown->agentRows()) {
            shownLabels.append(row.toMap().value("label").toString());
            values.append(row.toMap().value("value").toString());
        }
        QCOMPARE(shownLabels, labels);
        // Only the first two values are compared, since the third row is there only while the
        // agent is not qualified. Amounts are not grouped, even with the English locale set above:
        // 100000 gives ¥1000.00.
        QCOMPARE(values.mid(0, 2), (QStringList{"¥19.90", "¥1000.00"}));
        QCOMPARE(shown->rebateTitle(), rebateTitle);
        QStringList rates;
        for (const QVariant &row : shown->rebateRows())
            rates.append(row.toMap().value("label").toString() + "=" + row.toMap().value("value").toString());
        // Label and value are compared as one text, so a rate shown next to the wrong generation
        // fails.
        QCOMPARE(rates, (QStringList{"第 1 代=1.25%", "第 2 代=3%", "第 3 代=0.05%", "第 4 代=1.5%"}));
        QCOMPARE(rowColumn(shown->log(), "title"), QStringList{"第 1 代返利 · 1.25%"});
        QCOMPARE(rowColumn(shown->log(), "amount"), QStringList{"+25 钻石"});
        QCOMPARE(rowColumn(shown->log(), "time"), QStringList{"t1"});
        QVERIFY(shown->message().isEmpty());
    }
};

// The test class is declared in this source file, so the moc output for its slots has to be
// included after it.
QTEST_MAIN(TestAccountSection)
#include "tst_account_section.moc"
