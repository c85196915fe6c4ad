#pragma once
// What the endpoint files of the local service share: the reply type, the
// per-account state, the request helpers and the private state they all work on.
// Each subsystem's endpoints live in a file of their own.

#include "Catalogue.h"
#include "MediaGenerator.h"
#include "ServiceDatabase.h"
#include <QAbstractHttpServer>
#include <QDir>
#include <QFile>
#include <QDateTime>
#include <QHash>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QPointer>
#include <QRandomGenerator>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSet>
#include <QSslServer>
#include <QTcpSocket>
#include <QTextBoundaryFinder>
#include <cmath>
#include <functional>
#include <list>

#include "LocalService.h"

namespace svc {

inline qsizetype perceivedLength(const QString &text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() > 0)
        ++count;
    return count;
}

inline QByteArray compact(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

inline QJsonObject detailObject(const QString &detail)
{
    return QJsonObject{{QStringLiteral("detail"), detail}};
}

struct Reply {
    int status = 200;
    QByteArray body;
    QByteArray contentType = "application/json";
    QList<std::pair<QByteArray, QByteArray>> headers = {};
    bool headOnly = false; // a HEAD request: the headers of the body, without it

    void addHeader(const QByteArray &name, const QByteArray &value) { headers.append(std::pair(name, value)); }

    static Reply json(const QJsonObject &object, int status = 200) { return {status, compact(object)}; }
    static Reply error(int status, const QString &detail) { return json(detailObject(detail), status); }
    static Reply error(int status, const QString &detail, QJsonObject extra)
    {
        extra.insert(QStringLiteral("detail"), detail);
        return json(extra, status);
    }
};

// Per-account watching state, read from the database for one request: what a
// sign-in carries from film to film. Changes go to the database.
struct Watching {
    QString username;
    int coins = 0;
    QSet<qint64> unlocked;              // film id << 16 | episode
    QHash<int, std::pair<int, int>> progress; // film id -> (episode, seconds)
    QList<int> watched;                 // film ids, latest first
    QList<int> liked;                   // film ids, latest first
    QList<int> favorites;               // film ids, latest first
    QList<int> purchased;               // film ids, latest purchase first
    QHash<int, int> lastPurchase;       // film id -> the episode bought last
};

inline qint64 episodeKey(int film, int ep)
{
    return (qint64(film) << 16) | qint64(ep);
}

// A query as servers read a form: "+" is a space, then percent-decoding.
inline QHash<QString, QString> formDecode(const QByteArray &raw)
{
    QHash<QString, QString> items;
    if (raw.isEmpty())
        return items;
    for (QByteArray part : raw.split('&')) {
        part.replace('+', ' ');
        const qsizetype equals = part.indexOf('=');
        const QByteArray name = equals < 0 ? part : part.left(equals);
        const QByteArray value = equals < 0 ? QByteArray() : part.mid(equals + 1);
        items.insert(QString::fromUtf8(QByteArray::fromPercentEncoding(name)),
                     QString::fromUtf8(QByteArray::fromPercentEncoding(value)));
    }
    return items;
}

// An integer query value; `fallback` when absent, none when malformed.
inline std::optional<qint64> queryInt(const QHash<QString, QString> &query, const QString &name, qint64 fallback)
{
    const auto it = query.constFind(name);
    if (it == query.cend() || it->isEmpty())
        return fallback;
    bool ok = false;
    const qint64 value = it->toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

// A JSON number with an integral value: what the app sends for ids and episodes.
inline std::optional<qint64> jsonInteger(const QJsonValue &value)
{
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    // [-2^63, 2^63): a cast of anything beyond would be undefined.
    if (number != std::trunc(number) || number < -9223372036854775808.0 || number >= 9223372036854775808.0)
        return std::nullopt;
    return qint64(number);
}

inline std::optional<QJsonObject> jsonBody(const QByteArray &body)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

struct Account {
    QString password;
    qint64 publicId = 0;
    QString nickname;
    QString bio;
    QString avatarKey;
    QString inviteCode;        // the inviter's code given at registration
    QString ownInviteCode;     // the code this account hands out
    QDateTime vipExpiresAt;    // membership; invalid or past when none
    int coins = 0;
    QString latestToken;

    bool vip() const { return vipExpiresAt.isValid() && vipExpiresAt > QDateTime::currentDateTimeUtc(); }

    QJsonObject profile() const
    {
        return QJsonObject{
            {QStringLiteral("public_id"), publicId},
            {QStringLiteral("nickname"), nickname},
            {QStringLiteral("bio"), bio},
            {QStringLiteral("avatar_key"), avatarKey},
        };
    }
};

inline const QString filmMissing = QStringLiteral("短剧不存在");
inline const QString badRequest = QStringLiteral("请求格式不正确");
inline const QString signInFirst = QStringLiteral("请先登录");
inline const QString wrongMethodText = QStringLiteral("不支持的请求方式");
// The database would not take a change (another service holding it too long).
inline const QString storeBusy = QStringLiteral("服务繁忙，请稍后再试");

using Responders = QHttpServerResponder (*)(const QHttpServerRequest &, QTcpSocket *);

} // namespace svc

using namespace svc;

// State of the later subsystems' endpoints, each defined in its own file.
struct StudioServiceState;
struct FormsServiceState;

struct LocalService::Private {
    QString certificateFolder;
    QAbstractHttpServer *server = nullptr;
    QAbstractHttpServer *mediaServer = nullptr;
    quint16 port = 0;
    quint16 mediaPort = 0;

    QList<RecordedRequest> requests;
    QHash<QString, Fault> faults;

    // Everything users change: accounts, sessions, coins, orders, chat...
    ServiceDatabase db;

    std::unique_ptr<MediaGenerator> media;
    QColor episodeColour; // invalid: the moving test picture
    QHash<int, QByteArray> posters;            // painted once per film

    // Answers held back by a stall, until their connection goes away.
    std::list<std::pair<QPointer<QTcpSocket>, std::unique_ptr<QHttpServerResponder>>> stalled;

    RecordedRequest record(const QHttpServerRequest &request);
    const Fault *faultFor(const QString &path) const;
    void hold(const QHttpServerRequest &request, QTcpSocket *socket, Responders makeResponder);
    bool applyFault(const Fault &fault, const QHttpServerRequest &request, QTcpSocket *socket,
                    Responders makeResponder, bool close);
    void handle(const QHttpServerRequest &request, QTcpSocket *socket, Responders makeResponder);
    void handleMedia(const QHttpServerRequest &request, QTcpSocket *socket, Responders makeResponder);
    Reply route(const QString &method, const QString &path, const RecordedRequest &recorded);
    Reply login(const QJsonObject &body);
    Reply registerAccount(const QJsonObject &body);
    Reply profile(const QString &method, const RecordedRequest &recorded);
    Reply echo(const RecordedRequest &recorded);
    Reply me(const QString &method, const RecordedRequest &recorded);
    QString owner(const RecordedRequest &recorded);
    QString issueToken(const QString &username);
    // The new account's first token; empty when it cannot be made.
    QString createAccount(const QString &username, const QString &password, const QString &inviteCode);
    // The demo account and its watching state, where the database has none yet.
    void seed();
    void resetWatching();

    // Accounts in the database.
    std::optional<Account> account(const QString &username);
    bool hasAccount(const QString &username);
    void addCoins(const QString &username, qint64 delta);
    void extendMembership(const QString &username, qint64 days);
    // The account whose own invite code the user typed (in any case, with
    // white space around it): its name and the code as it was issued.
    struct Inviter {
        QString username;
        QString code;
    };
    std::optional<Inviter> inviterByCode(const QString &typed);
    // Credits the inviter whose own code is `code` for the new invitee, once.
    void rewardInviter(const QString &invitee, const QString &code);

    // Later subsystems keep their state here, made on first use by their own files.
    std::shared_ptr<StudioServiceState> studio;
    std::shared_ptr<FormsServiceState> forms;

    // Watching.
    std::optional<Reply> routeWatching(const QString &method, const QString &path, const RecordedRequest &recorded);
    std::optional<Watching> watcher(const RecordedRequest &recorded);
    // Moves a film to the front of one of the account's lists.
    void putFirst(const QString &username, const char *list, int film, int ep = 0);
    QJsonObject filmJson(const Catalogue::Film &film, const Watching *watcher) const;
    QUrl mediaBase() const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(mediaPort)); }
    QUrl episodeURL(int film, int ep) const;
    Reply cover(const QString &method, const QString &path);
    Reply recommendations(const RecordedRequest &recorded);
    Reply catalog(const RecordedRequest &recorded);
    Reply filmPage(const QList<int> &ids, const RecordedRequest &recorded, QJsonObject extra = {});
    Reply personalList(const QString &path, const RecordedRequest &recorded);
    Reply profileLinks() const;
    Reply video(int id, const RecordedRequest &recorded);
    Reply likeState(int id, const QString &method, const RecordedRequest &recorded);
    Reply play(const RecordedRequest &recorded);
    Reply progress(const RecordedRequest &recorded);
    Reply favorite(const RecordedRequest &recorded);
    Reply commentList(int id, const QString &method, const RecordedRequest &recorded);
    int favoritesOf(int film);
    int likesOf(int film);
    void sendMedia(QPointer<QTcpSocket> socket, const QString &method, const QByteArray &range, const QByteArray &body,
                   const QByteArray &contentType, std::optional<Fault> fault, const QHttpServerRequest *request,
                   Responders makeResponder, bool close);
};

