#include "LocalService.h"

#include "Catalogue.h"
#include "MediaGenerator.h"

#include <QAbstractHttpServer>
#include <QDir>
#include <QFile>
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

#include <functional>
#include <list>

namespace {
qsizetype perceivedLength(const QString &text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() > 0)
        ++count;
    return count;
}
}

namespace {

// A long-running service must not grow without bound.
constexpr qsizetype maxRecordedRequests = 1000;

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 206: return "Partial Content";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 402: return "Payment Required";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 409: return "Conflict";
    case 416: return "Range Not Satisfiable";
    case 422: return "Unprocessable Entity";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

QString methodName(QHttpServerRequest::Method method)
{
    using M = QHttpServerRequest::Method;
    switch (method) {
    case M::Get: return QStringLiteral("GET");
    case M::Put: return QStringLiteral("PUT");
    case M::Delete: return QStringLiteral("DELETE");
    case M::Post: return QStringLiteral("POST");
    case M::Head: return QStringLiteral("HEAD");
    case M::Options: return QStringLiteral("OPTIONS");
    case M::Patch: return QStringLiteral("PATCH");
    case M::Connect: return QStringLiteral("CONNECT");
    case M::Trace: return QStringLiteral("TRACE");
    default: return QStringLiteral("UNKNOWN");
    }
}

QByteArray compact(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QJsonObject detailObject(const QString &detail)
{
    return QJsonObject{{QStringLiteral("detail"), detail}};
}

QString randomToken()
{
    quint32 words[6];
    QRandomGenerator::system()->fillRange(words);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(words), sizeof words)
                                   .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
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

// Per-account watching state: what a sign-in carries from film to film.
struct Watching {
    int coins = 0;
    QSet<qint64> unlocked;              // film id << 16 | episode
    QHash<int, std::pair<int, int>> progress; // film id -> (episode, seconds)
    QList<int> watched;                 // film ids, latest first
    QList<int> liked;                   // film ids, latest first
    QList<int> favorites;               // film ids, latest first
    QList<int> purchased;               // film ids, latest purchase first
    QHash<int, int> lastPurchase;       // film id -> the episode bought last
};

qint64 episodeKey(int film, int ep)
{
    return (qint64(film) << 16) | qint64(ep);
}

// A query as servers read a form: "+" is a space, then percent-decoding.
QHash<QString, QString> formDecode(const QByteArray &raw)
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
std::optional<qint64> queryInt(const QHash<QString, QString> &query, const QString &name, qint64 fallback)
{
    const auto it = query.constFind(name);
    if (it == query.cend() || it->isEmpty())
        return fallback;
    bool ok = false;
    const qint64 value = it->toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

// A JSON number with an integral value: what the app sends for ids and episodes.
std::optional<qint64> jsonInteger(const QJsonValue &value)
{
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    if (number != double(qint64(number)))
        return std::nullopt;
    return qint64(number);
}

std::optional<QJsonObject> jsonBody(const QByteArray &body)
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
    QString inviteCode;
    QString latestToken;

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

// Writes a whole reply by hand: the 6.4 responder knows only the standard
// statuses, and a fault may ask for any.
QByteArray replyHead(const Reply &reply, bool close)
{
    QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reasonPhrase(reply.status) + "\r\n";
    if (!reply.contentType.isEmpty())
        head += "Content-Type: " + reply.contentType + "\r\n";
    if (reply.status != 204 && reply.status >= 200)
        head += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
    for (const auto &[name, value] : reply.headers)
        head += name + ": " + value + "\r\n";
    if (close)
        head += "Connection: close\r\n";
    head += "\r\n";
    return head;
}

void writeReply(QTcpSocket *socket, const Reply &reply, bool close)
{
    if (!socket || socket->state() != QAbstractSocket::ConnectedState)
        return;
    socket->write(replyHead(reply, close));
    if (reply.status != 204 && !reply.headOnly)
        socket->write(reply.body);
    if (close)
        socket->disconnectFromHost();
}

using Responders = QHttpServerResponder (*)(const QHttpServerRequest &, QTcpSocket *);
using Handler = std::function<void(const QHttpServerRequest &, QTcpSocket *, Responders)>;

class Server final : public QAbstractHttpServer {
public:
    Server(Handler handler, QObject *parent) : QAbstractHttpServer(parent), m_handler(std::move(handler)) {}

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override
    {
        m_handler(request, socket, &QAbstractHttpServer::makeResponder);
        return true;
    }

    void missingHandler(const QHttpServerRequest &, QTcpSocket *socket) override
    {
        writeReply(socket, Reply::error(404, QStringLiteral("未找到")), false);
    }

private:
    Handler m_handler;
};
}

namespace {
const QString filmMissing = QStringLiteral("短剧不存在");
const QString badRequest = QStringLiteral("请求格式不正确");
const QString signInFirst = QStringLiteral("请先登录");
}

struct LocalService::Private {
    QString certificateFolder;
    QAbstractHttpServer *server = nullptr;
    QAbstractHttpServer *mediaServer = nullptr;
    quint16 port = 0;
    quint16 mediaPort = 0;

    QList<RecordedRequest> requests;
    QHash<QString, Fault> faults;

    QHash<QString, Account> accounts;          // by username
    QHash<QString, QString> tokenOwners;       // token -> username
    QHash<QString, Watching> watching;         // by username
    qint64 nextPublicId = 10000001;

    std::unique_ptr<MediaGenerator> media;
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
    QString owner(const RecordedRequest &recorded) const;
    QString issueToken(const QString &username);
    void createAccount(const QString &username, const QString &password, const QString &inviteCode);

    // Watching.
    Watching *watcher(const RecordedRequest &recorded);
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
    int favoritesOf(int film) const;
    int likesOf(int film) const;
    void sendMedia(QPointer<QTcpSocket> socket, const QString &method, const QByteArray &range, const QByteArray &body,
                   const QByteArray &contentType, std::optional<Fault> fault, const QHttpServerRequest *request,
                   Responders makeResponder, bool close);
};

LocalService::RecordedRequest LocalService::Private::record(const QHttpServerRequest &request)
{
    RecordedRequest recorded;
    recorded.method = methodName(request.method());
    const QUrl url = request.url();
    recorded.path = url.path(QUrl::FullyDecoded);
    recorded.rawQuery = url.query(QUrl::FullyEncoded).toUtf8();
    for (const auto &[name, value] : request.headers()) {
        const QByteArray key = name.toLower();
        auto it = recorded.headers.find(key);
        if (it == recorded.headers.end())
            recorded.headers.insert(key, value);
        else
            it.value() += ", " + value;
    }
    recorded.body = request.body();
    requests.append(recorded);
    if (requests.size() > maxRecordedRequests)
        requests.remove(0, requests.size() - maxRecordedRequests);
    return recorded;
}

const LocalService::Fault *LocalService::Private::faultFor(const QString &path) const
{
    auto fault = faults.constFind(path);
    if (fault == faults.cend())
        fault = faults.constFind(QString());
    if (fault == faults.cend() || fault->kind == FaultKind::None)
        return nullptr;
    return &*fault;
}

void LocalService::Private::hold(const QHttpServerRequest &request, QTcpSocket *socket, Responders makeResponder)
{
    // Held, never written; dropped with its connection.
    QPointer<QTcpSocket> guard(socket);
    stalled.emplace_back(guard, std::make_unique<QHttpServerResponder>(makeResponder(request, socket)));
    QObject::connect(socket, &QObject::destroyed, server, [this] {
        stalled.remove_if([](const auto &entry) { return entry.first.isNull(); });
    });
}

// True when the fault has answered (or withheld) the reply.
bool LocalService::Private::applyFault(const Fault &fault, const QHttpServerRequest &request, QTcpSocket *socket,
                                       Responders makeResponder, bool close)
{
    switch (fault.kind) {
    case FaultKind::Status: {
        Reply reply{fault.status, {}, {}};
        if (fault.detail) {
            reply.body = compact(detailObject(*fault.detail));
            reply.contentType = "application/json";
        }
        writeReply(socket, reply, close);
        return true;
    }
    case FaultKind::RawBody:
        writeReply(socket, Reply{fault.status, fault.body, fault.contentType}, close);
        return true;
    case FaultKind::Stall:
        hold(request, socket, makeResponder);
        return true;
    case FaultKind::Drop:
        socket->abort();
        return true;
    case FaultKind::None:
        break;
    }
    return false;
}

void LocalService::Private::handle(const QHttpServerRequest &request, QTcpSocket *socket, Responders makeResponder)
{
    const RecordedRequest recorded = record(request);

    QString path = recorded.path;
    const bool underApi = path == QLatin1String("/api") || path.startsWith(QLatin1String("/api/"));
    if (underApi)
        path = path.mid(4);

    const bool close = recorded.headers.value("connection").compare("close", Qt::CaseInsensitive) == 0;

    if (const Fault *fault = faultFor(path); fault && applyFault(*fault, request, socket, makeResponder, close))
        return;

    if (!underApi) {
        // Covers live beside the API, outside "/api".
        writeReply(socket, cover(recorded.method, path), close);
        return;
    }
    writeReply(socket, route(recorded.method, path, recorded), close);
}

Reply LocalService::Private::route(const QString &method, const QString &path, const RecordedRequest &recorded)
{
    if (path == QLatin1String("/echo") || path.startsWith(QLatin1String("/echo/")))
        return echo(recorded);
    if (path == QLatin1String("/account/profile"))
        return profile(method, recorded);

    if (path == QLatin1String("/auth/login") || path == QLatin1String("/auth/register")) {
        if (method != QLatin1String("POST"))
            return Reply::error(405, QStringLiteral("不支持的请求方式"));
        QJsonParseError error{};
        const QJsonDocument document = QJsonDocument::fromJson(recorded.body, &error);
        if (error.error != QJsonParseError::NoError || !document.isObject())
            return Reply::error(400, QStringLiteral("请求格式不正确"));
        return path.endsWith(QLatin1String("login")) ? login(document.object()) : registerAccount(document.object());
    }

    const auto only = [&method](const char *allowed) { return method == QLatin1String(allowed); };
    const Reply wrongMethod = Reply::error(405, QStringLiteral("不支持的请求方式"));
    if (path == QLatin1String("/recommendations"))
        return only("GET") ? recommendations(recorded) : wrongMethod;
    if (path == QLatin1String("/catalog"))
        return only("GET") ? catalog(recorded) : wrongMethod;
    if (path == QLatin1String("/play"))
        return only("POST") ? play(recorded) : wrongMethod;
    if (path == QLatin1String("/progress"))
        return only("POST") ? progress(recorded) : wrongMethod;
    if (path == QLatin1String("/favorite"))
        return only("POST") ? favorite(recorded) : wrongMethod;
    if (path == QLatin1String("/search")) {
        const QHash<QString, QString> query = formDecode(recorded.rawQuery);
        return only("GET") ? filmPage(Catalogue::search(query.value(QStringLiteral("sort")),
                                                        query.value(QStringLiteral("kw")).trimmed(), {}),
                                      recorded)
                           : wrongMethod;
    }
    if (path == QLatin1String("/theater")) {
        const QString channel = formDecode(recorded.rawQuery).value(QStringLiteral("channel"));
        return only("GET") ? filmPage(Catalogue::theater(channel), recorded) : wrongMethod;
    }
    if (path == QLatin1String("/history") || path == QLatin1String("/favorites") || path == QLatin1String("/likes")
        || path == QLatin1String("/purchases"))
        return only("GET") ? personalList(path, recorded) : wrongMethod;
    if (path == QLatin1String("/profile/links"))
        return only("GET") ? profileLinks() : wrongMethod;
    if (path == QLatin1String("/hotwords")) {
        if (!only("GET"))
            return wrongMethod;
        const auto limit = queryInt(formDecode(recorded.rawQuery), QStringLiteral("limit"), 12);
        if (!limit || *limit < 0)
            return Reply::error(400, badRequest);
        QJsonArray words;
        for (const QString &word : Catalogue::hotWords().mid(0, qsizetype(qMin<qint64>(*limit, 100))))
            words.append(word);
        return Reply::json(QJsonObject{{QStringLiteral("items"), words}});
    }
    if (path == QLatin1String("/home")) {
        if (!only("GET"))
            return wrongMethod;
        QJsonArray hero;
        const Watching *state = watcher(recorded);
        for (const int id : Catalogue::search(QStringLiteral("hot"), {}, {}).mid(0, 3))
            hero.append(filmJson(*Catalogue::find(id), state));
        return Reply::json(QJsonObject{{QStringLiteral("hero"), hero}});
    }

    // "/video/<id>", "/video/<id>/like", "/comments/<id>"
    const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (parts.size() >= 2 && parts.size() <= 3) {
        bool numeric = false;
        const int id = parts[1].toInt(&numeric);
        const bool digitsOnly = numeric && !parts[1].startsWith(QLatin1Char('+')) && !parts[1].startsWith(QLatin1Char('-'));
        if (digitsOnly && parts[0] == QLatin1String("video") && parts.size() == 2)
            return only("GET") ? video(id, recorded) : wrongMethod;
        if (digitsOnly && parts[0] == QLatin1String("video") && parts[2] == QLatin1String("like"))
            return likeState(id, method, recorded);
        if (digitsOnly && parts[0] == QLatin1String("comments") && parts.size() == 2)
            return commentList(id, method, recorded);
    }
    return Reply::error(404, QStringLiteral("未找到"));
}

Reply LocalService::Private::echo(const RecordedRequest &recorded)
{
    QJsonObject headers;
    for (auto it = recorded.headers.cbegin(); it != recorded.headers.cend(); ++it)
        headers.insert(QString::fromLatin1(it.key()), QString::fromUtf8(it.value()));
    return Reply::json(QJsonObject{
        {QStringLiteral("method"), recorded.method},
        {QStringLiteral("path"), recorded.path},
        {QStringLiteral("query"), QString::fromUtf8(recorded.rawQuery)},
        {QStringLiteral("headers"), headers},
        {QStringLiteral("body"), QString::fromUtf8(recorded.body)},
    });
}

Reply LocalService::Private::login(const QJsonObject &body)
{
    const QString username = body.value(QStringLiteral("username")).toString();
    const QJsonValue password = body.value(QStringLiteral("password"));
    const auto account = accounts.constFind(username);
    if (account == accounts.cend() || !password.isString() || password.toString() != account->password)
        return Reply::error(401, QStringLiteral("账号或密码错误"));
    return Reply::json(QJsonObject{{QStringLiteral("token"), issueToken(username)}});
}

Reply LocalService::Private::registerAccount(const QJsonObject &body)
{
    const QJsonValue username = body.value(QStringLiteral("username"));
    const QJsonValue password = body.value(QStringLiteral("password"));
    if (!username.isString() || !password.isString() || username.toString().trimmed().isEmpty()
        || password.toString().isEmpty())
        return Reply::error(400, QStringLiteral("请填写账号和密码"));
    const QString name = username.toString();
    if (accounts.contains(name))
        return Reply::error(400, QStringLiteral("用户名已存在"));
    createAccount(name, password.toString(), body.value(QStringLiteral("invite_code")).toString());
    return Reply::json(QJsonObject{{QStringLiteral("token"), accounts.value(name).latestToken}});
}

QString LocalService::Private::owner(const RecordedRequest &recorded) const
{
    const QByteArray header = recorded.headers.value("authorization");
    static const QByteArray scheme = "bearer ";
    if (header.size() <= scheme.size() || header.left(scheme.size()).toLower() != scheme)
        return {};
    return tokenOwners.value(QString::fromUtf8(header.mid(scheme.size()).trimmed()));
}

Reply LocalService::Private::profile(const QString &method, const RecordedRequest &recorded)
{
    const QString username = owner(recorded);
    if (username.isEmpty() || !accounts.contains(username))
        return Reply::error(401, QStringLiteral("请先登录"));
    Account &account = accounts[username];

    if (method == QLatin1String("PATCH")) {
        QJsonParseError error{};
        const QJsonDocument document = QJsonDocument::fromJson(recorded.body, &error);
        if (error.error != QJsonParseError::NoError || !document.isObject())
            return Reply::error(400, QStringLiteral("请求格式不正确"));
        const QJsonObject body = document.object();
        // Validate everything before changing anything.
        for (const QString key : {QStringLiteral("nickname"), QStringLiteral("bio"), QStringLiteral("avatar_key")}) {
            if (body.contains(key) && !body.value(key).isString())
                return Reply::error(400, QStringLiteral("资料格式不正确"));
        }
        const auto scalars = [](const QString &text) { return text.toUcs4().size(); };
        if (body.contains(QStringLiteral("nickname"))) {
            const qsizetype count = scalars(body.value(QStringLiteral("nickname")).toString().trimmed());
            if (count < 1 || count > 24)
                return Reply::error(400, QStringLiteral("昵称需为1到24个字"));
        }
        if (body.contains(QStringLiteral("bio")) && scalars(body.value(QStringLiteral("bio")).toString().trimmed()) > 160)
            return Reply::error(400, QStringLiteral("简介不能超过160个字"));
        if (body.contains(QStringLiteral("nickname")))
            account.nickname = body.value(QStringLiteral("nickname")).toString().trimmed();
        if (body.contains(QStringLiteral("bio")))
            account.bio = body.value(QStringLiteral("bio")).toString().trimmed();
        if (body.contains(QStringLiteral("avatar_key")))
            account.avatarKey = body.value(QStringLiteral("avatar_key")).toString().trimmed();
    } else if (method != QLatin1String("GET")) {
        return Reply::error(405, QStringLiteral("不支持的请求方式"));
    }
    return Reply::json(QJsonObject{{QStringLiteral("user"), account.profile()}});
}

QString LocalService::Private::issueToken(const QString &username)
{
    auto account = accounts.find(username);
    if (account == accounts.end())
        return {};
    const QString token = randomToken();
    tokenOwners.insert(token, username);
    account->latestToken = token;
    return token;
}

void LocalService::Private::createAccount(const QString &username, const QString &password, const QString &inviteCode)
{
    Account account;
    account.password = password;
    account.publicId = nextPublicId++;
    account.nickname = username;
    account.inviteCode = inviteCode;
    accounts.insert(username, account);
    issueToken(username);
}

// ---- Watching -------------------------------------------------------------

Watching *LocalService::Private::watcher(const RecordedRequest &recorded)
{
    const QString username = owner(recorded);
    if (username.isEmpty() || !accounts.contains(username))
        return nullptr;
    return &watching[username];
}

int LocalService::Private::likesOf(int film) const
{
    const Catalogue::Film *record = Catalogue::find(film);
    int count = record ? record->baseLikes : 0;
    for (const Watching &state : watching)
        count += state.liked.contains(film) ? 1 : 0;
    return count;
}

int LocalService::Private::favoritesOf(int film) const
{
    const Catalogue::Film *record = Catalogue::find(film);
    int count = record ? record->baseFavorites : 0;
    for (const Watching &state : watching)
        count += state.favorites.contains(film) ? 1 : 0;
    return count;
}

QJsonObject LocalService::Private::filmJson(const Catalogue::Film &film, const Watching *watcher) const
{
    // Where the account left off, for "continue watching".
    std::pair<int, int> saved{1, 0};
    if (watcher)
        saved = watcher->progress.value(film.id, saved);
    QJsonArray tags;
    for (const QString &tag : film.tags)
        tags.append(tag);
    return QJsonObject{
        {QStringLiteral("id"), film.id},
        {QStringLiteral("title"), film.title},
        {QStringLiteral("cover"), Catalogue::cover(film, QUrl(QStringLiteral("https://localhost:%1").arg(port)), mediaBase())},
        {QStringLiteral("tags"), tags},
        {QStringLiteral("ep_count"), film.episodeCount},
        {QStringLiteral("ep"), saved.first},
        {QStringLiteral("position"), saved.second},
    };
}

QUrl LocalService::Private::episodeURL(int film, int ep) const
{
    return mediaBase().resolved(QUrl(QStringLiteral("/media/%1/%2.mp4").arg(film).arg(ep)));
}

Reply LocalService::Private::cover(const QString &method, const QString &path)
{
    static const QString prefix = QStringLiteral("/covers/");
    if (!path.startsWith(prefix) || !path.endsWith(QLatin1String(".jpg")))
        return Reply::error(404, QStringLiteral("未找到"));
    if (method != QLatin1String("GET") && method != QLatin1String("HEAD"))
        return Reply::error(405, QStringLiteral("不支持的请求方式"));
    const QString name = path.mid(prefix.size(), path.size() - prefix.size() - 4);
    bool ok = false;
    const int id = name.toInt(&ok);
    if (!ok || name.startsWith(QLatin1Char('+')) || !Catalogue::find(id))
        return Reply::error(404, QStringLiteral("未找到"));
    Reply reply;
    if (id == Catalogue::htmlCoverFilm) {
        // A cover address that answers with a web page instead of a picture.
        reply.body = "<!DOCTYPE html><html><body><h1>404</h1></body></html>";
        reply.contentType = "text/html; charset=utf-8";
    } else {
        auto it = posters.find(id);
        if (it == posters.end())
            it = posters.insert(id, MediaGenerator::posterJpeg(id));
        reply.body = *it;
        reply.contentType = "image/jpeg";
    }
    reply.headOnly = method == QLatin1String("HEAD");
    return reply;
}

Reply LocalService::Private::recommendations(const RecordedRequest &recorded)
{
    const QHash<QString, QString> query = formDecode(recorded.rawQuery);
    const auto size = queryInt(query, QStringLiteral("size"), 20);
    const auto seed = queryInt(query, QStringLiteral("seed"), 0);
    const auto previous = queryInt(query, QStringLiteral("previous"), 0);
    if (!size || !seed || !previous || *size < 1)
        return Reply::error(400, badRequest);
    // The cursor is "r" and the offset of the next film in the seed's order.
    const QString after = query.value(QStringLiteral("after"));
    qint64 offset = 0;
    if (!after.isEmpty()) {
        bool ok = false;
        offset = after.startsWith(QLatin1Char('r')) ? after.mid(1).toLongLong(&ok) : -1;
        if (!ok || offset < 0)
            return Reply::error(400, QStringLiteral("推荐已过期，请刷新"));
    }
    const QList<int> order = Catalogue::recommendationOrder(*seed, int(*previous));
    const qint64 pageSize = qMin<qint64>(*size, 50);
    const Watching *state = watcher(recorded);
    QJsonArray items;
    for (qint64 i = offset; i < order.size() && i < offset + pageSize; ++i)
        items.append(filmJson(*Catalogue::find(order[i]), state));
    const qint64 next = offset + items.size();
    const bool more = next < order.size();
    return Reply::json(QJsonObject{
        {QStringLiteral("items"), items},
        {QStringLiteral("next_cursor"), more ? QStringLiteral("r%1").arg(next) : QString()},
        {QStringLiteral("has_more"), more},
    });
}

Reply LocalService::Private::catalog(const RecordedRequest &recorded)
{
    const QHash<QString, QString> query = formDecode(recorded.rawQuery);
    const QList<int> ids = Catalogue::search(query.value(QStringLiteral("sort")), query.value(QStringLiteral("q")),
                                             query.value(QStringLiteral("category")));
    return filmPage(ids, recorded,
                    QJsonObject{{QStringLiteral("categories"), QJsonArray::fromStringList(Catalogue::categories())}});
}

// One page of films by "page" (from 1) and "size" (at most 50).
Reply LocalService::Private::filmPage(const QList<int> &ids, const RecordedRequest &recorded, QJsonObject extra)
{
    const QHash<QString, QString> query = formDecode(recorded.rawQuery);
    const auto size = queryInt(query, QStringLiteral("size"), 20);
    const auto page = queryInt(query, QStringLiteral("page"), 1);
    if (!size || !page || *size < 1 || *page < 1)
        return Reply::error(400, badRequest);
    const qint64 pageSize = qMin<qint64>(*size, 50);
    const qint64 first = (*page - 1) * pageSize;
    const Watching *state = watcher(recorded);
    QJsonArray items;
    for (qint64 i = first; i < ids.size() && i < first + pageSize; ++i)
        items.append(filmJson(*Catalogue::find(ids[i]), state));
    extra.insert(QStringLiteral("items"), items);
    extra.insert(QStringLiteral("total"), ids.size());
    extra.insert(QStringLiteral("page"), *page);
    extra.insert(QStringLiteral("has_more"), first + items.size() < ids.size());
    return Reply::json(extra);
}

// Films of the account, latest first. Purchases carry the episode bought
// last as "ep", so the list opens where the purchase was.
Reply LocalService::Private::personalList(const QString &path, const RecordedRequest &recorded)
{
    const Watching *state = watcher(recorded);
    if (!state)
        return Reply::error(401, signInFirst);
    if (path == QLatin1String("/purchases")) {
        Reply reply = filmPage(state->purchased, recorded);
        if (reply.status != 200)
            return reply;
        QJsonObject object = QJsonDocument::fromJson(reply.body).object();
        QJsonArray items = object.value(QStringLiteral("items")).toArray();
        for (qsizetype i = 0; i < items.size(); ++i) {
            QJsonObject film = items[i].toObject();
            const int id = film.value(QStringLiteral("id")).toInt();
            const int bought = state->lastPurchase.value(id, 1);
            const auto saved = state->progress.value(id, {bought, 0});
            film.insert(QStringLiteral("ep"), bought);
            film.insert(QStringLiteral("position"), saved.first == bought ? saved.second : 0);
            items[i] = film;
        }
        object.insert(QStringLiteral("items"), items);
        return Reply::json(object);
    }
    if (path == QLatin1String("/likes"))
        return filmPage(state->liked, recorded);
    return filmPage(path == QLatin1String("/history") ? state->watched : state->favorites, recorded);
}

// The server-configured links of the profile; "theater" lists the channels of
// the theater tab, one of them switched off.
Reply LocalService::Private::profileLinks() const
{
    QJsonArray theater;
    for (const auto &[key, title, enabled] : Catalogue::theaterChannels()) {
        theater.append(QJsonObject{{QStringLiteral("key"), key},
                                   {QStringLiteral("title"), title},
                                   {QStringLiteral("enabled"), enabled}});
    }
    return Reply::json(QJsonObject{{QStringLiteral("theater"), theater}});
}

Reply LocalService::Private::video(int id, const RecordedRequest &recorded)
{
    const Catalogue::Film *film = Catalogue::find(id);
    if (!film)
        return Reply::error(404, filmMissing);
    const Watching *state = watcher(recorded);
    QJsonArray episodes;
    for (const int ep : Catalogue::episodeOrder(*film)) {
        episodes.append(QJsonObject{
            {QStringLiteral("ep"), ep},
            {QStringLiteral("free"), Catalogue::isFree(*film, ep)},
            {QStringLiteral("unlocked"), state && state->unlocked.contains(episodeKey(id, ep))},
            {QStringLiteral("playable"), Catalogue::isPlayable(*film, ep)},
        });
    }
    QJsonObject object = filmJson(*film, state);
    object.insert(QStringLiteral("eps"), episodes);
    object.insert(QStringLiteral("description"), film->description);
    object.insert(QStringLiteral("ep_price"), film->price);
    object.insert(QStringLiteral("favorite"), state && state->favorites.contains(id));
    return Reply::json(QJsonObject{{QStringLiteral("video"), object}});
}

Reply LocalService::Private::play(const RecordedRequest &recorded)
{
    const auto body = jsonBody(recorded.body);
    if (!body)
        return Reply::error(400, badRequest);
    const auto id = jsonInteger(body->value(QStringLiteral("video_id")));
    const auto ep = jsonInteger(body->value(QStringLiteral("ep")));
    const QJsonValue allowValue = body->value(QStringLiteral("allow_charge"));
    if (!id || !ep || !(allowValue.isUndefined() || allowValue.isBool()))
        return Reply::error(400, badRequest);
    const bool allowCharge = allowValue.toBool(false);
    const Catalogue::Film *film = Catalogue::find(int(*id));
    if (!film)
        return Reply::error(404, filmMissing);
    if (*ep < 1 || *ep > film->episodeCount)
        return Reply::error(404, QStringLiteral("该集不存在"));
    const int number = int(*ep);
    if (!Catalogue::isPlayable(*film, number))
        return Reply::error(409, QStringLiteral("该集暂未上线"));

    Watching *state = watcher(recorded);
    QJsonObject reply{
        {QStringLiteral("video_id"), film->id},
        {QStringLiteral("ep"), number},
        {QStringLiteral("charged"), 0},
    };
    const bool open = Catalogue::isFree(*film, number) || (state && state->unlocked.contains(episodeKey(film->id, number)));
    if (!open) {
        const QJsonObject locked{{QStringLiteral("locked"), true}, {QStringLiteral("price"), film->price}};
        if (!state)
            return Reply::error(401, signInFirst, locked);
        if (!allowCharge)
            return Reply::error(402, QStringLiteral("解锁第 %1 集需要 %2 金币").arg(number).arg(film->price), locked);
        if (state->coins < film->price) {
            QJsonObject short_ = locked;
            short_.insert(QStringLiteral("coins"), state->coins);
            return Reply::error(402, QStringLiteral("金币不足"), short_);
        }
        state->coins -= film->price;
        state->unlocked.insert(episodeKey(film->id, number));
        state->purchased.removeAll(film->id);
        state->purchased.prepend(film->id);
        state->lastPurchase.insert(film->id, number);
        reply.insert(QStringLiteral("charged"), film->price);
    }
    if (state)
        reply.insert(QStringLiteral("coins"), state->coins);
    reply.insert(QStringLiteral("url"), episodeURL(film->id, number).toString());
    return Reply::json(reply);
}

Reply LocalService::Private::progress(const RecordedRequest &recorded)
{
    Watching *state = watcher(recorded);
    if (!state)
        return Reply::error(401, signInFirst);
    const auto body = jsonBody(recorded.body);
    if (!body)
        return Reply::error(400, badRequest);
    const auto id = jsonInteger(body->value(QStringLiteral("video_id")));
    const auto ep = jsonInteger(body->value(QStringLiteral("ep")));
    const auto position = jsonInteger(body->value(QStringLiteral("position")));
    if (!id || !ep || !position || *position < 0)
        return Reply::error(400, badRequest);
    const Catalogue::Film *film = Catalogue::find(int(*id));
    if (!film)
        return Reply::error(404, filmMissing);
    if (*ep < 1 || *ep > film->episodeCount)
        return Reply::error(400, QStringLiteral("该集不存在"));
    state->progress.insert(film->id, {int(*ep), int(qMin<qint64>(*position, 1 << 30))});
    state->watched.removeAll(film->id);
    state->watched.prepend(film->id);
    return Reply::json(QJsonObject{{QStringLiteral("ok"), true}});
}

Reply LocalService::Private::likeState(int id, const QString &method, const RecordedRequest &recorded)
{
    const Catalogue::Film *film = Catalogue::find(id);
    if (!film)
        return Reply::error(404, filmMissing);
    Watching *state = watcher(recorded);
    if (method == QLatin1String("PUT")) {
        if (!state)
            return Reply::error(401, signInFirst);
        const auto body = jsonBody(recorded.body);
        if (!body || !body->value(QStringLiteral("liked")).isBool())
            return Reply::error(400, badRequest);
        state->liked.removeAll(id);
        if (body->value(QStringLiteral("liked")).toBool())
            state->liked.prepend(id);
        return Reply::json(QJsonObject{{QStringLiteral("liked"), state->liked.contains(id)},
                                       {QStringLiteral("likes"), likesOf(id)}});
    }
    if (method != QLatin1String("GET"))
        return Reply::error(405, QStringLiteral("不支持的请求方式"));
    return Reply::json(QJsonObject{
        {QStringLiteral("liked"), state && state->liked.contains(id)},
        {QStringLiteral("likes"), likesOf(id)},
        {QStringLiteral("favorites"), favoritesOf(id)},
        {QStringLiteral("favorite"), state && state->favorites.contains(id)},
        {QStringLiteral("comments_count"), Catalogue::comments(*film, 0).size()},
    });
}

Reply LocalService::Private::favorite(const RecordedRequest &recorded)
{
    Watching *state = watcher(recorded);
    if (!state)
        return Reply::error(401, signInFirst);
    const auto body = jsonBody(recorded.body);
    const auto id = body ? jsonInteger(body->value(QStringLiteral("video_id"))) : std::nullopt;
    if (!id)
        return Reply::error(400, badRequest);
    if (!Catalogue::find(int(*id)))
        return Reply::error(404, filmMissing);
    const int film = int(*id);
    // A toggle: the request names the film, not the wanted state.
    if (state->favorites.removeAll(film) == 0)
        state->favorites.prepend(film);
    return Reply::json(QJsonObject{{QStringLiteral("favorite"), state->favorites.contains(film)},
                                   {QStringLiteral("favorites"), favoritesOf(film)}});
}

Reply LocalService::Private::commentList(int id, const QString &method, const RecordedRequest &recorded)
{
    const Catalogue::Film *film = Catalogue::find(id);
    if (!film)
        return Reply::error(404, filmMissing);
    if (method == QLatin1String("POST")) {
        if (!watcher(recorded))
            return Reply::error(401, signInFirst);
        const auto body = jsonBody(recorded.body);
        if (!body || !body->value(QStringLiteral("content")).isString() || !jsonInteger(body->value(QStringLiteral("ep"))))
            return Reply::error(400, badRequest);
        // Counted as the app counts: characters as the user sees them.
        const qsizetype length = perceivedLength(body->value(QStringLiteral("content")).toString().trimmed());
        if (length < 2 || length > 300)
            return Reply::error(400, QStringLiteral("请输入 2 至 300 字"));
        // New comments wait for review and are not listed.
        return Reply::json(QJsonObject{{QStringLiteral("pending"), true}});
    }
    if (method != QLatin1String("GET"))
        return Reply::error(405, QStringLiteral("不支持的请求方式"));
    const QHash<QString, QString> query = formDecode(recorded.rawQuery);
    const auto ep = queryInt(query, QStringLiteral("ep"), 0);
    const auto page = queryInt(query, QStringLiteral("page"), 1);
    const auto size = queryInt(query, QStringLiteral("size"), 20);
    if (!ep || !page || !size || *ep < 0 || *page < 1 || *size < 1)
        return Reply::error(400, badRequest);
    QList<QJsonObject> visible;
    const QList<Catalogue::Comment> all = Catalogue::comments(*film, int(*ep));
    for (const Catalogue::Comment &comment : all) {
        if (comment.visible)
            visible.append(comment.json);
    }
    const qint64 pageSize = qMin<qint64>(*size, 50);
    const qint64 first = (*page - 1) * pageSize;
    QJsonArray items;
    for (qint64 i = first; i < visible.size() && i < first + pageSize; ++i)
        items.append(visible[i]);
    return Reply::json(QJsonObject{
        {QStringLiteral("items"), items},
        {QStringLiteral("total"), visible.size()},
        {QStringLiteral("display_total"), all.size()},
        {QStringLiteral("has_more"), first + items.size() < visible.size()},
    });
}

// ---- Media listener ---------------------------------------------------------

void LocalService::Private::handleMedia(const QHttpServerRequest &request, QTcpSocket *socket, Responders makeResponder)
{
    const RecordedRequest recorded = record(request);
    const QString &path = recorded.path;
    const bool close = recorded.headers.value("connection").compare("close", Qt::CaseInsensitive) == 0;
    const QByteArray range = recorded.headers.value("range");

    std::optional<Fault> fault;
    if (const Fault *found = faultFor(path)) {
        const bool midway = (found->kind == FaultKind::Stall || found->kind == FaultKind::Drop) && found->partialBytes >= 0;
        if (!midway) {
            applyFault(*found, request, socket, makeResponder, close);
            return;
        }
        fault = *found;
    }
    const bool readable = recorded.method == QLatin1String("GET") || recorded.method == QLatin1String("HEAD");

    if (path.startsWith(QLatin1String("/covers/"))) {
        const Reply reply = cover(recorded.method, path);
        if (reply.status != 200) {
            writeReply(socket, reply, close);
            return;
        }
        sendMedia(socket, recorded.method, range, reply.body, reply.contentType, fault, &request, makeResponder, close);
        return;
    }

    // "/media/<film>/<ep>.mp4"
    const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    bool filmOk = false, epOk = false;
    const Catalogue::Film *film = nullptr;
    int ep = 0;
    if (parts.size() == 3 && parts[0] == QLatin1String("media") && parts[2].endsWith(QLatin1String(".mp4"))) {
        film = Catalogue::find(parts[1].toInt(&filmOk));
        ep = parts[2].chopped(4).toInt(&epOk);
    }
    if (!filmOk || !epOk || !film || !Catalogue::isPlayable(*film, ep)) {
        writeReply(socket, Reply::error(404, QStringLiteral("未找到")), close);
        return;
    }
    if (!readable) {
        writeReply(socket, Reply::error(405, QStringLiteral("不支持的请求方式")), close);
        return;
    }
    MediaGenerator::Clip clip;
    clip.width = film->landscape ? 320 : 180;
    clip.height = film->landscape ? 180 : 320;
    clip.seconds = Catalogue::episodeSeconds(*film, ep);
    QPointer<QTcpSocket> guard(socket);
    // The request object does not outlive this call; a midway stall after an
    // asynchronous clip is held by its socket alone.
    const QString method = recorded.method;
    media->obtain(clip, socket, [this, guard, method, range, fault, makeResponder, close](const QString &file) {
        if (!guard)
            return;
        QFile in(file);
        if (file.isEmpty() || !in.open(QIODevice::ReadOnly)) {
            writeReply(guard, Reply::error(503, QStringLiteral("片源生成失败")), close);
            return;
        }
        sendMedia(guard, method, range, in.readAll(), "video/mp4", fault, nullptr, makeResponder, close);
    });
}

void LocalService::Private::sendMedia(QPointer<QTcpSocket> socket, const QString &method, const QByteArray &range,
                                      const QByteArray &body, const QByteArray &contentType, std::optional<Fault> fault,
                                      const QHttpServerRequest *request, Responders makeResponder, bool close)
{
    if (!socket)
        return;
    Reply reply{200, body, contentType};
    reply.addHeader("Accept-Ranges", "bytes");
    reply.headOnly = method == QLatin1String("HEAD");
    MediaGenerator::ByteRange bytes;
    switch (MediaGenerator::parseRange(range, body.size(), &bytes)) {
    case MediaGenerator::RangeResult::Whole:
        break;
    case MediaGenerator::RangeResult::Partial:
        reply.status = 206;
        reply.body = body.mid(bytes.first, bytes.last - bytes.first + 1);
        reply.addHeader("Content-Range", "bytes " + QByteArray::number(bytes.first) + '-'
                                             + QByteArray::number(bytes.last) + '/' + QByteArray::number(body.size()));
        break;
    case MediaGenerator::RangeResult::Unsatisfiable:
        reply = Reply{416, {}, {}};
        reply.addHeader("Content-Range", "bytes */" + QByteArray::number(body.size()));
        break;
    }
    if (!fault || reply.status == 416) {
        writeReply(socket, reply, close);
        return;
    }
    // A transfer that stops midway: the head promises the whole body.
    socket->write(replyHead(reply, false));
    if (!reply.headOnly)
        socket->write(reply.body.left(fault->partialBytes));
    if (fault->kind == FaultKind::Drop) {
        // Closed after what was written: the client sees the body end early.
        socket->disconnectFromHost();
    } else if (request) {
        hold(*request, socket, makeResponder);
    }
    // Otherwise the connection simply stays open without more data.
}

LocalService::LocalService(QString certificateFolder, QObject *parent)
    : QObject(parent), d(std::make_unique<Private>())
{
    d->certificateFolder = std::move(certificateFolder);
    Private *p = d.get();
    d->server = new Server([p](const QHttpServerRequest &request, QTcpSocket *socket, Responders responders) {
        p->handle(request, socket, responders);
    }, this);
    d->mediaServer = new Server([p](const QHttpServerRequest &request, QTcpSocket *socket, Responders responders) {
        p->handleMedia(request, socket, responders);
    }, this);
    d->media = std::make_unique<MediaGenerator>(QDir::temp().filePath(QStringLiteral("pomelaro-service-media")));
    addAccount(demoUsername, demoPassword);
    d->accounts[demoUsername].nickname = QStringLiteral("柚岚演示账号");
    resetWatching();
}

LocalService::~LocalService()
{
    d->stalled.clear();
    delete d->server;
    delete d->mediaServer;
    d->media.reset();
}

bool LocalService::start(quint16 port, quint16 mediaPort)
{
    if (d->port != 0)
        return true;
    QFile certificateFile(d->certificateFolder + QStringLiteral("/server.pem"));
    QFile keyFile(d->certificateFolder + QStringLiteral("/server.key"));
    if (!certificateFile.open(QIODevice::ReadOnly) || !keyFile.open(QIODevice::ReadOnly)) {
        qWarning("LocalService: no server.pem/server.key in %s", qPrintable(d->certificateFolder));
        return false;
    }
    const QSslCertificate certificate(&certificateFile, QSsl::Pem);
    const QByteArray keyText = keyFile.readAll();
    QSslKey key(keyText, QSsl::Rsa, QSsl::Pem);
    if (key.isNull())
        key = QSslKey(keyText, QSsl::Ec, QSsl::Pem);
    if (certificate.isNull() || key.isNull()) {
        qWarning("LocalService: the certificate or key in %s cannot be read", qPrintable(d->certificateFolder));
        return false;
    }
    d->server->sslSetup(certificate, key);
    // Loopback only: this service must never be reachable from elsewhere.
    d->mediaPort = d->mediaServer->listen(QHostAddress::LocalHost, mediaPort);
    if (d->mediaPort == 0)
        return false;
    d->port = d->server->listen(QHostAddress::LocalHost, port);
    return d->port != 0;
}

quint16 LocalService::mediaPort() const
{
    return d->mediaPort;
}

QUrl LocalService::mediaBaseURL() const
{
    return d->mediaBase();
}

void LocalService::setMediaFolder(const QString &folder)
{
    d->media = std::make_unique<MediaGenerator>(folder);
}

QString LocalService::mediaFolder() const
{
    return d->media->folder();
}

int LocalService::coins(const QString &username) const
{
    if (!d->accounts.contains(username))
        return -1;
    return d->watching.value(username).coins;
}

void LocalService::setCoins(const QString &username, int coins)
{
    if (d->accounts.contains(username))
        d->watching[username].coins = coins;
}

void LocalService::resetWatching()
{
    d->watching.clear();
    for (auto it = d->accounts.cbegin(); it != d->accounts.cend(); ++it)
        d->watching.insert(it.key(), Watching{});
    // The demo account has coins to spend and one episode bought already.
    Watching &demo = d->watching[demoUsername];
    demo.coins = demoCoins;
    demo.unlocked.insert(episodeKey(1, 4));
    demo.purchased.append(1);
    demo.lastPurchase.insert(1, 4);
}

quint16 LocalService::port() const
{
    return d->port;
}

QUrl LocalService::baseURL() const
{
    return QUrl(QStringLiteral("https://localhost:%1").arg(d->port));
}

QList<LocalService::RecordedRequest> LocalService::requests() const
{
    return d->requests;
}

void LocalService::clearRequests()
{
    d->requests.clear();
}

void LocalService::setFault(const QString &path, const Fault &fault)
{
    d->faults.insert(path, fault);
}

void LocalService::clearFaults()
{
    d->faults.clear();
}

void LocalService::addAccount(const QString &username, const QString &password)
{
    d->createAccount(username, password, QString());
}

QString LocalService::tokenFor(const QString &username) const
{
    return d->accounts.value(username).latestToken;
}

QString LocalService::signIn(const QString &username)
{
    return d->issueToken(username);
}

QJsonObject LocalService::profile(const QString &username) const
{
    const auto account = d->accounts.constFind(username);
    return account == d->accounts.cend() ? QJsonObject() : account->profile();
}

void LocalService::reset()
{
    clearFaults();
    clearRequests();
}
