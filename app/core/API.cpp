#include "API.h"
#include "SessionKey.h"

#include <QCoro/QCoroNetworkReply>
#include <QFile>
#include <QJsonDocument>
#include <QMutex>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QThread>
#include <QUrlQuery>

#include <atomic>

#ifndef POMELARO_API_BASE
#define POMELARO_API_BASE "https://localhost:8443"
#endif

namespace {
std::atomic<qint64> g_idleTimeoutMs{35000};
const char *const tooLargeProperty = "pomelaroTooLarge";

QUrl makeBaseURL()
{
    QString text = QStringLiteral(POMELARO_API_BASE);
#ifdef POMELARO_DEVELOPMENT
    const QByteArray override = qgetenv("POMELARO_API_BASE");
    if (!override.isEmpty())
        text = QString::fromUtf8(override);
#endif
    const QUrl base = API::checkedBase(text);
    if (base.isEmpty())
        // Not printed: an address may carry a user name and password.
        qWarning("The service address is not an https address; no request will be sent.");
    return base;
}

// Development builds trust one extra CA (the local service's), added to the
// default configuration once, before the first request.
void installDevelopmentCA()
{
#ifdef POMELARO_DEVELOPMENT
    const QString path = qEnvironmentVariable("POMELARO_CA_FILE");
    if (path.isEmpty())
        return;
    const auto certificates = QSslCertificate::fromPath(path, QSsl::Pem);
    if (certificates.isEmpty())
        return;
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.addCaCertificates(certificates);
    QSslConfiguration::setDefaultConfiguration(configuration);
#endif
}
}

QUrl API::baseURL()
{
    static const QUrl base = makeBaseURL();
    return base;
}

QUrl API::checkedBase(QString text)
{
    while (text.endsWith(QLatin1Char('/')))
        text.chop(1);
    // QUrl lowercases schemes, so the scheme is read from the raw text.
    if (!text.startsWith(QLatin1String("https://")))
        return {};
    const QUrl base(text, QUrl::StrictMode);
    if (!base.isValid() || base.scheme() != QLatin1String("https") || base.host().isEmpty())
        return {};
    return base;
}

void API::limitReplySize(QNetworkReply *reply, qint64 maxBytes)
{
    // Checked as each piece arrives, so a larger reply is never held whole.
    const auto check = [reply, maxBytes] {
        if (replyTooLarge(reply))
            return;
        const QVariant announced = reply->header(QNetworkRequest::ContentLengthHeader);
        if (reply->bytesAvailable() > maxBytes || (announced.isValid() && announced.toLongLong() > maxBytes)) {
            reply->setProperty(tooLargeProperty, true);
            reply->abort();
        }
    };
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, check);
    QObject::connect(reply, &QNetworkReply::readyRead, reply, check);
}

bool API::replyTooLarge(const QNetworkReply *reply)
{
    return reply->property(tooLargeProperty).toBool();
}

std::chrono::milliseconds API::idleTimeout()
{
    return std::chrono::milliseconds(g_idleTimeoutMs.load());
}

void API::setIdleTimeout(std::chrono::milliseconds timeout)
{
    g_idleTimeoutMs.store(timeout.count());
}

QNetworkAccessManager *API::network()
{
    // One manager per thread; requests are made from the main thread and the
    // transfers themselves run on Qt's network threads.
    static thread_local QNetworkAccessManager *manager = [] {
        static std::once_flag once;
        std::call_once(once, installDevelopmentCA);
        auto *created = new QNetworkAccessManager();
        // A token must never follow a redirect to another origin.
        created->setRedirectPolicy(QNetworkRequest::SameOriginRedirectPolicy);
        QObject::connect(QThread::currentThread(), &QThread::finished, created, &QObject::deleteLater);
        return created;
    }();
    return manager;
}

QList<std::pair<QString, QString>> API::queryItems(const Query &query)
{
    QList<std::pair<QString, QString>> items;
    for (auto it = query.cbegin(); it != query.cend(); ++it)
        items.append({it.key(), it.value()});
    return items;
}