// The endpoints of one subsystem: a reply for the paths it owns, none for the rest.
using Endpoints = std::optional<Reply> (*)(LocalService::Private &, const QString &method, const QString &path,
                                           const LocalService::RecordedRequest &);
std::optional<Reply> studioEndpoints(LocalService::Private &, const QString &method, const QString &path,
                                     const LocalService::RecordedRequest &);
std::optional<Reply> formsEndpoints(LocalService::Private &, const QString &method, const QString &path,
                                    const LocalService::RecordedRequest &);
std::optional<Reply> mineEndpoints(LocalService::Private &, const QString &method, const QString &path,
                                   const LocalService::RecordedRequest &);
std::optional<Reply> commerceEndpoints(LocalService::Private &, const QString &method, const QString &path,
                                      const LocalService::RecordedRequest &);
// The cashier page of an order and its pay action, outside "/api".
std::optional<Reply> commerceCashier(LocalService::Private &, const QString &method, const QString &path,
                                     const LocalService::RecordedRequest &);

// The studio's pictures, served outside "/api" under "/studio-art/".
Reply studioArt(LocalService::Private &, const QString &method, const QString &path);

// Each subsystem adds its own keys to the reply of "/profile/links".
void addStudioLinks(const LocalService::Private &, QJsonObject &links);
void addMineLinks(const LocalService::Private &, QJsonObject &links);
