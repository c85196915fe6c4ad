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
#include <QThread>
#include <QtEndian>

#include <cerrno>
#include <memory>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
const QString linkScheme = QStringLiteral("pmshort:");
constexpr qsizetype headerBytes = 4;
// A probe of a local socket either connects or is refused at once; the bound
// only matters when the other side is wedged.
constexpr int probeTimeoutMs = 500;
// How often a start that found the channel held looks again for its
// holder's socket; the holder listens right after it claims.
constexpr int retryMs = 10;

QByteArray lockPath(const QString &name)
{
    return QFile::encodeName(name + QStringLiteral(".lock"));
}

bool sameFile(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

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

DeepLinkChannel::~DeepLinkChannel()
{
    // The socket goes before the claim: a start that then finds no socket
    // waits for the claim and takes it.
    if (m_server)
        m_server->close();
    unlock();
}

DeepLinkChannel::Start DeepLinkChannel::start(const QString &link, int waitMs)
{
    const QDeadlineTimer deadline(waitMs);
    for (;;) {
        switch (claim()) {
        case Claim::Listening:
            return Start::Receiving;
        case Claim::Unavailable:
            return Start::Alone;
        case Claim::HeldElsewhere:
            break;
        }
        if (sendToRunning(link, m_name))
            return Start::HandedOver;
        if (deadline.hasExpired())
            return Start::Alone;
        QThread::msleep(retryMs);
    }
}

bool DeepLinkChannel::listen()
{
    return claim() == Claim::Listening;
}

DeepLinkChannel::Claim DeepLinkChannel::claim()
{
    if (m_server && m_server->isListening())
        return Claim::Listening;
    // No safe place for the socket: this start keeps its links to itself.
    if (!usable(m_name) || ownedByAnother(m_name))
        return Claim::Unavailable;
    switch (lock()) {
    case Lock::Taken:
        break;
    case Lock::HeldElsewhere:
        return Claim::HeldElsewhere;
    case Lock::Failed:
        return Claim::Unavailable;
    }
    if (!m_server) {
        m_server = new QLocalServer(this);
        // No socket options on purpose: with them Qt renames its socket over
        // an existing one, so a second start would take the name from the
        // first. Without them the bind itself fails when the name is taken.
        connect(m_server, &QLocalServer::newConnection, this, &DeepLinkChannel::acceptConnections);
    }
    if (!m_server->listen(m_name)) {
        if (m_server->serverError() != QAbstractSocket::AddressInUseError) {
            unlock();
            return Claim::Unavailable;
        }
        // Only the holder of the claim makes the socket, so this one outlived
        // its process (a crash) and is replaced. Unless it answers: then an
        // app runs there whose lock file was removed under it.
        if (someoneAnswers(m_name)) {
            unlock();
            return Claim::HeldElsewhere;
        }
        QLocalServer::removeServer(m_name);
        if (!m_server->listen(m_name)) {
            unlock();
            return Claim::Unavailable;
        }
    }
    QFile::setPermissions(m_server->fullServerName(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return Claim::Listening;
}

DeepLinkChannel::Lock DeepLinkChannel::lock()
{
    if (m_lock >= 0)
        return Lock::Taken;
    const QByteArray path = lockPath(m_name);
    // Each round that misses means another holder just let go.
    for (int round = 0; round < 4; ++round) {
        const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0)
            return Lock::Failed;
        struct stat opened {};
        if (::fstat(fd, &opened) != 0 || opened.st_uid != ::getuid()) {
            ::close(fd);
            return Lock::Failed;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            ::close(fd);
            return error == EWOULDBLOCK ? Lock::HeldElsewhere : Lock::Failed;
        }
        // A holder removes the file as it lets go: a lock on a file no
        // longer at the path counts for nothing, the file there is tried.
        struct stat named {};
        if (::stat(path.constData(), &named) == 0 && sameFile(opened, named)) {
            m_lock = fd;
            return Lock::Taken;
        }
        ::close(fd);
    }
    return Lock::HeldElsewhere;
}

void DeepLinkChannel::unlock()
{
    if (m_lock < 0)
        return;
    // Removed while still held, so a start never locks a file that is gone;
    // only when it is still this lock's file.
    const QByteArray path = lockPath(m_name);
    struct stat held {};
    struct stat named {};
    if (::fstat(m_lock, &held) == 0 && ::stat(path.constData(), &named) == 0 && sameFile(held, named))
        ::unlink(path.constData());
    ::close(m_lock);
    m_lock = -1;
}

void DeepLinkChannel::deliverLinks()
{
    if (m_delivering)
        return;
    m_delivering = true;
    const QPointer<DeepLinkChannel> alive(this);
    for (const QString &link : std::exchange(m_held, {})) {
        emit linkReceived(link);
        // A receiver may have closed the channel.
        if (!alive)
            return;
    }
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
        // Until a receiver is ready (the app's window is still being built).
        if (!m_delivering) {
            m_held.append(link);
            continue;
        }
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
