/*
 * Runs a Session through sign-in, sign-out, deep links, a late or silent token store, and profile
 * requests, checking the order of its signals as well as the final state. SessionKey holds one
 * backend for the whole process, so `init` puts in a fresh memory store before each test and each
 * data row; some tests then replace it with one of their own. The memory store writes its
 * operations into `m_storeLog`, and a StepLog records the session's signals. Store writes finish
 * later than the call that causes them, so a test flushes before it reads the store log. The
 * refresh tests sign in through TestService.
 */
#include "MemoryTokenBackend.h"
#include "TaskRunner.h"
#include "Session.h"
#include "SessionKey.h"

#include "TestService.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QtTest>

namespace {
Film film(qint64 id)
{
    // Fields other than the id keep their defaults, which is what a route opened from a play link
    // is compared with.
    Film f;
    f.id = id;
    return f;
}

// Records every observable step of a Session in order.
struct StepLog {
    QStringList entries;

    // Call this after the test has set up the session, or the setup steps land in the log as well.
    // The connections hold a pointer to the log, so it must not be moved or destroyed while
    // signals can still arrive.
    void watch(Session &session)
    {
        QObject::connect(&session, &Session::accountProfileChanged, [this] { entries << "profile"; });
        // The token is read while the signal is being handled, so an entry also shows that the new
        // value was in place before the signal went out.
        QObject::connect(&session, &Session::tokenChanged, [this, &session] { entries << "token " + session.token(); });
        QObject::connect(&session, &Session::signInChanged, [this, &session] {
            entries << QString("signIn %1").arg(session.signIn());
        });
        QObject::connect(&session, &Session::registrationCodeChanged, [this] { entries << "code"; });
        QObject::connect(&session, &Session::tabChanged, [this, &session] { entries << QString("tab %1").arg(session.tab()); });
        QObject::connect(&session, &Session::revisionChanged, [this] { entries << "revision"; });
        // The connection is made to the Navigation that `home()` returns now, and one signal adds
        // one entry however many routes it removed.
        QObject::connect(session.home(), &Navigation::pathChanged, [this, &session] {
            entries << QString("home %1").arg(session.home()->depth());
        });
    }
};
}

class TestSession : public QObject {
    Q_OBJECT

    QStringList m_storeLog;

    void freshStore(const QString &token = QString())
    {
        // The last test's store may still be writing into the log.
        QVERIFY(SessionKey::flush());
        m_storeLog.clear();
        // The backend writes into the log through this pointer, also from pending work, which is
        // why the store is flushed before the log is touched.
        auto backend = std::make_unique<MemoryTokenBackend>(&m_storeLog);
        if (!token.isEmpty())
            backend->add(token.toUtf8());
        // Seeding the token was logged as well. It is dropped so that the log holds just what the
        // session under test does.
        m_storeLog.clear();
        SessionKey::setBackend(std::move(backend));
        // Read now, so sessions start with the token known (the late
        // answer has tests of its own).
        SessionKey::load();
    }

private slots:
    void initTestCase()
    {
        // Test mode sends Qt's standard paths to separate test folders, away from the user's own
        // files.
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(TestService::instance());
    }

    // Qt Test calls this before each test function and each data row. A test that needs a stored
    // token calls `freshStore` again with it.
    void init() { freshStore(); }

    void startsFromTheStoredToken()
    {
        freshStore("abc");
        Session session;
        // QTRY_COMPARE keeps the event loop running until the values match or time runs out, so
        // the token may arrive after the constructor.
        QTRY_COMPARE(session.token(), QString("abc"));
        QCOMPARE(session.tab(), 0);
        QVERIFY(!session.signIn());
        QVERIFY(session.accountProfile().isEmpty());
        QVERIFY(!session.registrationCode());
        QCOMPARE(session.home()->depth(), 0);
        QVERIFY(!session.revision().isNull());
    }

