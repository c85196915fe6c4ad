// What the local service keeps in its data folder: a restart of the service
// loses nothing a user changed, the cashier grants an order once, and the
// invite rewards it reports are credited.
#include "API.h"
#include "SessionKey.h"
#include "TestService.h"

#include <QJsonArray>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

namespace {
LocalService &service()
{
    return TestService::instance()->service();
}

QJsonObject call(const QString &path, const QString &method = "GET", std::optional<QJsonObject> body = std::nullopt)
{
    return TaskRunner::run(API::request(path, {}, method, std::move(body)));
}

QJsonObject me()
{
    return call("/auth/me").value("user").toObject();
}

// Where the account's membership ends, or now when it has none. The service
// gives it to the minute, in local time, as it gives the orders' times.
QDateTime membershipEnd(const QJsonObject &user)
{
    if (!user.value("vip").toBool())
        return QDateTime::currentDateTime();
    const QDateTime end = QDateTime::fromString(user.value("vip_expire_at").toString(), QStringLiteral("yyyy-MM-dd HH:mm"));
    return end.isValid() ? end : QDateTime();
}

struct Page {
    int status = 0;
    QByteArray body;
    QString text() const { return QString::fromUtf8(body); }
};

// Requests sent together, each answer read once all are sent: a status of 0
// when one never came.
QList<Page> atOnce(const QList<QNetworkRequest> &requests, const QByteArray &method = "POST",
                   const QByteArray &body = {})
{
    QList<QNetworkReply *> replies;
    for (const QNetworkRequest &request : requests)
        replies.append(API::network()->sendCustomRequest(request, method, body));
    QList<Page> pages;
    for (QNetworkReply *reply : replies) {
        if (QTest::qWaitFor([reply] { return reply->isFinished(); }, int(TaskRunner::hangGuard.count())))
            pages.append({reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll()});
        else
            pages.append(Page());
        reply->deleteLater();
    }
    return pages;
}

// Browser posts of the cashier's pay form.
QList<Page> payAtOnce(const QList<QUrl> &urls)
{
    QList<QNetworkRequest> requests;
    for (const QUrl &url : urls) {
        QNetworkRequest request(url);
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
        requests.append(request);
    }
    return atOnce(requests);
}

// One API request with a token of its own, outside the app's session.
Page exchange(const QUrl &url, const QString &token, const QByteArray &method = "GET", const QByteArray &body = {})
{
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    if (!token.isEmpty())
        request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    return atOnce({request}, method, body).value(0);
}

QJsonObject json(const Page &page)
{
    return QJsonDocument::fromJson(page.body).object();
}

// The demo account's order of a plan: its cashier address.
QUrl order(const QString &kind, int plan)
{
    const QJsonObject placed = call("/order", "POST", QJsonObject{{"kind", kind}, {"plan_id", plan}});
    return TestService::instance()->baseURL().resolved(QUrl(placed.value("pay_url").toString() + "/pay"));
}

QString token(const QString &path, const QJsonObject &body)
{
    return call(path, "POST", body).value("token").toString();
}
}

