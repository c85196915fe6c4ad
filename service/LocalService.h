#pragma once
#include <QByteArray>
#include <QColor>
#include <QHostAddress>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>

// A stand-in of the remote service on loopback, over TLS, for the app and the
// tests: fixture data, request recording and fault modes. A second, plain-http
// listener on 127.0.0.1 serves the episodes (and covers): the player does not
// trust the development CA, and media on a host other than the API's stays on
// http.
class LocalService : public QObject {
    Q_OBJECT
public:
    struct RecordedRequest {
        QString method;
        QString path;                 // decoded path, e.g. "/api/account/profile"
        QByteArray rawQuery;          // the query as sent, still percent-encoded
        QMap<QByteArray, QByteArray> headers; // header names lower-cased
        QByteArray body;
    };

    enum class FaultKind {
        None,
        Status,       // reply with `status`, and a JSON {"detail": detail} when detail is set
        RawBody,      // reply with `status` and `body` as is (HTML, arrays, empty...)
        Stall,        // accept the request and never answer
        Drop,         // close the connection without a reply
    };
    struct Fault {
        FaultKind kind = FaultKind::None;
        int status = 500;
        std::optional<QString> detail;
        QByteArray body;
        QByteArray contentType = "application/json";
        // Stall and Drop on the media listener: when >= 0, the status line, the
        // headers (with the full Content-Length) and this many body bytes go
        // out first, for a transfer that stalls or breaks midway.
        qsizetype partialBytes = -1;
        // RawBody: the body in chunks, its length never announced.
        bool chunked = false;
    };

    // certificateFolder holds server.pem, server.key (and ca.pem for clients).
    // dataFolder keeps what users change (accounts, sessions, coins, orders,
    // chat...) in a SQLite database, made with the demo account when new; a
    // service started again on the same folder carries on where it was. Use it
    // from the thread that made the service.
    LocalService(QString certificateFolder, QString dataFolder, QObject *parent = nullptr);
    ~LocalService() override;

    // Listens on 127.0.0.1 for the API (TLS) and for media (plain http); port 0
    // picks a free one. False when either cannot listen or the data folder
    // cannot be opened.
    bool start(quint16 port = 0, quint16 mediaPort = 0);
    quint16 port() const;
    // "https://localhost:<port>": the API base for the app.
    QUrl baseURL() const;
    quint16 mediaPort() const;
    // "http://127.0.0.1:<mediaPort>": episodes are at "/media/<film>/<ep>.mp4",
    // covers also at "/covers/<film>.jpg".
    QUrl mediaBaseURL() const;
    // Where generated episodes are kept (default: "pomelaro-service-media" in
    // the temporary folder). Set it before the first media request.
    void setMediaFolder(const QString &folder);
    QString mediaFolder() const;
    // Episodes asked for from now on show this one colour in every frame (a
    // white or a saturated picture, to see what reads over it) for 20
    // seconds; an invalid colour brings back the moving test picture.
    void setEpisodeColour(const QColor &colour);

    QList<RecordedRequest> requests() const;
    void clearRequests();

    // Every request whose path (without "/api") equals `path` gets the fault
    // until cleared; an empty path matches every request.
    void setFault(const QString &path, const Fault &fault);
    void clearFaults();

    // The account store. A new one starts with one demo account.
    static inline const QString demoUsername = QStringLiteral("demo");
    static inline const QString demoPassword = QStringLiteral("123456");
    void addAccount(const QString &username, const QString &password);
    // The token a sign-in of this account returns (empty when unknown): the
    // latest one issued. Earlier tokens stay valid.
    QString tokenFor(const QString &username) const;
    // Issues a fresh token for the account, as a sign-in would, without a
    // request; empty when the account is unknown.
    QString signIn(const QString &username);
    // The account's profile as "/account/profile" returns it under "user";
    // empty when unknown.
    QJsonObject profile(const QString &username) const;

    // Coins of an account (the demo account starts with demoCoins, others
    // with none); -1 when unknown.
    static constexpr int demoCoins = 500;
    int coins(const QString &username) const;
    void setCoins(const QString &username, int coins);
    // Back to the starting state of watching for every account: coins,
    // unlocked episodes, likes, favourites and progress.
    void resetWatching();

    // Clears faults, recorded requests (kept in memory only) and the episode
    // colour; accounts stay.
    void reset();

    // The state the endpoint files share (ServiceCore.h).
    struct Private;

private:
    std::unique_ptr<Private> d;
};
