#pragma once
#include <QObject>
#include <QString>
#include <QStringList>

class QLocalServer;
class QLocalSocket;

// Hands links of the app's scheme to the one running app: the first start
// listens, a second start sends its link there and quits.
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

    // True when this process now receives links; false when another
    // instance already listens (or the socket cannot be made).
    bool listen();
    // Sends the link to a running instance; false when none answers.
    static bool sendToRunning(const QString &link, const QString &name = defaultName(), int timeoutMs = 1000);

    // The first "pmshort:" argument after the program name, or "".
    static QString linkFromArguments(const QStringList &arguments);

signals:
    void linkReceived(const QString &link);

private:
    void acceptConnections();
    void readLinks(QLocalSocket *socket, QByteArray &buffer);

    QString m_name;
    QLocalServer *m_server = nullptr;
};