    void setTokenWithPendingAction()
    {
        Session session;
        Navigation nav;
        session.setTab(3);
        session.setSignIn(true);
        session.setRegistrationCode(QString("INV"));
        session.authenticatingForInvite = true;
        // The store is empty, so this is a signed-out open: it pushes nothing yet and leaves the
        // push behind as the pending action.
        session.open(Route::search(), &nav);
        QVERIFY(session.afterMenuLogin.has_value());
        // The two revisions are compared at the end: a sign-in with a pending action keeps
        // `revision` but must change `profileRevision`.
        const QUuid revision = session.revision();
        const QUuid profileRevision = session.profileRevision();

        StepLog log;
        log.watch(session);
        QObject::connect(&nav, &Navigation::pathChanged, [&] {
            // The pending action runs after the sign-in state is cleared.
            log.entries << QString("pushed, signIn %1, invite %2, pending %3")
                               .arg(session.signIn())
                               .arg(session.authenticatingForInvite)
                               .arg(session.afterMenuLogin.has_value());
        });
        session.setToken("tok");

        // The order matters: the old profile goes first, then the token is set, the sheet closes
        // and the code is dropped, and the push comes last. There is no "home", "tab" or
        // "revision" entry, because a pending action takes the place of the reset.
        QCOMPARE(log.entries, QStringList({"profile", "token tok", "signIn 0", "code",
                                           "pushed, signIn 0, invite 0, pending 0"}));
        QVERIFY(SessionKey::flush());
        // The old entry is removed before the new one is added, even when the store was empty.
        QCOMPARE(m_storeLog, QStringList({"store.remove", "store.add tok"}));
        QCOMPARE(nav.path(), QList<Route>{Route::search()});
        QCOMPARE(session.tab(), 3);
        QCOMPARE(session.revision(), revision);
        QVERIFY(session.profileRevision() != profileRevision);
        QCOMPARE(SessionKey::load(), QString("tok"));
    }

    void setTokenWithInviteFlag()
    {
        Session session;
        session.setTab(4);
        session.home()->push(Route::search());
        // There is no pending action here, so the flag by itself has to hold back the reset.
        session.authenticatingForInvite = true;
        const QUuid revision = session.revision();
        StepLog log;
        log.watch(session);
        session.setToken("tok");
        // The sheet was not open and no code was set, so neither signal is sent.
        QCOMPARE(log.entries, QStringList({"profile", "token tok"}));
        QCOMPARE(session.tab(), 4);
        QCOMPARE(session.home()->depth(), 1);
        QCOMPARE(session.revision(), revision);
        // The flag is used up by one sign-in; left standing, it would hold back the reset of the
        // next one too.
        QVERIFY(!session.authenticatingForInvite);
    }

    void setTokenWithNeitherResets()
    {
        Session session;
        session.setTab(2);
        session.home()->push(Route::search());
        session.home()->push(Route::localWorks());
        session.setSignIn(true);
        StepLog log;
        log.watch(session);
        session.setToken("tok");
        // With neither a pending action nor the flag, the session starts over: the two pushed
        // routes go in one step, the tab returns to 0, and the new revision is announced last.
        QCOMPARE(log.entries, QStringList({"profile", "token tok", "signIn 0", "home 0", "tab 0", "revision"}));
    }

    void signOutDropsPendingActionAndResets()
    {
        freshStore("old");
        Session session;
        Navigation nav;
        bool ran = false;
        // Both things that hold back a reset are set here, and an empty token must override them:
        // the action is dropped without running, and the reset still happens.
        session.afterMenuLogin = [&] { ran = true; };
        session.authenticatingForInvite = true;
        session.setTab(1);
        const QUuid revision = session.revision();
        session.setToken("");
        QVERIFY(!ran);
        QVERIFY(!session.afterMenuLogin);
        QCOMPARE(session.tab(), 0);
        QVERIFY(session.revision() != revision);
        QVERIFY(SessionKey::flush());
        // An empty token is not stored, so signing out leaves a removal in the log and no
        // "store.add".
        QCOMPARE(m_storeLog, QStringList({"store.remove"}));
        QCOMPARE(SessionKey::load(), QString(""));

        // Signing out again still clears the store and resets.
        const QUuid second = session.revision();
        session.setToken("");
        QVERIFY(SessionKey::flush());
        QCOMPARE(m_storeLog, QStringList({"store.remove", "store.remove"}));
        QVERIFY(session.revision() != second);
    }

    void sameTokenStillResets()
    {
        freshStore("tok");
        Session session;
        const QUuid revision = session.revision();
        const QUuid stamp = session.profileRevision();
        // The session doesn't compare with the token it already has: setting the same one counts
        // as a full sign-in.
        session.setToken("tok");
        QVERIFY(session.revision() != revision);
        QVERIFY(session.profileRevision() != stamp);
    }

