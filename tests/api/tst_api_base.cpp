// The service address the API accepts: https only, in every build. Its own
// process, since the API reads its address once.
#include "API.h"
#include "SessionKey.h"
#include "TaskRunner.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

using Kind = Failure::Kind;

// Checks the service address from two sides: the rule as a pure function of text, then its effect
// on a real request. The table-driven test passes each text to API::checkedBase and compares the
// result with the expected base. The other test stores a token, puts a plain http address in the
// environment and makes a request, while a local TCP listener counts connections and collects the
// bytes they bring.
class TestAPIBase : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

private slots:
    void checkedBase_data()
    {
        QTest::addColumn<QString>("text");
        // An empty base means refused, since an empty QUrl turns into an empty string.
        QTest::addColumn<QString>("base");
        QTest::newRow("https") << "https://api.example.com" << "https://api.example.com";
        QTest::newRow("https with port and path") << "https://localhost:8443/v2/" << "https://localhost:8443/v2";
        QTest::newRow("trailing slashes") << "https://localhost:8443///" << "https://localhost:8443";
        QTest::newRow("http") << "http://localhost:8443" << "";
        // QUrl lower-cases a scheme when it parses, so this row needs the check to see the text as
        // given.
        QTest::newRow("upper-case scheme") << "HTTPS://localhost:8443" << "";
        QTest::newRow("http with https in the host") << "http://https.example.com" << "";
        QTest::newRow("other scheme") << "ftp://localhost" << "";
        QTest::newRow("no scheme") << "localhost:8443" << "";
        QTest::newRow("no host") << "https://" << "";
        QTest::newRow("no host but a path") << "https:///api" << "";
        QTest::newRow("empty") << "" << "";
        QTest::newRow("malformed") << "https://local host" << "";
    }

    void checkedBase()
    {
        QFETCH(QString, text);
        QFETCH(QString, base);
        QCOMPARE(API::checkedBase(text).toString(), base);
    }

    // A development override of plain http: refused, and nothing (the token
    // least of all) reaches the listener at that address.
    void plainHttpOverrideSendsNothing()
    {
        QVERIFY(m_dir.isValid());
        // The token goes to a file in the temporary folder, so the backend must be set before
        // save().
        SessionKey::setBackend(SessionKey::makeFileBackend(m_dir.filePath("token")));
        SessionKey::save(QStringLiteral("secret-token"));

        QTcpServer listener;
        QVERIFY(listener.listen(QHostAddress::LocalHost));
        QByteArray received;
        int connections = 0;
        connect(&listener, &QTcpServer::newConnection, this, [&] {
            // One signal may stand for several waiting connections, so the queue is drained.
            while (QTcpSocket *socket = listener.nextPendingConnection()) {
                ++connections;
                connect(socket, &QTcpSocket::readyRead, this, [&received, socket] { received += socket->readAll(); });
            }
        });
        // Follows listen(), which picks the port, and precedes the calls to baseURL() and
        // request().
        qputenv("POMELARO_API_BASE", "http://127.0.0.1:" + QByteArray::number(listener.serverPort()));

        API::setIdleTimeout(std::chrono::milliseconds(300));
        QVERIFY(API::baseURL().isEmpty());
        const auto failure = TaskRunner::describe(TaskRunner::failureOf(API::request("/echo")));
        QCOMPARE(failure.kind, std::optional(Kind::Api));
        QCOMPARE(failure.message, QStringLiteral("请求地址无效"));
        // A connection of our own, made after the refusal, is accepted behind
        // any the request made.
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, listener.serverPort());
        QTRY_VERIFY(connections >= 1);
        // The probe accounts for the one; a request that got through would make it 2.
        QCOMPARE(connections, 1);
        QVERIFY2(!received.contains("secret-token"), received.constData());
    }
};

QTEST_GUILESS_MAIN(TestAPIBase)
#include "tst_api_base.moc"
