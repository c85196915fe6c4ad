#pragma once
#include <QObject>
#include <QString>
#include <QStringList>

class QLocalServer;
class QLocalSocket;

// Hands links of the app's scheme to the one running app: the start that
// claims the channel listens, every other start sends its link there and
// quits.
//
// The claim is a lock on a file beside the socket, held as long as the
// process lives: of two starts at the same instant exactly one gets it, and
// one that was killed lets go of it. Only the holder makes the socket, so a
// socket file found by the holder is a dead process's and is replaced.
//
// On the wire each link is a 4-byte big-endian length followed by that many
// bytes of UTF-8; a connection may carry several.
class DeepLinkChannel : public QObject {
    Q_OBJECT
public:
    // Longer links are not sent, and a receiver drops the connection that
    // announces one.
    static constexpr qsizetype maxLinkBytes = 8192;

    // The per-user name of the app's socket, in a folder only this user may
    // enter: the runtime folder, else a 0700 folder in the app's cache. Empty
    // when neither can be had. A channel whose name is not a full path never
    // listens nor sends.
    static QString defaultName();

    explicit DeepLinkChannel(QString name = defaultName(), QObject *parent = nullptr);
    ~DeepLinkChannel() override;

    enum class Start {
        // This process holds the channel and listens: it is the app.
        Receiving,
        // The link went to the app that holds the channel; this start leaves.
        HandedOver,
        // No channel to be had (no safe place for the socket, or its holder
        // never answered): this start runs on its own and receives nothing.
        Alone,
    };
    // What a start does first: claims the channel, or else hands `link` to
    // the process that holds it. That one may have only just claimed it and
    // not listen yet: this start tries again for up to `waitMs`, and takes
    // the channel itself should the holder go away meanwhile. Never waits
    // when the channel is free.
    Start start(const QString &link, int waitMs = 3000);

    // True when this process now receives links; false when another start
    // holds the channel (or the socket cannot be made).
    bool listen();
    // Until this is called, links received are held; from then on they are
    // emitted as linkReceived, the held ones first, in the order they came.
    void deliverLinks();

    // Sends the link to a running instance; false when none answers.
    static bool sendToRunning(const QString &link, const QString &name = defaultName(), int timeoutMs = 1000);

    // The first "pmshort:" argument after the program name, or "".
    static QString linkFromArguments(const QStringList &arguments);

signals:
    void linkReceived(const QString &link);

private:
    enum class Claim { Listening, HeldElsewhere, Unavailable };
    enum class Lock { Taken, HeldElsewhere, Failed };
    Claim claim();
    Lock lock();
    void unlock();
    void acceptConnections();
    void readLinks(QLocalSocket *socket, QByteArray &buffer);

    QString m_name;
    QLocalServer *m_server = nullptr;
    // The open lock file while this process holds the channel, else -1.
    int m_lock = -1;
    bool m_delivering = false;
    QStringList m_held;
};
