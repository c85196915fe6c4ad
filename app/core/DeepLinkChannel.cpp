#include "DeepLinkChannel.h"
#include "AppFolders.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QtEndian>

#include <memory>

#include <unistd.h>

namespace {
const QString linkScheme = QStringLiteral("pmshort:");
constexpr qsizetype headerBytes = 4;
// A probe of a local socket either connects or is refused at once; the bound
// only matters when the other side is wedged.
constexpr int probeTimeoutMs = 500;

int remainingMs(const QDeadlineTimer &deadline)
{
    if (deadline.isForever())
        return -1;
    // Started from an int, so what is left fits one.
    return int(qMax<qint64>(0, deadline.remainingTime()));
}

// Only a full path is used: Qt would put a bare name in the shared temporary
// folder, where another user could make the socket first.
bool usable(const QString &name)
{
    return QDir::isAbsolutePath(name);
}

// Another user's socket is never spoken to nor replaced.
bool ownedByAnother(const QString &name)
{
    const QFileInfo info(name);
    return info.exists() && info.ownerId() != ::getuid();
}

bool someoneAnswers(const QString &name)
{
    QLocalSocket probe;
    probe.connectToServer(name);
    const bool answered = probe.waitForConnected(probeTimeoutMs);
    probe.abort();
    return answered;
}
}

QString DeepLinkChannel::defaultName()
{
    const QString leaf = QStringLiteral("pomelaro-") + QString::number(::getuid());
    // In a folder only this user may enter, no other user can take the name
    // first: the runtime folder, else one in the app's cache. Never a shared
    // folder such as /tmp.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime) && AppFolders::isPrivateFolder(runtime))
        return runtime + u'/' + leaf;
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    if (cache.isEmpty() || !QDir::isAbsolutePath(cache))
        return QString();
    const QString folder = cache + QStringLiteral("/channel");
    if (!AppFolders::makePrivateFolder(folder))
        return QString();
    return folder + u'/' + leaf;
}

DeepLinkChannel::DeepLinkChannel(QString name, QObject *parent) : QObject(parent), m_name(std::move(name)) {}

DeepLinkChannel::~DeepLinkChannel() = default;

bool DeepLinkChannel::listen()
{
    if (m_server && m_server->isListening())
        return true;
    // No safe place for the socket: this start keeps its links to itself.
    if (!usable(m_name) || ownedByAnother(m_name))
        return false;
    if (!m_server) {
        m_server = new QLocalServer(this);
        // No socket options on purpose: with them Qt renames its socket over
        // an existing one, so a second start would take the name from the
        // first. Without them the bind itself fails when the name is taken.
        connect(m_server, &QLocalServer::newConnection, this, &DeepLinkChannel::acceptConnections);
    }
    if (!m_server->listen(m_name)) {
        if (m_server->serverError() != QAbstractSocket::AddressInUseError)
            return false;
        // A socket that answers belongs to a running instance; one that does
        // not outlived its process (a crash) and is replaced.
        if (someoneAnswers(m_name))
            return false;
        QLocalServer::removeServer(m_name);
        if (!m_server->listen(m_name))
            return false;
    }
    QFile::setPermissions(m_server->fullServerName(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return true;
}

void DeepLinkChannel::acceptConnections()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        // Never hold more than one whole frame and its header.
        socket->setReadBufferSize(headerBytes + maxLinkBytes);
        // What arrived of a frame not yet whole; lives as long as the connection.
        auto pending = std::make_shared<QByteArray>();
        connect(socket, &QLocalSocket::readyRead, this, [this, socket, pending] { readLinks(socket, *pending); });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (socket->bytesAvailable() > 0)
            readLinks(socket, *pending);
    }
}

void DeepLinkChannel::readLinks(QLocalSocket *socket, QByteArray &buffer)
{
    const QPointer<QLocalSocket> alive(socket);
    buffer += socket->readAll();
    for (;;) {
        if (buffer.size() < headerBytes)
            break;
        const quint32 length = qFromBigEndian<quint32>(buffer.constData());
        if (length > quint32(maxLinkBytes)) {
            // Not a link this app ever sends: stop listening to this sender.
            buffer.clear();
            socket->abort();
            return;
        }
        if (buffer.size() < headerBytes + qsizetype(length))
            break;
        const QByteArray payload = buffer.mid(headerBytes, length);
        buffer.remove(0, headerBytes + length);
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString link = decoder.decode(payload);
        if (decoder.hasError() || !link.startsWith(linkScheme))
            continue;
        emit linkReceived(link);
        // A receiver may have closed the channel.
        if (!alive)
            return;
    }
}

bool DeepLinkChannel::sendToRunning(const QString &link, const QString &name, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs < 0 ? QDeadlineTimer(QDeadlineTimer::Forever) : QDeadlineTimer(timeoutMs));
    if (!usable(name) || ownedByAnother(name))
        return false;
    QLocalSocket socket;
    socket.connectToServer(name);
    if (!socket.waitForConnected(remainingMs(deadline)))
        return false;
    const QByteArray payload = link.toUtf8();
    // The running instance would drop a longer link; it still answered, so
    // this start has nothing more to do.
    if (payload.size() <= maxLinkBytes) {
        QByteArray frame(headerBytes, '\0');
        qToBigEndian<quint32>(quint32(payload.size()), frame.data());
        frame += payload;
        if (socket.write(frame) != frame.size())
            return false;
        while (socket.bytesToWrite() > 0) {
            if (!socket.waitForBytesWritten(remainingMs(deadline)))
                return false;
        }
    }
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(remainingMs(deadline));
    return true;
}

QString DeepLinkChannel::linkFromArguments(const QStringList &arguments)
{
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        if (arguments.at(i).startsWith(linkScheme))
            return arguments.at(i);
    }
    return QString();
}
