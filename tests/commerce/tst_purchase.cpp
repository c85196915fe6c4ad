// Buying end to end: the commerce screen places an order, the cashier address
// it opens is paid through the cashier page's own form, and the app, active
// again, reports the payment and shows what was granted. Also the service's
// answers to malformed orders.
#include "API.h"
#include "AccountSection.h"
#include "Defaults.h"
#include "Json.h"
#include "Navigation.h"
#include "Platform.h"
#include "RowColumn.h"
#include "Session.h"
#include "TestService.h"

#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QtTest>

namespace {
LocalService &service()
{
    return TestService::instance()->service();
}

// A status of 0 means no HTTP answer came back at all, so comparing with 200 or 404 also catches a
// connection that failed.
struct Page {
    int status = 0;
    QString body;
};

// A plain browser visit: GET, or POST of an empty form.
Page visit(const QUrl &url, bool post = false)
{
    QNetworkRequest request(url);
    // The POST has no body, so this header alone marks it as a form; the GET carries it too,
    // without effect on the path taken here.
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
    QNetworkReply *reply = post ? API::network()->post(request, QByteArray()) : API::network()->get(request);
    // Waits for the reply's end; the limit is a hang guard, not a speed check.
    QTest::qWaitFor([reply] { return reply->isFinished(); }, 60000);
    // Status and body are copied into the page before the reply is handed to deleteLater; readAll
    // empties the reply, so the body is read just once.
    Page page{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), QString::fromUtf8(reply->readAll())};
    reply->deleteLater();
    return page;
}

// Pays through the page's own form: its action, resolved against the page.
bool payThroughTheForm(const QUrl &cashier)
{
    const Page page = visit(cashier);
    // An unknown order ends here, before any payment is posted.
    if (page.status != 200)
        return false;
    // The match is literal: method before action, double quotes, single spaces. Markup that
    // differs in any of these counts as a page without a form, and every payment in these tests
    // then returns false.
    static const QRegularExpression form(QStringLiteral("<form method=\"post\" action=\"([^\"]+)\">"));
    const QRegularExpressionMatch match = form.match(page.body);
    // A page that loads but has no form is also "not paid"; the coin test uses this to show that a
    // settled order can't be paid from its page.
    if (!match.hasMatch())
        return false;
    // Resolving lets the action be relative or absolute: on /cashier/A both "/cashier/A/pay" and
    // "A/pay" lead to /cashier/A/pay. Only a 200 to the POST counts as paid.
    return visit(cashier.resolved(QUrl(match.captured(1))), true).status == 200;
}

// A row without the key adds an empty string, so the list keeps one entry for each row, in row
// order.
QStringList titles(const QVariantList &rows, const char *key)
{
    QStringList list;
    for (const QVariant &row : rows)
        list.append(row.toMap().value(QString::fromLatin1(key)).toString());
    return list;
}
}

// Each purchase test follows the same path: a signed-in session feeds an AccountSection, choosing
// a method places the order, and the address handed to UrlOpener lands in m_opened, from which the
// test pays. The screen then learns of the payment by asking the service, either when the app
// becomes active again or through checkPendingOrder.
class TestPurchase : public QObject {
    Q_OBJECT

    QList<QUrl> m_opened;

    // Finds the method by its shown name so that callers don't depend on its position; the result
    // is -1 when the name isn't offered.
    int methodIndex(AccountSection &screen, const QString &name)
    {
        return int(rowColumn(screen.methods(), "name").indexOf(name));
    }

private slots:
    void initTestCase()
    {
        // The other tests use the instance without checking it. A failure here makes Qt Test skip
        // them.
        QVERIFY(TestService::instance());
        // The handler stays installed for the whole run and captures this object, which outlives
        // every test; init empties the list it fills.
        UrlOpener::setHandler([this](const QUrl &url) {
            m_opened.append(url);
            return true;
        });
    }

    void init()
    {
        TestService::instance()->reset();
        service().resetWatching();
        // A pending order is kept in Defaults, not just in the screen, so one left by an earlier
        // test would otherwise reach the next test's screen.
        Defaults::standard().remove(AccountSection::pendingKey);
        m_opened.clear();
        // The phase is shared by the process, and a test that stops between leaving and returning
        // would leave it Inactive.
        ScenePhase::shared().setPhase(ScenePhase::Active);
    }

