/*
 * Runs a local web service on two loopback listeners: an HTTPS one for the API and the pages
 * beside it, and a plain one for covers and clips. Each request is first recorded, then checked
 * against the faults set by path, and only then reaches a handler, so a fault can answer in place
 * of the real code. handle() strips "/api" and lets route() try handlers until one gives a Reply,
 * while handleMedia() serves bytes with range support and can stop a transfer midway. Both
 * listeners share the request log, the faults and the held connections, and accounts, tokens and
 * rewards live in the database. The constructor opens and seeds that database, and start() must
 * succeed before either address is usable.
 */
#include "ServiceCore.h"

#include <QAbstractHttpServer>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QRandomGenerator>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>

#include <algorithm>
#include <functional>

namespace {

// A long-running service must not grow without bound.
constexpr qsizetype maxRecordedRequests = 1000;

// A fault may use a status outside this table, and the status line still gets a phrase: 418 goes
// out as "HTTP/1.1 418 Status".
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

// Handlers compare methods as text, so these spellings must match the literals they test, such as
// "GET" and "PATCH".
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

// Six 32-bit words are 24 bytes, or 192 random bits. Base64 turns each 3 bytes into 4 characters,
// so a token is 32 characters long, and the URL alphabet keeps '+' and '/' out of it.
QString randomToken()
{
    quint32 words[6];
    QRandomGenerator::system()->fillRange(words);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(words), sizeof words)
                                   .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// Writes a whole reply by hand: the 6.4 responder knows only the standard
// statuses, and a fault may ask for any.
QByteArray replyHead(const Reply &reply, bool close)
{
    QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reasonPhrase(reply.status) + "\r\n";
    if (!reply.contentType.isEmpty())
        head += "Content-Type: " + reply.contentType + "\r\n";
    // A chunked body carries its own framing, so it must not have a Content-Length as well. The
    // name is compared exactly, including case, so a caller has to add the header spelled this
    // way.
    const bool chunked = std::any_of(reply.headers.cbegin(), reply.headers.cend(),
                                     [](const auto &header) { return header.first == "Transfer-Encoding"; });
    // Statuses below 200 and 204 have no body and so get no length. For a HEAD request the length
    // is still that of the full body, because headOnly only stops writeReply from sending it.
    if (reply.status != 204 && reply.status >= 200 && !chunked)
        head += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
    for (const auto &[name, value] : reply.headers)
        head += name + ": " + value + "\r\n";
    if (close)
        head += "Connection: close\r\n";
    head += "\r\n";
    return head;
}

// Puts the head and then the body on the socket, and does nothing when the client has already
// gone. Asynchronous callers can therefore call it without checking the connection state
// themselves.
void writeReply(QTcpSocket *socket, const Reply &reply, bool close)
{
    if (!socket || socket->state() != QAbstractSocket::ConnectedState)
        return;
    socket->write(replyHead(reply, close));
    if (reply.status != 204 && !reply.headOnly)
        socket->write(reply.body);
    // disconnectFromHost lets the pending bytes go out before it closes, so the reply just written
    // is not cut short.
    if (close)
        socket->disconnectFromHost();
}

using Handler = std::function<void(const QHttpServerRequest &, QTcpSocket *, Responders)>;

// Hands every request of one listener to a handler function, so both listeners can use the same
// class with different entry points in Private.
class Server final : public QAbstractHttpServer {
public:
    Server(Handler handler, QObject *parent) : QAbstractHttpServer(parent), m_handler(std::move(handler)) {}

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override
    {
        // makeResponder is a protected member of the Qt base class, so its address is passed along
        // for code outside the class to use. Returning true claims the request, and Qt then does
        // not turn to missingHandler.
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

// Turns Qt's request into a plain copy that handlers can keep using after the request object is
// gone. It runs before the fault check on both listeners, so requests that a fault stalls or drops
// are in the log too.
LocalService::RecordedRequest LocalService::Private::record(const QHttpServerRequest &request)
{
    RecordedRequest recorded;
    recorded.method = methodName(request.method());
    const QUrl url = request.url();
    // The path is stored decoded, ready for comparison with literals, while the query stays
    // encoded so that an escaped '&' or '=' inside a value can still be told from a separator.
    recorded.path = url.path(QUrl::FullyDecoded);
    recorded.rawQuery = url.query(QUrl::FullyEncoded).toUtf8();
    for (const auto &[name, value] : request.headers()) {
        // Lower-cased keys make header lookups independent of the client's spelling, so lookups
        // must use lower case. A repeated header is joined in order of arrival: "a" and then "b"
        // become "a, b".
        const QByteArray key = name.toLower();
        auto it = recorded.headers.find(key);
        if (it == recorded.headers.end())
            recorded.headers.insert(key, value);
        else
            it.value() += ", " + value;
    }
    recorded.body = request.body();
    requests.append(recorded);
    // The oldest entries go first: adding request 1001 removes the first one.
    if (requests.size() > maxRecordedRequests)
        requests.remove(0, requests.size() - maxRecordedRequests);
    return recorded;
}

// An exact path wins over the entry stored under the empty key, which applies to paths with no
// entry of their own. A fault of kind None on an exact path thus exempts that path from the
// general one. The pointer refers into the fault map, so it must not be kept across a change to
// that map.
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
    // The server is the context object, so this connection ends when the server is deleted and the
    // lambda cannot run on a Private that is being torn down.
    QObject::connect(socket, &QObject::destroyed, server, [this] {
        // Qt clears QPointers before it emits destroyed, so the entry of the dying socket already
        // reads as null here.
        stalled.remove_if([](const auto &entry) { return entry.first.isNull(); });
    });
}

// True when the fault has answered (or withheld) the reply.
bool LocalService::Private::applyFault(const Fault &fault, const QHttpServerRequest &request, QTcpSocket *socket,
                                       Responders makeResponder, bool close)
{
    switch (fault.kind) {
    // Without a detail the reply has neither body nor content type. With one, the detail is sent
    // as a JSON object.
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
        // The chunk framing is written by hand, as a size in hexadecimal, the data, and a closing
        // zero chunk. A body of 70000 bytes goes out as chunks of 10000 (65536 bytes) and 1170
        // (4464 bytes), then 0. An empty body is just the zero chunk.
        if (fault.chunked) {
            Reply reply{fault.status, {}, fault.contentType};
            reply.addHeader("Transfer-Encoding", "chunked");
            QByteArray body;
            for (qsizetype at = 0; at < fault.body.size(); at += 65536) {
                const QByteArray chunk = fault.body.mid(at, 65536);
                body += QByteArray::number(chunk.size(), 16) + "\r\n" + chunk + "\r\n";
            }
            reply.body = body + "0\r\n\r\n";
            writeReply(socket, reply, close);
            return true;
        }
        writeReply(socket, Reply{fault.status, fault.body, fault.contentType}, close);
        return true;
    case FaultKind::Stall:
        hold(request, socket, makeResponder);
        return true;
    case FaultKind::Drop:
        // abort() closes at once and discards unsent data, so the client gets no status line at
        // all.
        socket->abort();
        return true;
    case FaultKind::None:
        break;
    }
    return false;
}

// Entry point of the API listener. The order is record, strip the prefix, apply a fault, then
// route.
void LocalService::Private::handle(const QHttpServerRequest &request, QTcpSocket *socket, Responders makeResponder)
{
    const RecordedRequest recorded = record(request);

    QString path = recorded.path;
    // The slash in the second test keeps a path such as "/apix" from counting as part of the API.
    // For a path under it, "/api/auth/me" becomes "/auth/me", which is the form that faults and
    // handlers are keyed by.
    const bool underApi = path == QLatin1String("/api") || path.startsWith(QLatin1String("/api/"));
    if (underApi)
        path = path.mid(4);

    const bool close = recorded.headers.value("connection").compare("close", Qt::CaseInsensitive) == 0;

    // Faults come before any routing, so a request answered by one has no effect on accounts or
    // other stored data.
    if (const Fault *fault = faultFor(path); fault && applyFault(*fault, request, socket, makeResponder, close))
        return;

    if (!underApi) {
        // The cashier page, covers and the studio's art live beside the API, outside "/api".
        if (path.startsWith(QLatin1String("/studio-art/"))) {
            writeReply(socket, studioArt(*this, recorded.method, path), close);
            return;
        }
        // The cashier handler gets the first look at a path outside the API. When it returns
        // nothing, the request is treated as one for a cover.
        const std::optional<Reply> cashier = commerceCashier(*this, recorded.method, path, recorded);
        writeReply(socket, cashier ? *cashier : cover(recorded.method, path), close);
        return;
    }
    writeReply(socket, route(recorded.method, path, recorded), close);
}

// The first match decides, so order matters whenever two handlers could accept a path. A handler
// that returns an empty optional passes the request on, and 404 is left for paths that nobody
// claims.
Reply LocalService::Private::route(const QString &method, const QString &path, const RecordedRequest &recorded)
{
    if (path == QLatin1String("/echo") || path.startsWith(QLatin1String("/echo/")))
        return echo(recorded);
    if (path == QLatin1String("/account/profile"))
        return profile(method, recorded);
    if (path == QLatin1String("/auth/me"))
        return me(method, recorded);

    if (path == QLatin1String("/auth/login") || path == QLatin1String("/auth/register")) {
        if (method != QLatin1String("POST"))
            return Reply::error(405, QStringLiteral("不支持的请求方式"));
        QJsonParseError error{};
        const QJsonDocument document = QJsonDocument::fromJson(recorded.body, &error);
        // Valid JSON is not enough: an array or a bare value is refused too, because login and
        // registration read named fields.
        if (error.error != QJsonParseError::NoError || !document.isObject())
            return Reply::error(400, QStringLiteral("请求格式不正确"));
        // Only the two paths tested above get here, so the ending is enough to tell them apart.
        return path.endsWith(QLatin1String("login")) ? login(document.object()) : registerAccount(document.object());
    }

    // Tried in this order, with the watching routes after them. One that returns a reply, even an
    // error, ends the search.
    for (const Endpoints endpoints : {studioEndpoints, formsEndpoints, mineEndpoints, commerceEndpoints}) {
        if (std::optional<Reply> reply = endpoints(*this, method, path, recorded))
            return *reply;
    }
    if (std::optional<Reply> reply = routeWatching(method, path, recorded))
        return *reply;
    return Reply::error(404, QStringLiteral("未找到"));
}

// Reports the request as the service received it, whatever the method. The path comes from the
// record, so it still includes the "/api" that route() no longer sees, and header names appear in
// lower case.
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

// The method is checked before the token, so a wrong method gives 405 even to a caller who is not
// signed in. The expiry is sent in local time, and as an empty string when no membership is
// running.
Reply LocalService::Private::me(const QString &method, const RecordedRequest &recorded)
{
    if (method != QLatin1String("GET"))
        return Reply::error(405, wrongMethodText);
    const QString username = owner(recorded);
    const std::optional<Account> account = username.isEmpty() ? std::nullopt : this->account(username);
    if (!account)
        return Reply::error(401, signInFirst);
    return Reply::json(QJsonObject{{QStringLiteral("user"), QJsonObject{
        {QStringLiteral("id"), account->publicId},
        {QStringLiteral("username"), username},
        {QStringLiteral("nickname"), account->nickname},
        {QStringLiteral("invite_code"), account->ownInviteCode},
        {QStringLiteral("vip"), account->vip()},
        {QStringLiteral("vip_expire_at"), account->vip() ? account->vipExpiresAt.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")) : QString()},
        {QStringLiteral("coins"), account->coins},
    }}});
}

Reply LocalService::Private::login(const QJsonObject &body)
{
    const QString username = body.value(QStringLiteral("username")).toString();
    const QJsonValue password = body.value(QStringLiteral("password"));
    const std::optional<Account> account = this->account(username);
    // An unknown account and a wrong password get the same answer. The type check matters because
    // toString() turns a non-string value into an empty string, which must not be compared as if
    // it had been typed.
    if (!account || !password.isString() || password.toString() != account->password)
        return Reply::error(401, QStringLiteral("账号或密码错误"));
    return Reply::json(QJsonObject{{QStringLiteral("token"), issueToken(username)}});
}

Reply LocalService::Private::registerAccount(const QJsonObject &body)
{
    const QJsonValue username = body.value(QStringLiteral("username"));
    const QJsonValue password = body.value(QStringLiteral("password"));
    // Trimming here only tests for a blank name. The name is stored as typed, and login looks it
    // up as typed as well.
    if (!username.isString() || !password.isString() || username.toString().trimmed().isEmpty()
        || password.toString().isEmpty())
        return Reply::error(400, QStringLiteral("请填写账号和密码"));
    const QString name = username.toString();
    if (hasAccount(name))
        return Reply::error(400, QStringLiteral("用户名已存在"));
    // Stored as issued, and only when it names an inviter: an unknown code
    // binds nothing, so the account can still bind one later.
    const std::optional<Inviter> inviter = inviterByCode(body.value(QStringLiteral("invite_code")).toString());
    const QString inviteCode = inviter ? inviter->code : QString();
    // Spans the new account and the inviter's reward. createAccount, issueToken and rewardInviter
    // open transactions of their own inside this one, and the commit comes last, reached only when
    // a token was made.
    ServiceDatabase::Transaction transaction(db);
    const QString token = createAccount(name, password.toString(), inviteCode);
    rewardInviter(name, inviteCode);
    if (token.isEmpty() || !transaction.commit())
        return Reply::error(503, storeBusy);
    return Reply::json(QJsonObject{{QStringLiteral("token"), token}});
}

// Finds the user behind an "Authorization: Bearer <token>" header, and returns an empty string
// when there is none. Callers treat an empty name as not signed in.
QString LocalService::Private::owner(const RecordedRequest &recorded)
{
    const QByteArray header = recorded.headers.value("authorization");
    static const QByteArray scheme = "bearer ";
    // The scheme is matched without regard to case, and the size test refuses a header that has
    // nothing after "Bearer ".
    if (header.size() <= scheme.size() || header.left(scheme.size()).toLower() != scheme)
        return {};
    return db.value(QStringLiteral("SELECT username FROM tokens WHERE token = ?"),
                    {QString::fromUtf8(header.mid(scheme.size()).trimmed())}).toString();
}

// Reads the profile on GET and edits it on PATCH. The token is checked before the method here, so
// an unsupported method from someone not signed in gets 401 rather than 405.
Reply LocalService::Private::profile(const QString &method, const RecordedRequest &recorded)
{
    const QString username = owner(recorded);
    std::optional<Account> account = username.isEmpty() ? std::nullopt : this->account(username);
    if (!account)
        return Reply::error(401, QStringLiteral("请先登录"));

    if (method == QLatin1String("PATCH")) {
        QJsonParseError error{};
        const QJsonDocument document = QJsonDocument::fromJson(recorded.body, &error);
        if (error.error != QJsonParseError::NoError || !document.isObject())
            return Reply::error(400, QStringLiteral("请求格式不正确"));
        const QJsonObject body = document.object();
        // Validate everything before changing anything.
        for (const QString key : {QStringLiteral("nickname"), QStringLiteral("bio"), QStringLiteral("avatar_key")}) {
            // An absent key means "leave as it is", but a key that is present must hold a string,
            // so a JSON null is refused rather than taken as a request to clear the field.
            if (body.contains(key) && !body.value(key).isString())
                return Reply::error(400, QStringLiteral("资料格式不正确"));
        }
        // Counts code points rather than UTF-16 units: an emoji outside the basic plane is 1 here,
        // while QString::size() would say 2.
        const auto scalars = [](const QString &text) { return text.toUcs4().size(); };
        if (body.contains(QStringLiteral("nickname"))) {
            const qsizetype count = scalars(body.value(QStringLiteral("nickname")).toString().trimmed());
            // The count is taken after trimming, as the value will be stored, so a nickname of
            // spaces counts 0 and is refused.
            if (count < 1 || count > 24)
                return Reply::error(400, QStringLiteral("昵称需为1到24个字"));
        }
        if (body.contains(QStringLiteral("bio")) && scalars(body.value(QStringLiteral("bio")).toString().trimmed()) > 160)
            return Reply::error(400, QStringLiteral("简介不能超过160个字"));
        // Changes go into the local copy of the account. The update below writes all three
        // columns, and a field the client left out goes back with the value read earlier. The
        // reply is built from the same copy.
        if (body.contains(QStringLiteral("nickname")))
            account->nickname = body.value(QStringLiteral("nickname")).toString().trimmed();
        if (body.contains(QStringLiteral("bio")))
            account->bio = body.value(QStringLiteral("bio")).toString().trimmed();
        if (body.contains(QStringLiteral("avatar_key")))
            account->avatarKey = body.value(QStringLiteral("avatar_key")).toString().trimmed();
        if (!db.exec(QStringLiteral("UPDATE accounts SET nickname = ?, bio = ?, avatar_key = ? WHERE username = ?"),
                     {account->nickname, account->bio, account->avatarKey, username}))
            return Reply::error(503, storeBusy);
    } else if (method != QLatin1String("GET")) {
        return Reply::error(405, QStringLiteral("不支持的请求方式"));
    }
    return Reply::json(QJsonObject{{QStringLiteral("user"), account->profile()}});
}

// Makes a new token and records it twice: in accounts as the latest one, which tokenFor() reports,
// and in tokens, where owner() looks it up. Rows for earlier tokens are not touched. An empty
// result means that the user is unknown or that a write failed.
QString LocalService::Private::issueToken(const QString &username)
{
    const QString token = randomToken();
    ServiceDatabase::Transaction transaction(db);
    int changed = 0;
    // The update runs first and must change exactly one row. For an unknown username it changes
    // none, and the chain stops before a token is inserted for an account that does not exist.
    if (!db.exec(QStringLiteral("UPDATE accounts SET latest_token = ? WHERE username = ?"), {token, username}, &changed)
        || changed != 1
        || !db.exec(QStringLiteral("INSERT INTO tokens (token, username) VALUES (?, ?)"), {token, username})
        || !transaction.commit())
        return {};
    return token;
}

// Inserts the account and then signs it in, in that order because issueToken updates the row. The
// nickname starts out as the username. It returns the first token, or an empty string on failure.
QString LocalService::Private::createAccount(const QString &username, const QString &password, const QString &inviteCode)
{
    ServiceDatabase::Transaction transaction(db);
    // The first account in an empty table gets 10000001 and later ones get one more than the
    // highest. The invite code is that number in base 36 after "PM", so 10000001 gives "PM5YC1T",
    // and different ids give different codes.
    const qint64 publicId = db.value(QStringLiteral("SELECT IFNULL(MAX(public_id), 10000000) + 1 FROM accounts")).toLongLong();
    const QString ownCode = QStringLiteral("PM%1").arg(QString::number(publicId, 36).toUpper());
    if (!db.exec(QStringLiteral("INSERT INTO accounts (username, password, public_id, nickname, invite_code, own_invite_code)"
                                " VALUES (?, ?, ?, ?, ?, ?)"),
                 {username, password, publicId, username, inviteCode, ownCode}))
        return {};
    const QString token = issueToken(username);
    return !token.isEmpty() && transaction.commit() ? token : QString();
}

// Returns a snapshot, so changing it does not change the database. An empty optional means there
// is no such user.
std::optional<Account> LocalService::Private::account(const QString &username)
{
    const QList<QVariantList> found = db.rows(
        QStringLiteral("SELECT password, public_id, nickname, bio, avatar_key, invite_code, own_invite_code, vip_until,"
                       " coins, latest_token FROM accounts WHERE username = ?"),
        {username});
    if (found.isEmpty())
        return std::nullopt;
    // The values are read by position, so the indexes must follow the column order of the SELECT
    // above. A new column is best added at the end of both.
    const QVariantList &row = found.first();
    Account account;
    account.password = row[0].toString();
    account.publicId = row[1].toLongLong();
    account.nickname = row[2].toString();
    account.bio = row[3].toString();
    account.avatarKey = row[4].toString();
    account.inviteCode = row[5].toString();
    account.ownInviteCode = row[6].toString();
    // Zero stands for no membership and leaves vipExpiresAt an invalid date rather than 1970.
    if (const qint64 until = row[7].toLongLong(); until > 0)
        account.vipExpiresAt = QDateTime::fromMSecsSinceEpoch(until, Qt::UTC);
    account.coins = row[8].toInt();
    account.latestToken = row[9].toString();
    return account;
}

bool LocalService::Private::hasAccount(const QString &username)
{
    // Any row yields the constant 1, and no row yields an invalid value, so validity alone is the
    // answer.
    return db.value(QStringLiteral("SELECT 1 FROM accounts WHERE username = ?"), {username}).isValid();
}

// The sum is done inside the statement, so no balance read earlier can overwrite a newer one. A
// negative delta takes coins away.
void LocalService::Private::addCoins(const QString &username, qint64 delta)
{
    db.exec(QStringLiteral("UPDATE accounts SET coins = coins + ? WHERE username = ?"), {delta, username});
}

void LocalService::Private::extendMembership(const QString &username, qint64 days)
{
    // From the end of a running membership, else from now.
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // MAX picks the later of the stored end and now, and the days are added to that in
    // milliseconds. With 3 days (259200000 ms), a membership with 2 days left ends 5 days from
    // now, and an expired one 3 days from now.
    db.exec(QStringLiteral("UPDATE accounts SET vip_until = MAX(vip_until, ?) + ? WHERE username = ?"),
            {now, days * 86400 * 1000, username});
}

// Accepts a code with spaces around it and in any letter case, but returns it as stored: " pm5yc1t
// " finds "PM5YC1T". rewardInviter compares codes exactly, so callers should pass on the returned
// spelling.
std::optional<LocalService::Private::Inviter> LocalService::Private::inviterByCode(const QString &typed)
{
    const QString code = typed.trimmed();
    if (code.isEmpty())
        return std::nullopt;
    const QList<QVariantList> found = db.rows(
        QStringLiteral("SELECT username, own_invite_code FROM accounts WHERE own_invite_code = ? COLLATE NOCASE"), {code});
    if (found.isEmpty())
        return std::nullopt;
    return Inviter{found.first()[0].toString(), found.first()[1].toString()};
}

// Gives the owner of the code 100 coins and 3 days of membership. An empty or unknown code ends
// the call quietly, so registration can call it without checking.
void LocalService::Private::rewardInviter(const QString &invitee, const QString &code)
{
    if (code.isEmpty())
        return;
    // Leaving out the invitee's own row keeps an account from earning a reward with its own code.
    const QString inviter = db.value(QStringLiteral("SELECT username FROM accounts WHERE own_invite_code = ? AND username <> ?"),
                                     {code, invitee}).toString();
    if (inviter.isEmpty())
        return;
    constexpr int coins = 100;
    constexpr int days = 3;
    ServiceDatabase::Transaction transaction(db);
    // One reward per invitee, whatever asks for it again.
    int changed = 0;
    // The inserted row is what guards the reward, so it must come before the coins. When it
    // conflicts with an existing row, IGNORE leaves changed at 0 and the function returns with
    // nothing paid.
    if (!db.exec(QStringLiteral("INSERT OR IGNORE INTO invite_rewards (invitee, inviter, coins, vip_days, created_at)"
                                " VALUES (?, ?, ?, ?, ?)"),
                 {invitee, inviter, coins, days, QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"))},
                 &changed)
        || changed != 1)
        return;
    addCoins(inviter, coins);
    extendMembership(inviter, days);
    transaction.commit();
}

// Fills a new database with the demo account. Once that account exists nothing is done, so a later
// start on the same data keeps its coins and history.
void LocalService::Private::seed()
{
    if (hasAccount(demoUsername))
        return;
    ServiceDatabase::Transaction transaction(db);
    // The account has to exist before resetWatching, whose updates give it its coins and its
    // bought episode.
    createAccount(demoUsername, demoPassword, QString());
    db.exec(QStringLiteral("UPDATE accounts SET nickname = ? WHERE username = ?"), {QStringLiteral("柚岚演示账号"), demoUsername});
    resetWatching();
    transaction.commit();
}

// Clears unlocked episodes, progress and film lists for all users and sets every balance to zero,
// then restores the demo account's starting state. Accounts, tokens and memberships stay.
void LocalService::Private::resetWatching()
{
    ServiceDatabase::Transaction transaction(db);
    for (const char *sql : {"DELETE FROM unlocked", "DELETE FROM progress", "DELETE FROM film_lists", "UPDATE accounts SET coins = 0"})
        db.exec(QString::fromLatin1(sql));
    // The demo account has coins to spend and one episode bought already.
    db.exec(QStringLiteral("UPDATE accounts SET coins = ? WHERE username = ?"), {demoCoins, demoUsername});
    db.exec(QStringLiteral("INSERT INTO unlocked (username, film, ep) VALUES (?, 1, 4)"), {demoUsername});
    // The purchased list must agree with the unlocked row just inserted, so both name film 1,
    // episode 4.
    putFirst(demoUsername, "purchased", 1, 4);
    transaction.commit();
}


// ---- Media listener ---------------------------------------------------------

void LocalService::Private::handleMedia(const QHttpServerRequest &request, QTcpSocket *socket, Responders makeResponder)
{
    // Both listeners write to one log. Paths here have no prefix to strip, so faults for media are
    // keyed by the full path, such as "/covers/1.jpg".
    const RecordedRequest recorded = record(request);
    const QString &path = recorded.path;
    const bool close = recorded.headers.value("connection").compare("close", Qt::CaseInsensitive) == 0;
    const QByteArray range = recorded.headers.value("range");

    std::optional<Fault> fault;
    if (const Fault *found = faultFor(path)) {
        // A stall or drop with partialBytes of 0 or more has to wait until there is a body to cut.
        // Other faults answer at once, before anything is looked up or generated.
        const bool midway = (found->kind == FaultKind::Stall || found->kind == FaultKind::Drop) && found->partialBytes >= 0;
        if (!midway) {
            applyFault(*found, request, socket, makeResponder, close);
            return;
        }
        // Copied because the clip may arrive after this call has returned, when the fault map may
        // have changed.
        fault = *found;
    }
    const bool readable = recorded.method == QLatin1String("GET") || recorded.method == QLatin1String("HEAD");

    if (path.startsWith(QLatin1String("/covers/"))) {
        const Reply reply = cover(recorded.method, path);
        // An error reply from cover() goes out as it is, since ranges and midway faults only make
        // sense for real content.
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
    // For "/media/3/2.mp4" the parts are "media", "3" and "2.mp4", and dropping the last 4
    // characters leaves episode 2. Text that is not a number clears its flag and ends in the 404
    // below.
    if (parts.size() == 3 && parts[0] == QLatin1String("media") && parts[2].endsWith(QLatin1String(".mp4"))) {
        film = Catalogue::find(parts[1].toInt(&filmOk));
        ep = parts[2].chopped(4).toInt(&epOk);
    }
    // The film pointer is tested before isPlayable dereferences it, so this order must stay.
    if (!filmOk || !epOk || !film || !Catalogue::isPlayable(*film, ep)) {
        writeReply(socket, Reply::error(404, QStringLiteral("未找到")), close);
        return;
    }
    if (!readable) {
        writeReply(socket, Reply::error(405, QStringLiteral("不支持的请求方式")), close);
        return;
    }
    // The clip is described by its size, length and optional colour: 320 by 180 for a landscape
    // film, 180 by 320 otherwise.
    MediaGenerator::Clip clip;
    clip.width = film->landscape ? 320 : 180;
    clip.height = film->landscape ? 180 : 320;
    clip.seconds = Catalogue::episodeSeconds(*film, ep);
    if (episodeColour.isValid()) {
        // Long enough to stay on screen while a test looks at it.
        clip.colour = episodeColour;
        clip.seconds = 20;
    }
    // The client may hang up while the clip is being made. The guard then turns null, and the
    // callback returns without touching the socket.
    QPointer<QTcpSocket> guard(socket);
    // The request object does not outlive this call; a midway stall after an
    // asynchronous clip is held by its socket alone.
    const QString method = recorded.method;
    media->obtain(clip, socket, [this, guard, method, range, fault, makeResponder, close](const QString &file) {
        if (!guard)
            return;
        QFile in(file);
        // An empty file name is how the generator reports failure, and a file that cannot be
        // opened is answered in the same way.
        if (file.isEmpty() || !in.open(QIODevice::ReadOnly)) {
            writeReply(guard, Reply::error(503, QStringLiteral("片源生成失败")), close);
            return;
        }
        // Passes no request, because it no longer exists by now. sendMedia then leaves a stalled
        // socket open instead of calling hold().
        sendMedia(guard, method, range, in.readAll(), "video/mp4", fault, nullptr, makeResponder, close);
    });
}

// Sends a cover or clip whole, in part, or cut off by a midway fault. Both media paths end here,
// so range and fault behaviour is the same for each.
void LocalService::Private::sendMedia(QPointer<QTcpSocket> socket, const QString &method, const QByteArray &range,
                                      const QByteArray &body, const QByteArray &contentType, std::optional<Fault> fault,
                                      const QHttpServerRequest *request, Responders makeResponder, bool close)
{
    if (!socket)
        return;
    Reply reply{200, body, contentType};
    reply.addHeader("Accept-Ranges", "bytes");
    // The body stays in the reply even for HEAD, so that Content-Length matches what GET would
    // send.
    reply.headOnly = method == QLatin1String("HEAD");
    MediaGenerator::ByteRange bytes;
    switch (MediaGenerator::parseRange(range, body.size(), &bytes)) {
    case MediaGenerator::RangeResult::Whole:
        break;
    case MediaGenerator::RangeResult::Partial:
        reply.status = 206;
        // Both ends of a range are included, hence the 1. Bytes 500 to 999 of a 2000-byte body are
        // 500 bytes, announced as "bytes 500-999/2000".
        reply.body = body.mid(bytes.first, bytes.last - bytes.first + 1);
        reply.addHeader("Content-Range", "bytes " + QByteArray::number(bytes.first) + '-'
                                             + QByteArray::number(bytes.last) + '/' + QByteArray::number(body.size()));
        break;
    case MediaGenerator::RangeResult::Unsatisfiable:
        // Starts again from an empty reply, which drops the content, its type and Accept-Ranges.
        // The header then tells the client the real size.
        reply = Reply{416, {}, {}};
        reply.addHeader("Content-Range", "bytes */" + QByteArray::number(body.size()));
        break;
    }
    // A 416 has no content to cut, so it is sent complete even when a fault is set.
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

// Prepares everything but does not listen yet. If the database cannot be opened, the object still
// exists but start() will return false.
LocalService::LocalService(QString certificateFolder, QString dataFolder, QObject *parent)
    : QObject(parent), d(std::make_unique<Private>())
{
    d->certificateFolder = std::move(certificateFolder);
    QString error;
    if (d->db.open(dataFolder, &error))
        d->seed();
    else
        qWarning("LocalService: cannot open the data in %s: %s", qPrintable(dataFolder), qPrintable(error));
    // The handlers capture this raw pointer, so Private must outlive both servers. The destructor
    // sees to that.
    Private *p = d.get();
    d->server = new Server([p](const QHttpServerRequest &request, QTcpSocket *socket, Responders responders) {
        p->handle(request, socket, responders);
    }, this);
    d->mediaServer = new Server([p](const QHttpServerRequest &request, QTcpSocket *socket, Responders responders) {
        p->handleMedia(request, socket, responders);
    }, this);
    d->media = std::make_unique<MediaGenerator>(QDir::temp().filePath(QStringLiteral("pomelaro-service-media")));
}

// Held responders go first, while their sockets still exist. The servers are deleted by hand
// because QObject would delete its children only after d is gone, and their handlers point into d.
// The generator goes last, since the media handler uses it.
LocalService::~LocalService()
{
    d->stalled.clear();
    delete d->server;
    delete d->mediaServer;
    d->media.reset();
}

bool LocalService::start(quint16 port, quint16 mediaPort)
{
    // A port other than 0 marks a running service, so a second call succeeds without opening
    // anything, and its port arguments are ignored.
    if (d->port != 0)
        return true;
    if (!d->db.isOpen())
        return false;
    QFile certificateFile(d->certificateFolder + QStringLiteral("/server.pem"));
    QFile keyFile(d->certificateFolder + QStringLiteral("/server.key"));
    if (!certificateFile.open(QIODevice::ReadOnly) || !keyFile.open(QIODevice::ReadOnly)) {
        qWarning("LocalService: no server.pem/server.key in %s", qPrintable(d->certificateFolder));
        return false;
    }
    const QSslCertificate certificate(&certificateFile, QSsl::Pem);
    const QByteArray keyText = keyFile.readAll();
    // The key is tried as RSA and then as EC. It is read into memory first because both attempts
    // need the same text.
    QSslKey key(keyText, QSsl::Rsa, QSsl::Pem);
    if (key.isNull())
        key = QSslKey(keyText, QSsl::Ec, QSsl::Pem);
    if (certificate.isNull() || key.isNull()) {
        qWarning("LocalService: the certificate or key in %s cannot be read", qPrintable(d->certificateFolder));
        return false;
    }
    // Only the API listener gets the certificate, so the media listener speaks plain HTTP.
    d->server->sslSetup(certificate, key);
    // Loopback only: this service must never be reachable from elsewhere.
    d->mediaPort = d->mediaServer->listen(QHostAddress::LocalHost, mediaPort);
    // listen() returns the port it bound, or 0 on failure, and asking for port 0 lets the system
    // choose a free one. The media listener comes first, so when it fails the API is not opened
    // and port() stays 0.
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

// Replaces the whole generator, so the one in use until now is destroyed together with its state.
void LocalService::setMediaFolder(const QString &folder)
{
    d->media = std::make_unique<MediaGenerator>(folder);
}

QString LocalService::mediaFolder() const
{
    return d->media->folder();
}

// A valid colour also fixes the length of clips at 20 seconds. An invalid one brings back the
// catalogue's lengths.
void LocalService::setEpisodeColour(const QColor &colour)
{
    d->episodeColour = colour;
}

// Returns -1 for an unknown user, which keeps that case apart from an account with no coins.
int LocalService::coins(const QString &username) const
{
    const std::optional<Account> account = d->account(username);
    return account ? account->coins : -1;
}

void LocalService::setCoins(const QString &username, int coins)
{
    d->db.exec(QStringLiteral("UPDATE accounts SET coins = ? WHERE username = ?"), {coins, username});
}

void LocalService::resetWatching()
{
    d->resetWatching();
}

quint16 LocalService::port() const
{
    return d->port;
}

QUrl LocalService::baseURL() const
{
    // Holds port 0 until start() has succeeded, so ask for it afterwards.
    return QUrl(QStringLiteral("https://localhost:%1").arg(d->port));
}

QList<LocalService::RecordedRequest> LocalService::requests() const
{
    // Returns a copy, which stays as it is when more requests arrive or the log is cleared.
    return d->requests;
}

void LocalService::clearRequests()
{
    d->requests.clear();
}

// For the API listener the path is given without "/api", as in "/auth/me", because handle() strips
// it before the lookup. An empty path covers all paths without their own entry. Setting a path
// again replaces its fault.
void LocalService::setFault(const QString &path, const Fault &fault)
{
    d->faults.insert(path, fault);
}

void LocalService::clearFaults()
{
    d->faults.clear();
}

// For a name that already exists only the password changes, so its coins, tokens and profile are
// kept.
void LocalService::addAccount(const QString &username, const QString &password)
{
    if (d->hasAccount(username))
        d->db.exec(QStringLiteral("UPDATE accounts SET password = ? WHERE username = ?"), {password, username});
    else
        d->createAccount(username, password, QString());
}

// Reports the newest token without issuing one. The result is empty for an unknown user.
QString LocalService::tokenFor(const QString &username) const
{
    const std::optional<Account> account = d->account(username);
    return account ? account->latestToken : QString();
}

// Issues a token without asking for the password, and returns an empty string when there is no
// such account.
QString LocalService::signIn(const QString &username)
{
    return d->issueToken(username);
}

QJsonObject LocalService::profile(const QString &username) const
{
    const std::optional<Account> account = d->account(username);
    return account ? account->profile() : QJsonObject();
}

// Clears what lives in memory: faults, the request log and the clip colour. The database and
// connections already held by a stall are left alone, so watching data needs resetWatching() as
// well.
void LocalService::reset()
{
    clearFaults();
    clearRequests();
    d->episodeColour = QColor();
}
