/*
 * Each new connection is read until the blank line that ends the request head; the path is then
 * taken from the request line, counted, and either answered from the stored replies or parked
 * while the path is held. Releasing a path answers its parked sockets in order of arrival. Call
 * start() first, since url() needs the port the system picks then. A path without a stored reply
 * gets a 404.
 */
#pragma once
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

// A tiny plain-HTTP server on 127.0.0.1 for cover downloads: fixed replies by
// path, a count of requests per path, and replies held back until released.
class CoverServer : public QObject {
    Q_OBJECT
public:
    struct Reply {
        int status = 200;
        QByteArray contentType = "image/jpeg";
        QByteArray body;
        // Without a length, the body ends when the connection closes.
        bool announceLength = true;
    };

    bool start()
    {
        connect(&m_server, &QTcpServer::newConnection, this, &CoverServer::accept);
        return m_server.listen(QHostAddress::LocalHost, 0);
    }
    QUrl url(const QString &path) const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path));
    }
    void serve(const QString &path, Reply reply) { m_replies.insert(path, std::move(reply)); }
    int requests(const QString &path) const { return m_counts.value(path); }

    // Requests for the path wait until release().
    void hold(const QString &path) { m_held.insert(path, {}); }
    void release(const QString &path)
    {
        // Taking the list out ends the hold, so later requests for the path are answered at once.
        const auto waiting = m_held.take(path);
        for (const QPointer<QTcpSocket> &socket : waiting)
            if (socket)
                answer(socket, path);
    }

private:
    void accept()
    {
        while (QTcpSocket *socket = m_server.nextPendingConnection()) {
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readRequest(socket); });
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    }

    void readRequest(QTcpSocket *socket)
    {
        QByteArray &buffer = m_buffers[socket];
        buffer += socket->readAll();
        if (!buffer.contains("\r\n\r\n"))
            return;
        const QList<QByteArray> requestLine = buffer.left(buffer.indexOf("\r\n")).split(' ');
        // This ends the life of buffer; requestLine has its own copies and stays usable.
        m_buffers.remove(socket);
        const QString path = requestLine.size() >= 2 ? QString::fromLatin1(requestLine[1]) : QString();
        ++m_counts[path];
        if (m_held.contains(path)) {
            m_held[path].append(socket);
            return;
        }
        answer(socket, path);
    }

    void answer(QTcpSocket *socket, const QString &path)
    {
        const Reply reply = m_replies.value(path, Reply{404, "text/plain", "not found"});
        QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + " X\r\n";
        head += "Content-Type: " + reply.contentType + "\r\n";
        if (reply.announceLength)
            head += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
        head += "Connection: close\r\n\r\n";
        socket->write(head + reply.body);
        // Qt closes the connection after the pending bytes are written, so the client still gets
        // the whole body. Where no length was announced, this close marks its end.
        socket->disconnectFromHost();
    }

    QTcpServer m_server;
    QHash<QString, Reply> m_replies;
    QHash<QString, int> m_counts;
    QHash<QString, QList<QPointer<QTcpSocket>>> m_held;
    QHash<QTcpSocket *, QByteArray> m_buffers;
};