    void buyCoinsThroughTheCashierPage()
    {
        Session session;
        session.setToken(TestService::instance()->signInDemo());
        Navigation nav;
        AccountSection wallet(&session, AccountSection::walletName);
        wallet.setNavigation(&nav);
        wallet.appear();
        // appear() returns before the account has loaded, so the checks below wait for the user
        // line first.
        QTRY_VERIFY(wallet.showsUserLine());
        QCOMPARE(wallet.userLine(), QStringLiteral("金币余额 %1").arg(LocalService::demoCoins));
        // The test has selected nothing: plan 11, at ¥6.00, is the screen's own first choice, and
        // the button's price must agree with it.
        QCOMPARE(wallet.chosenID(), 11);
        QCOMPARE(wallet.buyButtonLabel(), QStringLiteral("立即充值 ¥6.00"));

        // This only brings up the choice of method. The order's cashier address is opened after
        // chooseMethod.
        wallet.buyChosen();
        QVERIFY(wallet.showMethods());
        QCOMPARE(wallet.methodsTitle(), QStringLiteral("选择支付方式  ¥6.00"));
        QCOMPARE(rowColumn(wallet.methods(), "name"), (QStringList{"站点收银台", "XM 钱包"}));
        wallet.chooseMethod(methodIndex(wallet, "站点收银台"));
        // The address arrives asynchronously, and the screen may still be working when it does, so
        // both are waited for in turn.
        QTRY_COMPARE(m_opened.size(), 1);
        QTRY_VERIFY(!wallet.working());
        QVERIFY(wallet.showsCheckButton());

        // The user pays in the browser and comes back.
        ScenePhase::shared().setPhase(ScenePhase::Inactive);
        // Payment happens while the app is Inactive, so the screen can't have noticed it before
        // the return.
        QVERIFY(payThroughTheForm(m_opened.first()));
        // The change from Inactive to Active is what starts the check; this test never calls
        // checkPendingOrder itself.
        ScenePhase::shared().setPhase(ScenePhase::Active);
        QTRY_COMPARE(wallet.message(), QStringLiteral("支付完成，权益已到账"));
        QTRY_VERIFY(!wallet.checking());
        QCOMPARE(wallet.userLine(), QStringLiteral("金币余额 %1").arg(LocalService::demoCoins + 600));
        // The screen's figure and the service's own record are compared separately, so a grant
        // shown but not stored, or the reverse, fails the test.
        QCOMPARE(service().coins(LocalService::demoUsername), LocalService::demoCoins + 600);
        QVERIFY(wallet.pending().isEmpty());
        QVERIFY(!wallet.showsCheckButton());
        wallet.disappear();

        // The order is among my orders, paid.
        AccountSection orders(&session, AccountSection::ordersName);
        orders.appear();
        // The service was reset before this test, so the one purchase above is the only order.
        QTRY_COMPARE(orders.orderRows().size(), 1);
        QCOMPARE(titles(orders.orderRows(), "title"), QStringList{"600 金币   ¥6.00"});
        QVERIFY(titles(orders.orderRows(), "subtitle").first().startsWith(QStringLiteral("已支付   ")));
        orders.disappear();

        // The pay action posted again, as a second press of the page's button
        // would: the page says the order is paid and the balance stays.
        const Page again = visit(QUrl(m_opened.first().toString() + QStringLiteral("/pay")), true);
        QCOMPARE(again.status, 409);
        QVERIFY(again.body.contains(QStringLiteral("订单已支付")));
        QVERIFY(!again.body.contains(QStringLiteral("支付成功")));
        QCOMPARE(service().coins(LocalService::demoUsername), LocalService::demoCoins + 600);
        // Nor does the paid order's page offer to pay again.
        QVERIFY(!payThroughTheForm(m_opened.first()));
        QCOMPARE(service().coins(LocalService::demoUsername), LocalService::demoCoins + 600);
    }

    // Here the phase stays Active throughout, so each look at the order comes from an explicit
    // checkPendingOrder call, once before the payment and once after it.
    void buyMembershipThroughTheXmChannel()
    {
        Session session;
        session.setToken(TestService::instance()->signInDemo());
        AccountSection centre(&session, AccountSection::membershipName);
        centre.appear();
        QTRY_VERIFY(centre.showsUserLine());
        QCOMPARE(centre.userLine(), QStringLiteral("普通会员"));
        centre.buyChosen();
        centre.chooseMethod(methodIndex(centre, "XM 钱包"));
        QTRY_COMPARE(m_opened.size(), 1);
        QTRY_VERIFY(!centre.working());

        // Unpaid: the xm query says pending and the order stays pending.
        centre.checkPendingOrder();
        QTRY_COMPARE(centre.message(), QStringLiteral("待支付"));
        QTRY_VERIFY(!centre.checking());
        // The order must survive an unpaid answer, since the second check below asks about the
        // same one.
        QVERIFY(!centre.pending().isEmpty());

        QVERIFY(payThroughTheForm(m_opened.first()));
        centre.checkPendingOrder();
        QTRY_COMPARE(centre.message(), QStringLiteral("支付完成，权益已到账"));
        QTRY_VERIFY(!centre.checking());
        // The end of the membership as the orders' times read: local, to the minute.
        const QString line = centre.userLine();
        QVERIFY2(line.startsWith(QStringLiteral("会员至 ")), qPrintable(line));
        // The prefix "会员至 " is four characters long with its space, so "会员至 2031-05-06 07:08"
        // leaves "2031-05-06 07:08". It parses as local time, which is why it can be compared with
        // currentDateTime().
        const QDateTime end = QDateTime::fromString(line.mid(4), QStringLiteral("yyyy-MM-dd HH:mm"));
        QVERIFY2(end.isValid(), qPrintable(line));
        QVERIFY(end > QDateTime::currentDateTime());
        centre.disappear();
    }

