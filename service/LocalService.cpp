#include "LocalService.h"

#include <QAbstractHttpServer>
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
#include <QSslServer>
#include <QTcpSocket>

#include <functional>
#include <list>

namespace {

// A long-running service must not grow without bound.
constexpr qsizetype maxRecordedRequests = 1000;

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 409: return "Conflict";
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

    static Reply json(const QJsonObject &object, int status = 200) { return {status, compact(object)}; }
    static Reply error(int status, const QString &detail) { return json(detailObject(detail), status); }
};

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
void writeReply(QTcpSocket *socket, const Reply &reply, bool close)
{
    if (!socket || socket->state() != QAbstractSocket::ConnectedState)
        return;
    QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reasonPhrase(reply.status) + "\r\n";
    if (!reply.contentType.isEmpty())
        head += "Content-Type: " + reply.contentType + "\r\n";
    if (reply.status != 204 && reply.status >= 200)
        head += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
    if (close)
        head += "Connection: close\r\n";
    head += "\r\n";
    socket->write(head);
    if (reply.status != 204)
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

struct LocalService::Private {
    QString certificateFolder;
    QAbstractHttpServer *server = nullptr;
    quint16 port = 0;

    QList<RecordedRequest> requests;
    QHash<QString, Fault> faults;

    QHash<QString, Account> accounts;          // by username
    QHash<QString, QString> tokenOwners;       // token -> username
    qint64 nextPublicId = 10000001;

    // Answers held back by a stall, until their connection goes away.
    std::list<std::pair<QPointer<QTcpSocket>, std::unique_ptr<QHttpServerResponder>>> stalled;

    void handle(const QHttpServerRequest &request, QTcpSocket *socket, Responders makeResponder);
    Reply route(const QString &method, const QString &path, const RecordedRequest &recorded);
    Reply login(const QJsonObject &body);
    Reply registerAccount(const QJsonObject &body);
    Reply profile(const QString &method, const RecordedRequest &recorded);
    Reply echo(const RecordedRequest &recorded);
    QString owner(const RecordedRequest &recorded) const;
    QString issueToken(const QString &username);
    void createAccount(const QString &username, const QString &password, const QString &inviteCode);
};

void LocalService::Private::handle(const QHttpServerRequest &request, QTcpSocket *socket, Responders makeResponder)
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

    QString path = recorded.path;
    const bool underApi = path == QLatin1String("/api") || path.startsWith(QLatin1String("/api/"));
    if (underApi)
        path = path.mid(4);

    const bool close = recorded.headers.value("connection").compare("close", Qt::CaseInsensitive) == 0;

    auto fault = faults.constFind(path);
    if (fault == faults.cend())
        fault = faults.constFind(QString());
    if (fault != faults.cend() && fault->kind != FaultKind::None) {
        switch (fault->kind) {
        case FaultKind::Status: {
            Reply reply{fault->status, {}, {}};
            if (fault->detail) {
                reply.body = compact(detailObject(*fault->detail));
                reply.contentType = "application/json";
            }
            writeReply(socket, reply, close);
            return;
        }
        case FaultKind::RawBody:
            writeReply(socket, Reply{fault->status, fault->body, fault->contentType}, close);
            return;
        case FaultKind::Stall: {
            // Held, never written; dropped with its connection.
            QPointer<QTcpSocket> guard(socket);
            stalled.emplace_back(guard, std::make_unique<QHttpServerResponder>(makeResponder(request, socket)));
            QObject::connect(socket, &QObject::destroyed, server, [this] {
                stalled.remove_if([](const auto &entry) { return entry.first.isNull(); });
            });
            return;
        }
        case FaultKind::Drop:
            socket->abort();
            return;
        case FaultKind::None:
            break;
        }
    }

    if (!underApi) {
        writeReply(socket, Reply::error(404, QStringLiteral("未找到")), close);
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

LocalService::LocalService(QString certificateFolder, QObject *parent)
    : QObject(parent), d(std::make_unique<Private>())
{
    d->certificateFolder = std::move(certificateFolder);
    Private *p = d.get();
    d->server = new Server([p](const QHttpServerRequest &request, QTcpSocket *socket, Responders responders) {
        p->handle(request, socket, responders);
    }, this);
    addAccount(demoUsername, demoPassword);
    d->accounts[demoUsername].nickname = QStringLiteral("柚岚演示账号");
}

LocalService::~LocalService()
{
    d->stalled.clear();
    delete d->server;
}

bool LocalService::start(quint16 port)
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
    d->port = d->server->listen(QHostAddress::LocalHost, port);
    return d->port != 0;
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
