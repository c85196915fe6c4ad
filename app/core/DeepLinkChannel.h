#pragma once
#include <QObject>
#include <QString>
#include <QStringList>

class QLocalServer;

// Hands links of the app's scheme to the one running app: the first start
// listens, a second start sends its link there and quits.
class DeepLinkChannel : public QObject {
    Q_OBJECT
public:
    // The per-user name of the app's socket.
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
    QString m_name;
    QLocalServer *m_server = nullptr;
};
