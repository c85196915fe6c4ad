/*
 * Drives the sign-in and register form without a window, against the local service. Each test
 * fills an AuthView through its setters, runs submit() to the end and then looks at three places:
 * the view's error and busy state, the Session it was given, and the requests that the service
 * recorded. Faults set on the login path replace the service's answer where a test needs a
 * particular reply. The token store is shared by the whole process, so init() installs a new one
 * before each test and cleanup() waits for it to become idle.
 */
#include "AuthView.h"
#include "TaskRunner.h"
#include "Session.h"
#include "SessionKey.h"
#include "TestService.h"

#include <QJsonDocument>
#include <QSignalSpy>
#include <QtTest>

using Fault = LocalService::Fault;
using FaultKind = LocalService::FaultKind;

class TestAuthView : public QObject {
    Q_OBJECT

    LocalService &service() { return TestService::instance()->service(); }

    // Picks out the sign-in and register requests, so that other traffic to the service does not
    // disturb the counts.
    QList<LocalService::RecordedRequest> authRequests()
    {
        QList<LocalService::RecordedRequest> found;
        for (const auto &request : service().requests()) {
            if (request.path.startsWith("/api/auth/"))
                found.append(request);
        }
        return found;
    }

private slots:
    void initTestCase()
    {
        // Points QStandardPaths at test locations, so that the run does not touch the user's own
        // files.
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(TestService::instance());
    }

    void init()
    {
        // The backend is set before the key is saved, so that the empty key goes into the scratch
        // file and not into the store used before.
        SessionKey::setBackend(SessionKey::makeFileBackend(TestService::instance()->scratchPath("auth-token")));
        SessionKey::save("");
        service().clearFaults();
        service().clearRequests();
    }

    // Every test replaces the token store; the replaced store's thread must
    // be idle by then, and by the time the process exits.
    void cleanup() { QVERIFY(SessionKey::flush()); }

    void modeFollowsTheCode()
    {
        Session session;
        AuthView none(&session, std::nullopt);
        QVERIFY(!none.isRegister());
        QCOMPARE(none.invite(), QString(""));
        // An empty code still selects register mode; only the absent one means login. The two must
        // not be folded into one.
        AuthView empty(&session, QString(""));
        QVERIFY(empty.isRegister());
        QCOMPARE(empty.invite(), QString(""));
        AuthView code(&session, QString("INV42"));
        QVERIFY(code.isRegister());
        QCOMPARE(code.invite(), QString("INV42"));
    }

    void checksBeforeSending_data()
    {
        QTest::addColumn<bool>("registerMode");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("again");
        QTest::addColumn<QString>("error");
        QTest::newRow("empty") << false << "" << "" << "" << "请填写账号和密码";
        // The name is trimmed before the check, so blanks alone count as empty.
        QTest::newRow("spaces only") << false << "  \n\t " << "pw" << "" << "请填写账号和密码";
        QTest::newRow("no password") << false << "demo" << "" << "" << "请填写账号和密码";
        QTest::newRow("mismatch") << true << "new" << "abc123" << "abc124" << "两次密码不一致";
    }

    void checksBeforeSending()
    {
        QFETCH(bool, registerMode);
        QFETCH(QString, name);
        QFETCH(QString, password);
        QFETCH(QString, again);
        QFETCH(QString, error);
        Session session;
        AuthView view(&session, registerMode ? std::optional<QString>(QString()) : std::nullopt);
        view.setName(name);
        view.setPassword(password);
        view.setAgain(again);
        TaskRunner::run(view.submit());
        QCOMPARE(view.error(), error);
        QVERIFY(!view.busy());
        // The checks must stop the form before anything is sent, not merely show an error
        // afterwards.
        QVERIFY(authRequests().isEmpty());
    }