    void openAndRequireSignIn()
    {
        Session session;
        Navigation nav;
        int ran = 0;

        // Signed out: requireSignIn raises the sheet, drops the action and keeps any pending one.
        session.afterMenuLogin = [] {};
        session.requireSignIn([&] { ++ran; });
        QVERIFY(session.signIn());
        QVERIFY(session.afterMenuLogin.has_value());
        QCOMPARE(ran, 0);

        // Signed out: open keeps the push, replacing the older pending action.
        session.setSignIn(false);
        session.open(Route::profile("消息"), &nav);
        QVERIFY(session.signIn());
        QCOMPARE(nav.depth(), 0);
        session.setToken("tok");
        // Exactly one route shows that the push ran once, and that it came from the newer action
        // and not from the empty one set at the start.
        QCOMPARE(nav.path(), QList<Route>{Route::profile("消息")});

        // Signed in: both act at once.
        session.open(Route::search(), &nav);
        // One route is left from the sign-in above, and the signed-in open adds the second without
        // waiting.
        QCOMPARE(nav.depth(), 2);
        session.requireSignIn([&] { ++ran; });
        QCOMPARE(ran, 1);
        QVERIFY(!session.signIn());
    }

    void requireSignInThenSignInResets()
    {
        Session session;
        int ran = 0;
        session.setTab(2);
        session.home()->push(Route::search());
        // Unlike `open`, this leaves no pending action, so the sign-in below resets the session
        // and the callback never runs.
        session.requireSignIn([&] { ++ran; });
        const QUuid revision = session.revision();
        session.setToken("tok");
        QCOMPARE(ran, 0);
        QCOMPARE(session.tab(), 0);
        QCOMPARE(session.home()->depth(), 0);
        QVERIFY(session.revision() != revision);
    }

    void openOnAVanishedStackDoesNothing()
    {
        Session session;
        auto *nav = new Navigation;
        session.open(Route::search(), nav);
        // The pending push still refers to this stack, so it has to notice that the stack is gone
        // and not use the pointer.
        delete nav;
        session.setTab(3);
        const QUuid revision = session.revision();
        session.setToken("tok");
        // The action has nothing left to do but still counts as pending, so the tab and the
        // revision stay as they were.
        QCOMPARE(session.tab(), 3);
        QCOMPARE(session.revision(), revision);
    }

    void publicID()
    {
        Session session;
        QCOMPARE(session.publicID(), QString(""));
        // The service may send the id as a number or as a string; both come out as text, so 1024
        // gives "1024".
        session.applyAccountProfile(QJsonObject{{"user", QJsonObject{{"public_id", 1024}}}});
        QCOMPARE(session.publicID(), QString("1024"));
        session.applyAccountProfile(QJsonObject{{"user", QJsonObject{{"public_id", "U-7"}}}});
        QCOMPARE(session.publicID(), QString("U-7"));
    }

    void applyProfileNeedsPublicID()
    {
        Session session;
        session.applyAccountProfile(QJsonObject{{"user", QJsonObject{{"public_id", 1}, {"nickname", "a"}}}});
        // Three ways to lack the id: no user at all, a user without "public_id", and a user that
        // is not an object.
        for (const QJsonObject &reply : {QJsonObject{}, QJsonObject{{"user", QJsonObject{{"nickname", "b"}}}},
                                         QJsonObject{{"user", "x"}}}) {
            try {
                session.applyAccountProfile(reply);
                QFAIL("expected a failure");
            } catch (const APIError &error) {
                QCOMPARE(error.message(), QString("账号资料加载失败，请重试"));
            }
            // A refused reply must leave the earlier profile alone. The nickname is read at the
            // top level, since the session keeps the inner "user" object.
            QCOMPARE(session.accountProfile().value("nickname").toString(), QString("a"));
        }
    }