QUrl API::requestURL(const QString &path, const Query &query)
{
    QUrl url = baseURL();
    // The path goes in decoded, so anything a path may not hold is escaped;
    // an escape made by pathSegment() stays as it is.
    url.setPath(url.path() + QStringLiteral("/api") + path, QUrl::TolerantMode);
    if (!query.isEmpty()) {
        QStringList parts;
        for (const auto &[name, value] : queryItems(query))
            parts.append(QString::fromLatin1(QUrl::toPercentEncoding(name) + '=' + QUrl::toPercentEncoding(value)));
        url.setQuery(parts.join(QLatin1Char('&')), QUrl::StrictMode);
    }
    return url;
}

QString API::pathSegment(const QString &text)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

QCoro::Task<QJsonObject> API::request(QString path, Query query, QString method,
                                      std::optional<QJsonObject> body, CancelToken cancel)
{
    cancel.throwIfCancelled();
    const QUrl url = requestURL(path, query);
    if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty())
        throw APIError(QStringLiteral("请求地址无效"));

    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setTransferTimeout(int(idleTimeout().count()));
    // HTTP/1.1 only: with HTTP/2 allowed, aborting the first request while its
    // connection is still choosing the protocol leaves the requests queued
    // behind it waiting for good (seen with Qt 6.4).
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);

    // This run's token; before the store has answered at launch, the
    // request waits for it instead of the UI thread.
    QString token;
    if (const auto known = SessionKey::current()) {
        token = *known;
    } else {
        token = co_await SessionKey::token();
        cancel.throwIfCancelled();
    }
    if (!token.isEmpty())
        request.setRawHeader("Authorization", "Bearer " + token.toUtf8());

    QByteArray payload;
    if (body) {
        payload = QJsonDocument(*body).toJson(QJsonDocument::Compact);
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    }

    QNetworkReply *reply = nullptr;
    const QByteArray verb = method.toUtf8();
    if (body)
        reply = network()->sendCustomRequest(request, verb, payload);
    else
        reply = network()->sendCustomRequest(request, verb);
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> guard(reply, [](QNetworkReply *r) { r->deleteLater(); });
    limitReplySize(reply, maxReplyBytes);

    QMetaObject::Connection abortOnCancel;
    if (auto *notifier = cancel.notifier())
        abortOnCancel = QObject::connect(notifier, &CancelState::cancelled, reply, [reply] {
            // A reply that already has its answer only needs to be let go:
            // aborting it then makes the network layer report a second error.
            // The abort waits one turn, so an answer already on its way to this
            // thread lands first.
            QMetaObject::invokeMethod(reply, [reply] {
                if (!reply->isFinished() && reply->error() == QNetworkReply::NoError
                    && !reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid())
                    reply->abort();
            }, Qt::QueuedConnection);
        });

    co_await reply;
    QObject::disconnect(abortOnCancel);

    if (cancel.isCancelled())
        throw CancelledError();
    if (replyTooLarge(reply))
        throw APIError(tooLargeMessage);

    const QVariant statusAttribute = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QNetworkReply::NetworkError error = reply->error();
    // Errors below 200 have no HTTP reply at all: the transfer itself failed.
    if (error != QNetworkReply::NoError && !statusAttribute.isValid()) {
        // Our own cancel was handled above, so a cancelled transfer here is
        // the idle limit running out.
        if (error == QNetworkReply::OperationCanceledError || error == QNetworkReply::TimeoutError)
            throw TransportError(int(QNetworkReply::TimeoutError), QStringLiteral("请求超时"));
        throw TransportError(int(error), reply->errorString());
    }

    const QJsonDocument document = QJsonDocument::fromJson(reply->readAll());
    const QJsonObject object = document.isObject() ? document.object() : QJsonObject();
    const int status = statusAttribute.isValid() ? statusAttribute.toInt() : 0;
    if (status >= 200 && status <= 299)
        co_return object;
    const QJsonValue detail = object.value(QStringLiteral("detail"));
    if (detail.isString())
        throw APIError(detail.toString());
    throw APIError(QStringLiteral("服务暂不可用"));
}