    // A number that names no order gets 404 from both the page and its pay action, so a POST can't
    // create or settle anything by guesswork.
    void cashierPageAnswers()
    {
        const QUrl base = TestService::instance()->baseURL();
        QCOMPARE(visit(base.resolved(QUrl("/cashier/PO-NONE"))).status, 404);
        QCOMPARE(visit(base.resolved(QUrl("/cashier/PO-NONE/pay")), true).status, 404);
        // The page answers in HTML, never as JSON of the API.
        const Page page = visit(base.resolved(QUrl("/cashier/PO-NONE")));
        QVERIFY(page.body.contains(QStringLiteral("订单不存在")));
    }

    void malformedOrders_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("detail");
        QTest::newRow("plan id as text") << QByteArray(R"({"kind":"coin","plan_id":"11","payment_method":""})") << "请求格式不正确";
        // A negative number is still a whole number, so it passes the format check and fails at
        // the plan lookup instead.
        QTest::newRow("negative plan id") << QByteArray(R"({"kind":"coin","plan_id":-11,"payment_method":""})") << "套餐不存在";
        // One more than 9223372036854775807, the largest signed 64-bit value; it must be refused,
        // not wrapped or rounded to some other id.
        QTest::newRow("2^63") << QByteArray(R"({"kind":"coin","plan_id":9223372036854775808,"payment_method":""})") << "请求格式不正确";
        QTest::newRow("fraction") << QByteArray(R"({"kind":"coin","plan_id":11.5})") << "请求格式不正确";
        QTest::newRow("other kind") << QByteArray(R"({"kind":"gift","plan_id":11})") << "套餐不存在";
        // Plan 11 exists, as the "coin" rows show, but kind and id have to match together.
        QTest::newRow("kind of another plan") << QByteArray(R"({"kind":"vip","plan_id":11})") << "套餐不存在";
        QTest::newRow("unknown method") << QByteArray(R"({"kind":"coin","plan_id":11,"payment_method":"card"})") << "支付方式不可用";
        // Plan and method are both known here; it is the plan's price that this method doesn't
        // take.
        QTest::newRow("price outside the method") << QByteArray(R"({"kind":"vip","plan_id":3,"payment_method":"xm"})") << "当前金额暂无通道";
        QTest::newRow("method as number") << QByteArray(R"({"kind":"coin","plan_id":11,"payment_method":1})") << "请求格式不正确";
        QTest::newRow("not json") << QByteArray("plan_id=11") << "请求格式不正确";
    }

    // The bodies are posted directly, past AccountSection, because the point is what the service
    // answers to requests the screen wouldn't form.
    void malformedOrders()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, detail);
        QNetworkRequest request(API::requestURL("/order", {}));
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        // The account is valid, so any refusal is about the body and not about a missing sign-in.
        request.setRawHeader("Authorization", "Bearer " + TestService::instance()->signInDemo().toUtf8());
        QNetworkReply *reply = API::network()->post(request, body);
        QTRY_VERIFY_WITH_TIMEOUT(reply->isFinished(), 10000);
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // Bad format and unknown plan may differ in status, so both codes pass and the detail text
        // tells the cases apart.
        QVERIFY2(status == 400 || status == 404, qPrintable(QString::number(status)));
        QCOMPARE(jsonString("detail", QJsonDocument::fromJson(reply->readAll()).object()), detail);
        reply->deleteLater();
        // A refused order must leave the balance as it was after the reset.
        QCOMPARE(service().coins(LocalService::demoUsername), LocalService::demoCoins);
    }

    void ordersNeedAnAccount()
    {
        Session session;
        session.setToken(QString());
        AccountSection orders(&session, AccountSection::ordersName);
        // Runs the load to its end, so the message can be read at once without waiting.
        TaskRunner::run(orders.load());
        QCOMPARE(orders.message(), QStringLiteral("请先登录"));
        QVERIFY(orders.orderRows().isEmpty());
    }
};

QTEST_MAIN(TestPurchase)
#include "tst_purchase.moc"