    void registrationLinks_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<bool>("opens");
        QTest::addColumn<QString>("code");
        const QString forty(40, QChar('a'));
        QString emoji;
        for (int i = 0; i < 40; ++i)
            emoji += QString::fromUtf8("👨‍👩‍👧");
        QString chinese(40, QChar(0x4E2D));
        QTest::newRow("letters") << "pmshort://register?invite=AB12" << true << "AB12";
        // The sheet opens even without an invite. The code is then present but empty, which
        // differs from having no code.
        QTest::newRow("no query") << "pmshort://register" << true << "";
        QTest::newRow("empty invite") << "pmshort://register?invite=" << true << "";
        // Codes are cut to 32 characters and not refused for their length.
        QTest::newRow("forty") << QString("pmshort://register?invite=" + forty) << true << forty.left(32);
        QTest::newRow("chinese") << QString("pmshort://register?invite=" + QString::fromLatin1(QUrl::toPercentEncoding(chinese))) << true << chinese.left(32);
        // One family is three emoji and two joiners, 8 UTF-16 units that show as one character.
        // The limit counts such characters, so 32 whole families stay, which is 256 units; cutting
        // by units would leave four.
        QTest::newRow("emoji families") << QString("pmshort://register?invite=" + QString::fromLatin1(QUrl::toPercentEncoding(emoji))) << true
                                        << QString::fromUtf8("👨‍👩‍👧").repeated(32);
        QTest::newRow("decoded") << "pmshort://register?invite=a%2Bb%20c" << true << "a+b c";
        QTest::newRow("first of two") << "pmshort://register?invite=A&invite=B" << true << "A";
        // QUrl lower-cases the scheme and host when it parses, so telling these two rows apart
        // from the first needs the link as it was written.
        QTest::newRow("upper-case scheme") << "PMSHORT://register?invite=A" << false << "";
        QTest::newRow("upper-case host") << "pmshort://REGISTER?invite=A" << false << "";
        QTest::newRow("other scheme") << "https://register?invite=A" << false << "";
        QTest::newRow("other host") << "pmshort://other?invite=A" << false << "";
        QTest::newRow("garbage") << "pmshort://register?invite=%zz<>\"" << false << "";
    }

    void registrationLinks()
    {
        QFETCH(QString, link);
        QFETCH(bool, opens);
        QFETCH(QString, code);
        Session session;
        session.setTab(2);
        session.handleDeepLink(link);
        QCOMPARE(session.signIn(), opens);
        // The code is set exactly when the sheet opens, so a refused link leaves no trace in the
        // session.
        QCOMPARE(session.registrationCode().has_value(), opens);
        if (opens)
            QCOMPARE(*session.registrationCode(), code);
        QCOMPARE(session.tab(), 2);
    }

    void registrationLinkWhileSignedInChangesNothing()
    {
        freshStore("tok");
        Session session;
        // The link has to arrive after the token is known, or it would be kept and not judged as a
        // signed-in case.
        QTRY_VERIFY(session.signedIn());
        session.setTab(3);
        session.handleDeepLink("pmshort://register?invite=X");
        QVERIFY(!session.signIn());
        QVERIFY(!session.registrationCode());
        QCOMPARE(session.tab(), 3);
    }

    // The store answers late: the session starts without a token, takes it
    // when it comes, and keeps links until then.
    void tokenComesWhenTheStoreAnswers_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::newRow("signed in") << "tok";
        QTest::newRow("signed out") << "";
    }

    void tokenComesWhenTheStoreAnswers()
    {
        QFETCH(QString, stored);
        // The semaphore starts at 0, so the store's answer is held until the test releases it.
        auto gate = std::make_shared<QSemaphore>(0);
        SessionKey::setBackend(std::make_unique<GatedTokenBackend>(
            stored.isEmpty() ? std::nullopt : std::optional<QByteArray>(stored.toUtf8()), gate));
        // `load` is not called after the backend is swapped, so this session starts while the
        // answer is still open.
        Session session;
        StepLog log;
        log.watch(session);
        const QUuid revision = session.revision();
        QCOMPARE(session.token(), QString());
        session.handleDeepLink("pmshort://register?invite=X");
        session.handleDeepLink("pmshort://play?id=7");
        // Half of the check is that nothing happens: the event loop gets 50 ms in which a link
        // acting too early would show.
        QTest::qWait(50);
        QVERIFY(!session.signIn());
        QCOMPARE(session.home()->depth(), 0);

        gate->release();
        // An answer of "no token" is a present but empty string, not an optional without a value,
        // so the signed-out row also waits for the real answer.
        QTRY_COMPARE(SessionKey::current(), std::optional<QString>(stored));
        QTRY_COMPARE(session.home()->depth(), 1);
        QCOMPARE(session.token(), stored);
        // The registration link only opens the sheet for a signed-out user.
        QCOMPARE(session.signIn(), stored.isEmpty());
        // The token comes first and the kept links follow in the order they arrived. When signed
        // in, the registration link adds no entry, and the play link gives "home 1" in both cases.
        QStringList expected;
        if (!stored.isEmpty())
            expected << "token tok";
        else
            expected << "code" << "signIn 1";
        expected << "home 1";
        QCOMPARE(log.entries, expected);
        // Taking the stored token is no sign-in: nothing is rebuilt.
        QCOMPARE(session.revision(), revision);
    }

    // A store that never answers counts as refused after the bound: the
    // session is signed out, and a sign-in still works for this run.
    void unansweredStoreCountsAsRefused()
    {
        auto gate = std::make_shared<QSemaphore>(0);
        SessionKey::setBackend(std::make_unique<GatedTokenBackend>(QByteArray("tok"), gate));
        // The bound belongs to the whole process, so it is kept here and put back below for the
        // tests that follow.
        const auto bound = SessionKey::timeout();
        SessionKey::setTimeout(std::chrono::milliseconds(100));
        Session session;
        QElapsedTimer clock;
        clock.start();
        QTRY_COMPARE(SessionKey::current(), std::optional<QString>(QString()));
        // The limit is 90 and not 100 because Qt's coarse timers may fire up to 5% early.
        QVERIFY(clock.elapsed() >= 90);
        QCOMPARE(session.token(), QString());
        // The question is settled now, so the link acts at once and is not kept for later.
        session.handleDeepLink("pmshort://register?invite=X");
        QVERIFY(session.signIn());

        session.setToken("new");
        QCOMPARE(session.token(), QString("new"));
        // `load` answers with the new token although the store is still stuck, so the value comes
        // from memory and not from the store.
        QCOMPARE(SessionKey::load(), QString("new"));
        // The store is still stuck on the read; the write waits behind it.
        QVERIFY(!SessionKey::flush(std::chrono::milliseconds(20)));
        SessionKey::setTimeout(bound);
        // The held read now ends with "tok". The flush waits for it and for the writes behind it,
        // and the checks after it show that "new" was not overwritten.
        gate->release();
        QVERIFY(SessionKey::flush());
        // The late answer of the read changes nothing.
        QCOMPARE(SessionKey::load(), QString("new"));
        QCOMPARE(session.token(), QString("new"));
    }

    void playLinks_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<qint64>("id"); // 0: ignored
        QTest::addColumn<qint64>("episode");
        QTest::newRow("id") << "pmshort://play?id=12" << qint64(12) << qint64(1);
        QTest::newRow("ep 5") << "pmshort://play?id=12&ep=5" << qint64(12) << qint64(5);
        QTest::newRow("ep 1") << "pmshort://play?id=12&ep=1" << qint64(12) << qint64(1);
        // An episode that is below 1 or not a number falls back to 1, while a bad id makes the
        // whole link ignored.
        QTest::newRow("ep 0") << "pmshort://play?id=12&ep=0" << qint64(12) << qint64(1);
        QTest::newRow("ep -3") << "pmshort://play?id=12&ep=-3" << qint64(12) << qint64(1);
        QTest::newRow("ep x") << "pmshort://play?id=12&ep=x" << qint64(12) << qint64(1);
        QTest::newRow("ep empty") << "pmshort://play?id=12&ep=" << qint64(12) << qint64(1);
        // A plus sign in a query stays a plus for QUrl and doesn't become a space, so it is read
        // as the sign of the number, and the order of the keys doesn't matter.
        QTest::newRow("ep +4") << "pmshort://play?ep=+4&id=12" << qint64(12) << qint64(4);
        QTest::newRow("plus id") << "pmshort://play?id=%2B7" << qint64(7) << qint64(1);
        QTest::newRow("zeros") << "pmshort://play?id=007" << qint64(7) << qint64(1);
        QTest::newRow("two ids") << "pmshort://play?id=3&id=4" << qint64(3) << qint64(1);
        QTest::newRow("id 0") << "pmshort://play?id=0" << qint64(0) << qint64(0);
        QTest::newRow("id -5") << "pmshort://play?id=-5" << qint64(0) << qint64(0);
        QTest::newRow("id abc") << "pmshort://play?id=abc" << qint64(0) << qint64(0);
        QTest::newRow("id 1.5") << "pmshort://play?id=1.5" << qint64(0) << qint64(0);
        QTest::newRow("id space") << "pmshort://play?id=1%202" << qint64(0) << qint64(0);
        // The number is larger than a 64-bit integer can hold, about 9.2 * 10^18. It is ignored
        // and neither clamped nor wrapped around.
        QTest::newRow("id overflow") << "pmshort://play?id=99999999999999999999" << qint64(0) << qint64(0);
        QTest::newRow("no id") << "pmshort://play?ep=2" << qint64(0) << qint64(0);
        QTest::newRow("other scheme") << "pmshorts://play?id=12" << qint64(0) << qint64(0);
        QTest::newRow("no scheme") << "play?id=12" << qint64(0) << qint64(0);
    }

    void playLinks()
    {
        QFETCH(QString, link);
        QFETCH(qint64, id);
        QFETCH(qint64, episode);
        Session session;
        session.setTab(4);
        // Tab 4, three routes and an open sheet make a starting point in which any change by an
        // ignored link would show.
        session.home()->setPath({Route::search(), Route::localWorks(), Route::search()});
        session.setSignIn(true);
        const QUuid revision = session.revision();
        session.handleDeepLink(link);
        QVERIFY(session.signIn()); // an open sheet stays open
        QCOMPARE(session.revision(), revision);
        if (id == 0) {
            QCOMPARE(session.tab(), 4);
            QCOMPARE(session.home()->depth(), 3);
            return;
        }
        QCOMPARE(session.tab(), 0);
        // A play link replaces the whole stack with its one route; a push would leave four.
        QCOMPARE(session.home()->path(), QList<Route>{Route::watch(film(id), episode, 0)});
    }

    void refreshAppliesTheProfile()
    {
        // A file in the scratch folder takes the place of the memory store for this test, so
        // `m_storeLog` records nothing of it.
        SessionKey::setBackend(SessionKey::makeFileBackend(TestService::instance()->scratchPath("refresh-token")));
        Session session;
        session.setToken(TestService::instance()->signInDemo());
        TaskRunner::run(session.refreshAccountProfile());
        QVERIFY(!session.publicID().isEmpty());
    }

    void refreshSignedOutDoesNothing()
    {
        Session session;
        // Requests of earlier tests are cleared first, so an empty list below means that this
        // refresh sent none.
        TestService::instance()->service().clearRequests();
        TaskRunner::run(session.refreshAccountProfile());
        QVERIFY(TestService::instance()->service().requests().isEmpty());
    }

    void refreshDropsStaleReplies_data()
    {
        QTest::addColumn<int>("change");
        QTest::newRow("sign-out") << 0;
        QTest::newRow("another account") << 1;
    }

    void refreshDropsStaleReplies()
    {
        QFETCH(int, change);
        SessionKey::setBackend(SessionKey::makeFileBackend(TestService::instance()->scratchPath("stale-token")));
        Session session;
        session.setToken(TestService::instance()->signInDemo());
        bool finished = false;
        bool failed = false;
        // The coroutine gets its data as parameters and not as captures: parameters are copied
        // into the coroutine, while captures would be gone with the temporary lambda once this
        // statement ends. The pointers refer to locals, so the test has to wait for `finished`.
        auto task = [](Session *session, bool *failed, bool *finished) -> QCoro::Task<void> {
            try {
                co_await session->refreshAccountProfile();
            } catch (...) {
                *failed = true;
            }
            *finished = true;
        }(&session, &failed, &finished);
        // The request is in flight; change the session under it.
        if (change == 0)
            session.setToken("");
        else
            session.setToken(TestService::instance()->signInDemo());
        // The event loop has to run for the reply to arrive.
        QTRY_VERIFY(finished);
        // A stale reply is dropped quietly: the refresh ends without an exception, even though its
        // account is no longer the current one.
        QVERIFY(!failed);
        // An old reply applied by mistake would show here, since neither token change loads a
        // profile by itself.
        QVERIFY(session.accountProfile().isEmpty());
    }

    void updateSignedOutFails()
    {
        Session session;
        try {
            // The exception thrown in the task comes out of `run`, so it can be caught here as in
            // plain code.
            TaskRunner::run(session.updateAccountProfile(QJsonObject{{"bio", "x"}}));
            QFAIL("expected a failure");
        } catch (const APIError &error) {
            QCOMPARE(error.message(), QString("请先登录"));
        }
    }
};

QTEST_GUILESS_MAIN(TestSession)
#include "tst_session.moc"
