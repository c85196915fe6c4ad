// The local service for the benchmarks that launch the app: on free ports
// (never those of a service scripts/run.sh started), with a data folder of
// its own, stopped when the object goes.
#pragma once

#include <QHostAddress>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>

namespace {
quint16 freePort()
{
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost) ? probe.serverPort() : 0;
}

// The local service on a free port with its data in a folder of this run,
// stopped when this goes.
class Service {
public:
    // The environment that points the app at it; empty when it did not start.
    QProcessEnvironment start(QProcessEnvironment env)
    {
        // Neither on the ports a running service of scripts/run.sh takes.
        const quint16 port = freePort();
        quint16 mediaPort = freePort();
        while (mediaPort != 0 && mediaPort == port)
            mediaPort = freePort();
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QStringLiteral(POMELARO_SERVICE_PATH),
                        {QStringLiteral("--port"), QString::number(port), QStringLiteral("--certs"),
                         QStringLiteral(POMELARO_CERT_DIR), QStringLiteral("--media-port"), QString::number(mediaPort), QStringLiteral("--data"), m_data.path()});
        if (port == 0 || mediaPort == 0 || !m_process.waitForStarted()) {
            std::fputs("the local service did not start\n", stderr);
            return {};
        }
        // Listening once a connection is taken.
        bool listening = false;
        for (int i = 0; i < 100 && !listening; ++i) {
            QTcpSocket socket;
            socket.connectToHost(QHostAddress::LocalHost, port);
            listening = socket.waitForConnected(100);
            if (!listening)
                QThread::msleep(50);
        }
        if (!listening) {
            std::fputs("the local service is not listening\n", stderr);
            return {};
        }
        env.insert(QStringLiteral("POMELARO_API_BASE"), QStringLiteral("https://localhost:%1").arg(port));
        env.insert(QStringLiteral("POMELARO_CA_FILE"), QStringLiteral(POMELARO_CERT_DIR "/ca.pem"));
        return env;
    }
    ~Service()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
    }

private:
    QTemporaryDir m_data;
    QProcess m_process;
};
}