class TestServiceStore : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(TestService::instance());
    }

    void init()
    {
        TestService::instance()->reset();
        service().resetWatching();
        SessionKey::save(TestService::instance()->signInDemo());
    }

    void restartKeepsWhatUsersChanged()
    {
        // A new account signs in and spends, watches, likes, orders and asks support.
        SessionKey::save(token("/auth/register", {{"username", "keeper"}, {"password", "pw"}}));
        service().setCoins("keeper", 200);
        // Film 2's fifth episode is locked at 30 coins.
        QCOMPARE(call("/play", "POST", QJsonObject{{"video_id", 2}, {"ep", 5}, {"allow_charge", true}}).value("charged").toInt(),
                 30);
        call("/progress", "POST", QJsonObject{{"video_id", 2}, {"ep", 5}, {"position", 42}});
        call("/video/3/like", "PUT", QJsonObject{{"liked", true}});
        call("/favorite", "POST", QJsonObject{{"video_id", 4}});
        call("/account/profile", "PATCH", QJsonObject{{"nickname", "留下来"}});
        const QString number = call("/order", "POST", QJsonObject{{"kind", "coin"}, {"plan_id", 11}}).value("order_no").toString();
        call("/chat/send", "POST", QJsonObject{{"visitor", "v-keep"}, {"content", "金币没到账"}});
        const QString signedIn = SessionKey::load();

        QVERIFY(TestService::instance()->restartService());

        // The token still works and everything is where it was.
        QCOMPARE(SessionKey::load(), signedIn);
        const QJsonObject user = me();
        QCOMPARE(user.value("username").toString(), QStringLiteral("keeper"));
        QCOMPARE(user.value("nickname").toString(), QStringLiteral("留下来"));
        QCOMPARE(user.value("coins").toInt(), 170);
        QCOMPARE(service().coins("keeper"), 170);
        const QJsonObject film = call("/video/2").value("video").toObject();
        QCOMPARE(film.value("ep").toInt(), 5);
        QCOMPARE(film.value("position").toInt(), 42);
        bool unlocked = false;
        for (const QJsonValue &episode : film.value("eps").toArray())
            unlocked = unlocked || (episode["ep"].toInt() == 5 && episode["unlocked"].toBool());
        QVERIFY(unlocked);
        QCOMPARE(call("/purchases").value("items").toArray().at(0).toObject().value("id").toInt(), 2);
        QCOMPARE(call("/history").value("items").toArray().at(0).toObject().value("id").toInt(), 2);
        QVERIFY(call("/video/3/like").value("liked").toBool());
        QVERIFY(call("/video/4/like").value("favorite").toBool());
        QCOMPARE(call("/orders").value("items").toArray().at(0).toObject().value("order_no").toString(), number);
        const QJsonArray chat = call("/chat/poll", "POST", QJsonObject{{"visitor", "v-keep"}, {"after", 0}})
                                    .value("messages").toArray();
        QCOMPARE(chat.size(), 2);
        QCOMPARE(chat.at(0).toObject().value("content").toString(), QStringLiteral("金币没到账"));
        QCOMPARE(chat.at(1).toObject().value("sender").toString(), QStringLiteral("support"));
        // The password too.
        QVERIFY(!token("/auth/login", {{"username", "keeper"}, {"password", "pw"}}).isEmpty());
    }

    void signOutSurvivesARestart()
    {
        const QString signedIn = SessionKey::load();
        const QUrl url = API::requestURL("/auth/me", {});
        QCOMPARE(exchange(url, signedIn).status, 200);
        call("/auth/logout", "POST", QJsonObject());
        QVERIFY(TestService::instance()->restartService());
        QCOMPARE(exchange(url, signedIn).status, 401);
    }

    void aPayGrantsOnce_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("plan");
        QTest::addColumn<int>("coins");
        QTest::addColumn<int>("days");
        QTest::newRow("coins") << "coin" << 11 << 600 << 0;
        QTest::newRow("membership") << "vip" << 1 << 0 << 30;
    }

    void aPayGrantsOnce()
    {
        QFETCH(QString, kind);
        QFETCH(int, plan);
        QFETCH(int, coins);
        QFETCH(int, days);
        const QJsonObject before = me();

        // Two pays of one order at the same moment: one grants, the other says it is paid.
        const QUrl pay = order(kind, plan);
        const QList<Page> pages = payAtOnce({pay, pay});
        QCOMPARE(pages.size(), 2);
        const Page &granted = pages[0].status == 200 ? pages[0] : pages[1];
        const Page &refused = pages[0].status == 200 ? pages[1] : pages[0];
        QCOMPARE(granted.status, 200);
        QVERIFY(granted.text().contains(QStringLiteral("支付成功")));
        QCOMPARE(refused.status, 409);
        QVERIFY(refused.text().contains(QStringLiteral("订单已支付")));
        QVERIFY(!refused.text().contains(QStringLiteral("支付成功")));

        // A later pay of the paid order grants nothing either.
        const Page again = payAtOnce({pay}).value(0);
        QCOMPARE(again.status, 409);
        QVERIFY(again.text().contains(QStringLiteral("订单已支付")));

        const QJsonObject after = me();
        QCOMPARE(after.value("coins").toInt(), before.value("coins").toInt() + coins);
        QVERIFY(qAbs(membershipEnd(after).secsTo(membershipEnd(before).addDays(days))) < 65);
    }

    void twoServicesOnOneFolderGrantOnce()
    {
        // A second service on the same data, as a second copy of the program would be.
        LocalService second(QStringLiteral(POMELARO_CERT_DIR), TestService::instance()->dataFolder());
        QVERIFY(second.start(0, 0));
        const QUrl pay = order("coin", 12);
        const QUrl elsewhere = second.baseURL().resolved(QUrl(pay.path()));
        const QList<Page> pages = payAtOnce({pay, elsewhere});
        QCOMPARE(pages.size(), 2);
        QCOMPARE(QSet<int>({pages[0].status, pages[1].status}), QSet<int>({200, 409}));
        QCOMPARE(service().coins(LocalService::demoUsername), LocalService::demoCoins + 1300);
        QCOMPARE(second.coins(LocalService::demoUsername), LocalService::demoCoins + 1300);
    }

    // The inviter's code given at registration, as issued or as a user may
    // type it, or bound later: the inviter is credited and lists the invitee,
    // and the invitee is bound for good.
    void inviteRewardsAreCredited_data()
    {
        QTest::addColumn<QString>("invitee");
        QTest::addColumn<bool>("atRegistration");
        QTest::addColumn<bool>("typedLoosely"); // lower case with spaces around
        QTest::newRow("code given at registration") << "invited-early" << true << false;
        QTest::newRow("code typed loosely at registration") << "invited-typed" << true << true;
        QTest::newRow("code bound later") << "invited-late" << false << true;
    }

    void inviteRewardsAreCredited()
    {
        QFETCH(QString, invitee);
        QFETCH(bool, atRegistration);
        QFETCH(bool, typedLoosely);
        const QJsonObject inviter = me();
        const QString code = inviter.value("invite_code").toString();
        QVERIFY(!code.isEmpty());
        const QString typed = typedLoosely ? QStringLiteral("  ") + code.toLower() + QStringLiteral(" ") : code;
        const QJsonObject recordsBefore = call("/invite/records");
        const qint64 invitedBefore = call("/invite").value("direct_count").toInteger();

        const QString inviterToken = SessionKey::load();
        QJsonObject registration{{"username", invitee}, {"password", "pw"}};
        if (atRegistration)
            registration.insert("invite_code", typed);
        SessionKey::save(token("/auth/register", registration));
        if (!atRegistration)
            call("/invite/bind", "POST", QJsonObject{{"code", typed}});
        // Bound once: asking again is refused and rewards nothing more.
        QCOMPARE(TaskRunner::describe(TaskRunner::failureOf(
                     API::request("/invite/bind", {}, "POST", QJsonObject{{"code", code}}))).message,
                 QStringLiteral("已绑定邀请人"));
        SessionKey::save(inviterToken);

        // What the records report is what the inviter got.
        const QJsonObject records = call("/invite/records");
        QCOMPARE(records.value("total_coins").toInt(), recordsBefore.value("total_coins").toInt() + 100);
        QCOMPARE(records.value("total_vip_days").toInt(), recordsBefore.value("total_vip_days").toInt() + 3);
        QVERIFY(records.value("items").toArray().at(0).toObject().value("note").toString().contains(invitee));
        const QJsonObject after = me();
        QCOMPARE(after.value("coins").toInt(), inviter.value("coins").toInt() + 100);
        QVERIFY(after.value("vip").toBool());
        QVERIFY(qAbs(membershipEnd(after).secsTo(membershipEnd(inviter).addDays(3))) < 65);
        const QJsonObject invitation = call("/invite");
        QCOMPARE(invitation.value("direct_count").toInteger(), invitedBefore + 1);
        QVERIFY(invitation.value("agents").toArray().contains(QJsonObject{{"name", invitee}, {"time", "已注册"}}));
    }

    // A code no account has binds nothing at registration: the new account
    // can still bind its real inviter later, who is then credited.
    void unknownCodeAtRegistrationLeavesBindingOpen()
    {
        const QJsonObject inviter = me();
        const QString code = inviter.value("invite_code").toString();
        const QString inviterToken = SessionKey::load();
        const QJsonObject recordsBefore = call("/invite/records");

        SessionKey::save(token("/auth/register", QJsonObject{{"username", "invited-unknown"},
                                                             {"password", "pw"},
                                                             {"invite_code", code + QStringLiteral("X")}}));
        SessionKey::save(inviterToken);
        QCOMPARE(call("/invite/records").value("total_coins").toInt(), recordsBefore.value("total_coins").toInt());
        QCOMPARE(me().value("coins").toInt(), inviter.value("coins").toInt());

        SessionKey::save(token("/auth/login", QJsonObject{{"username", "invited-unknown"}, {"password", "pw"}}));
        QCOMPARE(call("/invite/bind", "POST", QJsonObject{{"code", code}}).value("msg").toString(),
                 QStringLiteral("绑定成功"));
        SessionKey::save(inviterToken);
        QCOMPARE(call("/invite/records").value("total_coins").toInt(), recordsBefore.value("total_coins").toInt() + 100);
        QCOMPARE(me().value("coins").toInt(), inviter.value("coins").toInt() + 100);
    }

    void theProgramKeepsItsDataAcrossStarts()
    {
        // The service's program, stopped and started again on one --data folder.
        QTemporaryDir data;
        QVERIFY(data.isValid());
        // Its API address, once it says it listens.
        const auto start = [&data](QProcess &process) {
            process.start(QStringLiteral(POMELARO_SERVICE_PATH),
                          {"--port", "0", "--media-port", "0", "--certs", POMELARO_CERT_DIR, "--data", data.path()});
            static const QRegularExpression line(QStringLiteral("listening on (https://localhost:\\d+)"));
            QRegularExpressionMatch listening;
            const bool started = QTest::qWaitFor(
                [&] { return (listening = line.match(QString::fromUtf8(process.peek(4096)))).hasMatch(); },
                int(TaskRunner::hangGuard.count()));
            return started ? QUrl(listening.captured(1)) : QUrl();
        };

        QProcess first;
        const QUrl base = start(first);
        QVERIFY(!base.isEmpty());
        const QString signedIn = json(exchange(base.resolved(QUrl("/api/auth/login")), {}, "POST",
                                               R"({"username":"demo","password":"123456"})")).value("token").toString();
        QVERIFY(!signedIn.isEmpty());
        const Page spent = exchange(base.resolved(QUrl("/api/play")), signedIn, "POST",
                                    R"({"video_id":2,"ep":5,"allow_charge":true})");
        QCOMPARE(json(spent).value("coins").toInt(), LocalService::demoCoins - 30);
        // Stopped as the run script stops it.
        first.terminate();
        QVERIFY(first.waitForFinished(int(TaskRunner::hangGuard.count())));

        QProcess second;
        const QUrl again = start(second);
        QVERIFY(!again.isEmpty());
        const QJsonObject user = json(exchange(again.resolved(QUrl("/api/auth/me")), signedIn)).value("user").toObject();
        QCOMPARE(user.value("username").toString(), QStringLiteral("demo"));
        QCOMPARE(user.value("coins").toInt(), LocalService::demoCoins - 30);
        second.terminate();
        QVERIFY(second.waitForFinished(int(TaskRunner::hangGuard.count())));
    }
};

QTEST_MAIN(TestServiceStore)
#include "tst_service_store.moc"
