/*
 * Checks which addresses may be opened and how the orientation mask follows the scene phase. Both
 * work on objects shared by the whole process, so init() puts the phase, the mask and the list of
 * opened addresses back to a known state before each row. A handler installed once records the
 * addresses instead of passing them to the desktop.
 */
#include "Platform.h"

#include <QSignalSpy>
#include <QtTest>

class TestPlatform : public QObject {
    Q_OBJECT

    QList<QUrl> m_opened;

private slots:
    void initTestCase()
    {
        // The handler accepts whatever reaches it, so a false from open() in a test is open()'s
        // own decision.
        UrlOpener::setHandler([this](const QUrl &url) {
            m_opened << url;
            return true;
        });
    }

    void init()
    {
        m_opened.clear();
        // The phase goes first: with an inactive scene, resetting the mask sends no geometry
        // request.
        ScenePhase::shared().setPhase(ScenePhase::Inactive);
        Orientation::shared().setLandscape(false);
    }

    void urlOpener_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("opens");
        QTest::newRow("https") << "https://example.com/help?a=1&b=%E6%9F%9A" << true;
        QTest::newRow("http") << "http://example.com" << true;
        QTest::newRow("upper-case scheme") << "HTTP://example.com" << false;
        QTest::newRow("mixed-case scheme") << "Https://example.com" << false;
        QTest::newRow("ftp") << "ftp://example.com/file" << false;
        QTest::newRow("javascript") << "javascript:alert(1)" << false;
        QTest::newRow("file") << "file:///etc/passwd" << false;
        QTest::newRow("app scheme") << "pmshort://play?id=1" << false;
        QTest::newRow("leading space") << " https://example.com" << false;
        QTest::newRow("scheme-like prefix") << "httpsx://example.com" << false;
        QTest::newRow("no host") << "https://" << false;
        QTest::newRow("one slash") << "https:/example.com" << false;
        QTest::newRow("empty") << "" << false;
    }

    void urlOpener()
    {
        QFETCH(QString, address);
        QFETCH(bool, opens);
        QCOMPARE(UrlOpener::open(address), opens);
        if (opens) {
            QCOMPARE(m_opened.size(), 1);
            // Compared in encoded form, because the default formatting would decode %E6%9F%9A in
            // the first row and no longer equal its text.
            QCOMPARE(m_opened.first().toString(QUrl::FullyEncoded), address);
        } else {
            QVERIFY(m_opened.isEmpty());
        }
    }

    void setLandscape_data()
    {
        QTest::addColumn<ScenePhase::Phase>("phase");
        QTest::addColumn<bool>("asksWindow");
        QTest::newRow("active scene") << ScenePhase::Active << true;
        QTest::newRow("inactive scene") << ScenePhase::Inactive << false;
        QTest::newRow("background") << ScenePhase::Background << false;
    }

    // The mask follows every call; only an active window is asked to turn.
    void setLandscape()
    {
        QFETCH(ScenePhase::Phase, phase);
        QFETCH(bool, asksWindow);
        Orientation &orientation = Orientation::shared();
        ScenePhase::shared().setPhase(phase);
        // init() left the mask at 2, so both calls below are real changes and the count goes to 1,
        // then 2.
        QSignalSpy requests(&orientation, &Orientation::geometryUpdateRequested);
        QSignalSpy maskChanges(&orientation, &Orientation::supportedMaskChanged);

        orientation.setLandscape(true);
        QCOMPARE(orientation.supportedMask(), 24);
        QCOMPARE(orientation.supportedInterfaceOrientations(), 24);
        QVERIFY(orientation.landscape());
        QCOMPARE(maskChanges.size(), 1);

        orientation.setLandscape(false);
        QCOMPARE(orientation.supportedMask(), 2);
        QCOMPARE(orientation.supportedInterfaceOrientations(), 2);
        QVERIFY(!orientation.landscape());
        QCOMPARE(maskChanges.size(), 2);

        QList<int> asked;
        // Each recorded signal is the list of its arguments, the mask first. An active scene gives
        // {24, 2}, the others an empty list.
        for (const QList<QVariant> &request : requests)
            asked << request.at(0).toInt();
        QCOMPARE(asked, asksWindow ? QList<int>({24, 2}) : QList<int>());
    }
};

QTEST_MAIN(TestPlatform)
#include "tst_platform.moc"
