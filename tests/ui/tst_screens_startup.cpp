// The real shell as a launch builds it, with the stored token read on the
// token store's own thread: a link given at launch, and a keychain that
// never answers.
#include "UiTestSupport.h"
#include "AppSetup.h"
#include "AuthView.h"
#include "Playback.h"
#include "PomelaroApp.h"
#include "PrivateBus.h"
#include "SessionKey.h"
#include "TaskRunner.h"
#include "TestService.h"
#include "WatchView.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

#include <memory>
#include <utility>

Q_IMPORT_QML_PLUGIN(Pomelaro_CorePlugin)
Q_IMPORT_QML_PLUGIN(Pomelaro_ResourcesPlugin)
Q_IMPORT_QML_PLUGIN(Pomelaro_ShellPlugin)
Q_IMPORT_QML_PLUGIN(Pomelaro_WatchingPlugin)

namespace {
constexpr int contentWait = 15000;
// The demo account bought episode 4 of film 1: a signed-in link plays it,
// a signed-out one finds it locked.
constexpr qint64 boughtFilm = 1;
constexpr qint64 boughtEpisode = 4;

// The shell as main() builds it; its lookups see hidden tabs too.
struct Shell : UiShell {
    Shell() { findsHidden = true; }
};

// Counts the frames a window draws while it is asked for one every 10 ms.
class FrameCounter {
public:
    explicit FrameCounter(QQuickWindow *window)
    {
        QObject::connect(window, &QQuickWindow::frameSwapped, &m_context, [this] { ++frames; });
        QObject::connect(&m_ticks, &QTimer::timeout, window, &QQuickWindow::update);
        m_ticks.start(10);
    }

    int frames = 0;

private:
    QObject m_context;
    QTimer m_ticks;
};

}

class TestScreensStartup : public QObject {
    Q_OBJECT

    QTemporaryDir m_root;
    // Left to go with the process (it dies with it): stopped earlier, its
    // end would reach the app's connections as a SIGTERM.
    PrivateBus *m_bus = new PrivateBus;
    SilentSecretService m_silent;
    FastAnimationDriver m_driver;

private slots:
    void initTestCase()
    {
        QVERIFY(m_root.isValid());
        QString why;
        QVERIFY2(m_bus->start(m_root.path() + "/bus", &why), qPrintable(why));
        QVERIFY2(m_silent.start(m_bus->address, &why), qPrintable(why));
        // libsecret connects once per process, on first use: the silent bus.
        qputenv("DBUS_SESSION_BUS_ADDRESS", m_bus->address.toUtf8());
        // The bus goes before the process does: that must not end it.
        GDBusConnection *sessionBus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
        QVERIFY(sessionBus);
        g_dbus_connection_set_exit_on_close(sessionBus, FALSE);
        g_object_unref(sessionBus);
        QVERIFY(TestService::instance());
        AppSetup::configure(*qGuiApp);
        g_previousHandler = qInstallMessageHandler(recordWarnings);
        m_driver.install();
    }

    void cleanupTestCase()
    {
        qInstallMessageHandler(g_previousHandler);
        m_silent.stop();
    }

    void init()
    {
        g_warnings.clear();
        TestService::instance()->reset();
    }

