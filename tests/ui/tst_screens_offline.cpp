// The shell signed in against a service that is not running, under an
// English system locale: the screens that load at once (the watch screen, theater, library,
// Mine and the membership centre) show their failures, and every text they
// show is Chinese, the network layer's included; dates and sizes follow the
// app's locale, not the system's.
#include "UiTestSupport.h"
#include "AccountSection.h"
#include "AppSetup.h"
#include "MediaCache.h"
#include "MemoryTokenBackend.h"
#include "Navigation.h"
#include "PomelaroApp.h"
#include "SessionKey.h"

#include <QGuiApplication>
#include <QRegularExpression>
#include <QTcpServer>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

#include <memory>

Q_IMPORT_QML_PLUGIN(Pomelaro_CorePlugin)
Q_IMPORT_QML_PLUGIN(Pomelaro_ResourcesPlugin)
Q_IMPORT_QML_PLUGIN(Pomelaro_ShellPlugin)
Q_IMPORT_QML_PLUGIN(Pomelaro_WatchingPlugin)

namespace {
// Hang guards, not speed checks.
constexpr int contentWait = 20000;
constexpr int mineTab = 4;

// Every visible text under root, fields' placeholders included.
QStringList visibleTexts(QQuickItem *root)
{
    QStringList texts;
    findVisible(root, [&texts](QQuickItem *item) {
        for (const char *name : {"text", "placeholderText"}) {
            const QVariant value = item->property(name);
            if (value.typeId() == QMetaType::QString && !value.toString().trimmed().isEmpty())
                texts << value.toString();
        }
        return false;
    });
    return texts;
}

// The window's items and the popups over them.
QQuickItem *everything(QQuickWindow *window)
{
    QQuickItem *item = window->contentItem();
    while (item->parentItem())
        item = item->parentItem();
    return item;
}

// Texts with a word in Latin letters: what the system's English looks like.
// The app's own "VIP" and its address are no system text.
QStringList english(const QStringList &texts)
{
    static const QRegularExpression word(QStringLiteral("[A-Za-z]{3,}"));
    QStringList found;
    for (const QString &text : texts) {
        const QString own = QString(text).remove(QStringLiteral("VIP")).remove(QStringLiteral("pomelaro.app"));
        if (word.match(own).hasMatch())
            found << text;
    }
    return found;
}
}

class TestScreensOffline : public QObject {
    Q_OBJECT

    FastAnimationDriver m_driver;
    std::unique_ptr<UiShell> m_shell;

    // Waits until the window shows the transfer's failure, then requires
    // every text it shows to be Chinese.
    void expectChineseFailure(const QString &screen)
    {
        QQuickItem *root = everything(m_shell->window);
        const QString refused = QStringLiteral("连接被拒绝");
        QTRY_VERIFY2_WITH_TIMEOUT(visibleTexts(root).join(QLatin1Char('\n')).contains(refused),
                                  qPrintable(screen + QStringLiteral(": ") + visibleTexts(root).join(QLatin1Char('|'))),
                                  contentWait);
        const QStringList latin = english(visibleTexts(root));
        QVERIFY2(latin.isEmpty(), qPrintable(screen + QStringLiteral(" shows: ") + latin.join(QLatin1Char('|'))));
        m_shell->screenshot(QStringLiteral("offline_") + screen);
    }

private slots:
    void initTestCase()
    {
        // The system speaks English here; the app must not.
        QCOMPARE(QLocale::system().language(), QLocale::English);
        // Signed in: the Mine tab asks for the account too.
        SessionKey::setBackend(std::make_unique<MemoryTokenBackend>());
        SessionKey::save(QStringLiteral("offline-token"));
        AppSetup::configure(*qGuiApp);
        ScenePhase::shared().setPhase(ScenePhase::Active);
        g_previousHandler = qInstallMessageHandler(recordWarnings);
        m_driver.install();
        m_shell = std::make_unique<UiShell>();
        QVERIFY(m_shell->window);
        QVERIFY(QTest::qWaitForWindowExposed(m_shell->window));
        settle();
    }

    void cleanupTestCase()
    {
        m_shell.reset();
        settle();
        qInstallMessageHandler(g_previousHandler);
    }

    void init() { g_warnings.clear(); }

    void cleanup()
    {
        settle();
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join(QLatin1Char('\n'))));
    }

    void tabs_data()
    {
        QTest::addColumn<QString>("tab");
        QTest::newRow("watch") << "home";
        QTest::newRow("theater") << "theater";
        QTest::newRow("library") << "library";
        QTest::newRow("mine") << "mine";
    }

    void tabs()
    {
        QFETCH(QString, tab);
        m_shell->click(findNamed(m_shell->root(), QStringLiteral("tabItem_") + tab));
        expectChineseFailure(tab);
    }

    void membershipCentre()
    {
        m_shell->click(findNamed(m_shell->root(), QStringLiteral("tabItem_mine")));
        m_shell->app.tab(mineTab)->nav()->push(Route::account(AccountSection::membershipName));
        QTRY_VERIFY_WITH_TIMEOUT(m_shell->stackSettled(mineTab, 2), contentWait);
        expectChineseFailure(QStringLiteral("membership_centre"));
    }

    // Sizes and dates take the app's locale: "0 字节", not "0 bytes".
    void cacheSizeIsChinese()
    {
        QCOMPARE(MediaCache::formatSize(0), QStringLiteral("0 字节"));
    }
};

int main(int argc, char *argv[])
{
    AppSetup::setIdentity();
    useOwnAppFolders(argv[0]);
    // A port nothing listens on: taken, then let go.
    quint16 port = 0;
    {
        QTcpServer probe;
        if (probe.listen(QHostAddress::LocalHost))
            port = probe.serverPort();
    }
    qputenv("POMELARO_API_BASE", "https://127.0.0.1:" + QByteArray::number(port));
    QGuiApplication application(argc, argv);
    TestScreensOffline test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_screens_offline.moc"