    void loginSendsTrimmedAccountAndFieldsAsTyped()
    {
        Session session;
        AuthView view(&session, std::nullopt);
        view.setName("  demo \n");
        view.setPassword("123456");
        view.setAgain("ignored in login mode");
        view.setInvite("KEEP");
        // Stands for the open sign-in sheet; a successful login has to clear it again.
        session.setSignIn(true);
        TaskRunner::run(view.submit());
        QCOMPARE(view.error(), QString(""));
        QVERIFY(!view.busy());
        QVERIFY(!session.token().isEmpty());
        QVERIFY(!session.signIn());
        QCOMPARE(SessionKey::load(), session.token());

        const auto requests = authRequests();
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests.at(0).method, QString("POST"));
        QCOMPARE(requests.at(0).path, QString("/api/auth/login"));
        const QJsonObject body = QJsonDocument::fromJson(requests.at(0).body).object();
        // Only the name is trimmed. The repeated password is neither compared nor sent in login
        // mode, but the invite code goes along.
        QCOMPARE(body, (QJsonObject{{"username", "demo"}, {"password", "123456"}, {"invite_code", "KEEP"}}));
    }

    void registerSendsTheInviteCode()
    {
        Session session;
        AuthView view(&session, QString("INV9"));
        // The time in milliseconds gives a name that is not taken yet, as init() does not remove
        // accounts.
        const QString name = "user" + QString::number(QDateTime::currentMSecsSinceEpoch());
        view.setName(name);
        // A single blank is a valid password: unlike the name it is not trimmed, either for the
        // check or for sending.
        view.setPassword(" ");
        view.setAgain(" ");
        TaskRunner::run(view.submit());
        QCOMPARE(view.error(), QString(""));
        QVERIFY(!session.token().isEmpty());
        const auto requests = authRequests();
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests.at(0).path, QString("/api/auth/register"));
        QCOMPARE(QJsonDocument::fromJson(requests.at(0).body).object(),
                 (QJsonObject{{"username", name}, {"password", " "}, {"invite_code", "INV9"}}));
    }

    void switchingModeKeepsWhatWasTyped()
    {
        Session session;
        AuthView view(&session, QString("CODE"));
        view.setName("a");
        view.setPassword("p");
        // Differs from the password on purpose, so that submit() leaves an error for switchMode()
        // to clear.
        view.setAgain("q");
        view.toggleReveal();
        TaskRunner::run(view.submit());
        QCOMPARE(view.error(), QString("两次密码不一致"));
        view.switchMode();
        QVERIFY(!view.isRegister());
        QCOMPARE(view.error(), QString(""));
        QCOMPARE(view.again(), QString(""));
        QVERIFY(!view.revealPassword());
        QCOMPARE(view.name(), QString("a"));
        QCOMPARE(view.password(), QString("p"));
        QCOMPARE(view.invite(), QString("CODE"));

        // The login request carries the code from the register form.
        service().setFault("/auth/login", Fault{FaultKind::RawBody, 200, std::nullopt, R"({"token":"t-1"})"});
        TaskRunner::run(view.submit());
        QCOMPARE(QJsonDocument::fromJson(authRequests().last().body).object().value("invite_code").toString(), QString("CODE"));
    }

    void failuresShowTheirText_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("error");
        QTest::newRow("empty token") << 200 << QByteArray(R"({"token":""})") << "登录失败";
        QTest::newRow("no token") << 200 << QByteArray(R"({})") << "登录失败";
        // A token of the wrong JSON type counts as missing and is not turned into the text "123".
        QTest::newRow("number token") << 200 << QByteArray(R"({"token":123})") << "登录失败";
        QTest::newRow("array reply") << 200 << QByteArray(R"(["token"])") << "登录失败";
        // The service's text is kept character for character, markup included.
        QTest::newRow("detail") << 401 << QByteArray(R"({"detail":"<b>账号或密码错误</b>"})") << "<b>账号或密码错误</b>";
        QTest::newRow("html") << 502 << QByteArray("<html><body>Bad gateway</body></html>") << "服务暂不可用";
    }

    void failuresShowTheirText()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, error);
        service().setFault("/auth/login", Fault{FaultKind::RawBody, status, std::nullopt, body});
        Session session;
        session.setSignIn(true);
        AuthView view(&session, std::nullopt);
        view.setName("demo");
        view.setPassword("x");
        TaskRunner::run(view.submit());
        QCOMPARE(view.error(), error);
        QVERIFY(!view.busy());
        // A failed login leaves the sheet open and the typed fields in place, so the user can try
        // again.
        QVERIFY(session.signIn());
        QCOMPARE(session.token(), QString(""));
        QCOMPARE(view.name(), QString("demo"));
        QCOMPARE(view.password(), QString("x"));
    }

    void doubleTapSendsOneRequestAndKeepsTheOldError()
    {
        Session session;
        AuthView view(&session, std::nullopt);
        view.setName("demo");
        view.setPassword("123456");
        service().setFault("/auth/login", Fault{FaultKind::RawBody, 401, std::nullopt, R"({"detail":"账号或密码错误"})"});
        TaskRunner::run(view.submit());
        QCOMPARE(view.error(), QString("账号或密码错误"));
        // The failed attempt above is already recorded, so the double tap is counted from here.
        const qsizetype before = authRequests().size();
        // The unanswered request keeps the view busy while the second tap comes.
        service().setFault("/auth/login", Fault{FaultKind::Stall});
        view.submitFromButton();
        view.submitFromButton();
        QTRY_COMPARE(authRequests().size(), before + 1);
        QVERIFY(view.busy());
        QCOMPARE(view.error(), QString("账号或密码错误"));
        // Gives a wrongly sent second request time to arrive before the count is checked again.
        QTest::qWait(50);
        QCOMPARE(authRequests().size(), before + 1);
        service().clearFaults();
    }

    void aLateSuccessStillSignsIn()
    {
        Session session;
        // Made on the heap so that it can be deleted during the request. The session stays on the
        // stack and outlives it, and the reply must still reach it.
        auto *view = new AuthView(&session, std::nullopt);
        view->setName("demo");
        view->setPassword("123456");
        service().setFault("/auth/login", Fault{FaultKind::RawBody, 200, std::nullopt, R"({"token":"late-token"})"});
        view->submitFromButton();
        delete view; // the sheet closed while the request runs
        QTRY_COMPARE(session.token(), QString("late-token"));
    }
};

QTEST_GUILESS_MAIN(TestAuthView)
#include "tst_authview.moc"