    void cleanup()
    {
        settle();
        // A page saves its progress on its way out; that request lands here,
        // not among the next launch's.
        qsizetype seen = -1;
        for (int quietTurns = 0; quietTurns < 5;) {
            const qsizetype now = TestService::instance()->service().requests().size();
            quietTurns = now == seen ? quietTurns + 1 : 0;
            seen = now;
            QTest::qWait(50);
        }
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join(QLatin1Char('\n'))));
    }

    // Started with a play link: the film page opens; signed in, its play
    // request carries the stored token; signed out, no request carries one
    // and the bought episode stays locked.
    void playLinkAtLaunch_data()
    {
        QTest::addColumn<bool>("signedIn");
        QTest::newRow("signed in") << true;
        QTest::newRow("signed out") << false;
    }

    void playLinkAtLaunch()
    {
        QFETCH(bool, signedIn);
        const QString token = signedIn ? TestService::instance()->signInDemo() : QString();
        {
            // What an earlier run left in the store.
            const QString file = m_root.filePath(QStringLiteral("token-%1").arg(signedIn));
            SessionKey::setBackend(SessionKey::makeFileBackend(file));
            SessionKey::save(token);
            QVERIFY(SessionKey::flush());
            // A new launch: the token is not known until the store is read.
            SessionKey::setBackend(SessionKey::makeFileBackend(file));
            QVERIFY(!SessionKey::current());
        }
        Shell shell;
        QVERIFY(shell.window);
        shell.app.handleOpenURL(QStringLiteral("pmshort://play?id=%1&ep=%2").arg(boughtFilm).arg(boughtEpisode));
        QVERIFY(QTest::qWaitForWindowExposed(shell.window));
        QTRY_VERIFY_WITH_TIMEOUT(shell.stackSettled(0, 2), contentWait);
        auto *page = qobject_cast<WatchView *>(shell.app.tab(0)->top());
        QVERIFY(page && !page->isFeed());
        Playback *model = page->model();
        QTRY_VERIFY_WITH_TIMEOUT(model->film() && model->film()->id == boughtFilm && model->ep() == boughtEpisode,
                                 contentWait);
        QCOMPARE(shell.app.session()->token(), token);
        if (signedIn) {
            QTRY_VERIFY_WITH_TIMEOUT(!Recorded::to(QStringLiteral("/play")).isEmpty(), contentWait);
            const auto play = Recorded::to(QStringLiteral("/play")).first();
            QCOMPARE(play.headers.value("authorization"), "Bearer " + token.toUtf8());
            QVERIFY(!model->locked());
        } else {
            // The page still asks ahead for the address, without a token.
            QTRY_VERIFY_WITH_TIMEOUT(model->locked(), contentWait);
        }
        // Every request of this launch, the first ones included, went with
        // the stored token or none.
        const auto all = TestService::instance()->service().requests();
        QVERIFY(!all.isEmpty());
        for (const auto &request : all) {
            // The media host's requests come from the player, never with a token.
            if (!request.path.startsWith(QLatin1String("/api/")))
                continue;
            if (signedIn)
                QVERIFY2(request.headers.value("authorization") == "Bearer " + token.toUtf8(), qPrintable(request.path));
            else
                QVERIFY2(!request.headers.contains("authorization"), qPrintable(request.path));
        }
    }

    // The launch tab's pages are built in steps after the first frame: an
    // event queued as that frame goes out (the feed's first answer, say) is
    // handled before the page is done, not after all of it.
    // Where no GPU draws, the window draws with QPainter instead of through
    // the CPU's OpenGL rasterizer; a renderer the user chose stands.
    void rendererChoice_data()
    {
        QTest::addColumn<QString>("platform");
        QTest::addColumn<bool>("chosen");
        QTest::addColumn<bool>("softwareGL");
        QTest::addColumn<bool>("gpuNode");
        QTest::addColumn<bool>("software");
        QTest::newRow("GPU") << "xcb" << false << false << true << false;
        QTest::newRow("no GPU device") << "xcb" << false << false << false << true;
        QTest::newRow("forced software GL") << "wayland" << false << true << true << true;
        QTest::newRow("user's choice, no GPU") << "xcb" << true << false << false << false;
        QTest::newRow("offscreen") << "offscreen" << true << false << true << true;
    }
    void rendererChoice()
    {
        QFETCH(QString, platform);
        QFETCH(bool, chosen);
        QFETCH(bool, softwareGL);
        QFETCH(bool, gpuNode);
        QFETCH(bool, software);
        QCOMPARE(AppSetup::drawsInSoftware({platform, chosen, softwareGL, gpuNode}), software);
    }

    void launchPageBuiltInSteps()
    {
        Shell shell;
        QVERIFY(shell.window);
        bool handled = false;
        bool pageDoneFirst = false;
        QObject context;
        QObject::connect(shell.window, &QQuickWindow::frameSwapped, &context, [&] {
            if (std::exchange(handled, true))
                return;
            QMetaObject::invokeMethod(
                &context, [&] { pageDoneFirst = shell.stackSettled(0, 1); }, Qt::QueuedConnection);
        });
        QVERIFY(QTest::qWaitForWindowExposed(shell.window));
        QTRY_VERIFY(shell.stackSettled(0, 1) && !shell.building());
        QVERIFY(handled);
        QVERIFY(!pageDoneFirst);
        QVERIFY(qobject_cast<WatchView *>(shell.app.tab(0)->root()));
    }

    // The Secret Service takes the calls and never answers: the window keeps
    // drawing, the launch counts the read as refused (signed out), and a
    // sign-in completes, its token kept for this run.
    void keychainThatNeverAnswers()
    {
        const auto bound = SessionKey::timeout();
        SessionKey::setTimeout(std::chrono::milliseconds(1500));
        SessionKey::setBackend(SessionKey::makeSecretServiceBackend());
        Shell shell;
        QVERIFY(shell.window);
        QVERIFY(QTest::qWaitForWindowExposed(shell.window));
        Session *session = shell.app.session();
        {
            FrameCounter counter(shell.window);
            // Frames come while the read is still unanswered.
            QTRY_VERIFY(counter.frames >= 5);
            QVERIFY(!SessionKey::current());
            QTRY_VERIFY(SessionKey::current().has_value());
        }
        QCOMPARE(SessionKey::current(), std::optional<QString>(QString()));
        QVERIFY(!session->signedIn());

        session->setSignIn(true);
        AuthView *sheet = shell.app.authView();
        QVERIFY(sheet);
        sheet->setName(LocalService::demoUsername);
        sheet->setPassword(LocalService::demoPassword);
        {
            FrameCounter counter(shell.window);
            sheet->submitFromButton();
            QTRY_VERIFY_WITH_TIMEOUT(session->signedIn(), contentWait);
            QTRY_VERIFY(counter.frames >= 5);
        }
        QVERIFY(!session->signIn());
        // The write never answers either: this run keeps the token.
        QVERIFY(!SessionKey::flush(std::chrono::milliseconds(50)));
        QCOMPARE(SessionKey::load(), session->token());
        TestService::instance()->service().clearRequests();
        TaskRunner::run(session->refreshAccountProfile());
        QVERIFY(!session->publicID().isEmpty());
        const auto profile = Recorded::to(QStringLiteral("/account/profile"));
        QCOMPARE(profile.size(), 1);
        QCOMPARE(profile.first().headers.value("authorization"), "Bearer " + session->token().toUtf8());
        SessionKey::setTimeout(bound);
    }
};

int main(int argc, char *argv[])
{
    AppSetup::setIdentity();
    useOwnAppFolders(argv[0]);
    QGuiApplication application(argc, argv);
    TestScreensStartup test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_screens_startup.moc"
