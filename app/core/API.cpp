#include "API.h"
#include "SessionKey.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QThread>
#include <QUrlQuery>

#include <atomic>
#include <coroutine>
#include <functional>
#include <memory>
#include <mutex>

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
void installDevelopmentCAOnce()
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

void installDevelopmentCA()
{
    static std::once_flag once;
    std::call_once(once, installDevelopmentCAOnce);
}

// Requests are sent and answered on a thread of their own: the first ones
// of a launch go out while the UI thread still builds the window (and wait
// there, not on the UI thread, for the stored token), and TLS and JSON
// decoding stay off the UI thread. The caller resumes on its own thread.
struct Exchange {
    QNetworkRequest request;
    QByteArray verb;
    std::optional<QByteArray> payload;
    std::optional<QString> token;
    CancelToken cancel;

    // The outcome, written on the requests' thread before the hand-back.
    bool tooLarge = false;
    QVariant status;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QString errorString;
    QJsonObject object;

    // The requests' thread only.
    QPointer<QNetworkReply> reply;
    bool handedBack = false;

    // Who waits, for as long as it does.
    std::mutex mutex;
    QObject *waker = nullptr;
    std::coroutine_handle<> waiting;
};

std::mutex g_requestsMutex;
QThread *g_requestsThread = nullptr;
QObject *g_requestsContext = nullptr;

void stopRequestsThread()
{
    QThread *thread = nullptr;
    {
        std::lock_guard lock(g_requestsMutex);
        thread = std::exchange(g_requestsThread, nullptr);
        g_requestsContext = nullptr;
    }
    if (!thread)
        return;
    // The thread's manager and context go with its finished().
    thread->quit();
    thread->wait();
    delete thread;
}

QObject *requestsContext()
{
    std::lock_guard lock(g_requestsMutex);
    if (!g_requestsContext) {
        g_requestsThread = new QThread;
        g_requestsThread->setObjectName(QStringLiteral("API requests"));
        g_requestsContext = new QObject;
        g_requestsContext->moveToThread(g_requestsThread);
        QObject::connect(g_requestsThread, &QThread::finished, g_requestsContext, &QObject::deleteLater);
        g_requestsThread->start();
        // Reading the CA (which loads the TLS back end) is that thread's
        // first job, so none of it falls on the UI thread at launch.
        QMetaObject::invokeMethod(g_requestsContext, installDevelopmentCA, Qt::QueuedConnection);
        // Ended with the application, which must not outlive a running thread.
        qAddPostRoutine(stopRequestsThread);
    }
    return g_requestsContext;
}

// Runs `work` on the requests' thread, unless that has already ended.
void postToRequests(std::function<void()> work)
{
    // Under the lock: the context is only deleted after it has been unset.
    std::lock_guard lock(g_requestsMutex);
    if (g_requestsContext)
        QMetaObject::invokeMethod(g_requestsContext, std::move(work), Qt::QueuedConnection);
}

void handBack(const std::shared_ptr<Exchange> &exchange)
{
    if (std::exchange(exchange->handedBack, true))
        return;
    std::lock_guard lock(exchange->mutex);
    if (!exchange->waker)
        return;
    QMetaObject::invokeMethod(
        exchange->waker,
        [exchange] {
            std::coroutine_handle<> waiting;
            {
                std::lock_guard lock(exchange->mutex);
                waiting = std::exchange(exchange->waiting, {});
            }
            if (waiting)
                waiting.resume();
        },
        Qt::QueuedConnection);
}

void finishTransfer(const std::shared_ptr<Exchange> &exchange, QNetworkReply *reply)
{
    if (exchange->handedBack)
        return;
    exchange->status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    exchange->error = reply->error();
    exchange->errorString = reply->errorString();
    // Only an HTTP answer has a body (a failed transfer's device is closed).
    if (exchange->status.isValid()) {
        const QJsonDocument document = QJsonDocument::fromJson(reply->readAll());
        if (document.isObject())
            exchange->object = document.object();
    }
    reply->deleteLater();
    handBack(exchange);
}

// On the requests' thread.
void startTransfer(const std::shared_ptr<Exchange> &exchange)
{
    if (exchange->cancel.isCancelled()) {
        handBack(exchange);
        return;
    }
    // Before the store has answered at launch this waits here (at most the
    // store's time-out), not on the UI thread.
    const QString token = exchange->token ? *exchange->token : SessionKey::load();
    if (exchange->cancel.isCancelled()) {
        handBack(exchange);
        return;
    }
    QNetworkRequest request = exchange->request;
    if (!token.isEmpty())
        request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    QNetworkReply *reply = exchange->payload
        ? API::network()->sendCustomRequest(request, exchange->verb, *exchange->payload)
        : API::network()->sendCustomRequest(request, exchange->verb);
    // Over the cap the reply is let go like a cancelled one (see dropTransfer).
    API::limitReplySize(reply, API::maxReplyBytes, [exchange, reply] {
        exchange->tooLarge = true;
        reply->deleteLater();
        handBack(exchange);
    });
    exchange->reply = reply;
    QObject::connect(reply, &QNetworkReply::finished, reply, [exchange, reply] { finishTransfer(exchange, reply); });
    if (reply->isFinished())
        finishTransfer(exchange, reply);
}

// On the requests' thread: a cancel lets a running transfer go. The reply
// is deleted, not aborted: its answer may already be queued here by the
// network thread, and after an abort that answer is a second error. Deleting
// drops whatever it still had queued and ends the transfer.
void dropTransfer(const std::shared_ptr<Exchange> &exchange)
{
    QNetworkReply *reply = exchange->reply;
    if (!reply || reply->isFinished())
        return;
    // Not inside any of its signals: only queued calls run here.
    delete reply;
    handBack(exchange);
}

// Suspends the caller until its exchange comes back; a caller destroyed
// meanwhile is not resumed.
class Handover {
public:
    explicit Handover(std::shared_ptr<Exchange> exchange) : m_exchange(std::move(exchange)) {}
    // Moved only before it waits.
    Handover(Handover &&other) noexcept
        : m_exchange(std::move(other.m_exchange)), m_waker(std::exchange(other.m_waker, nullptr))
    {
    }
    Handover &operator=(Handover &&) = delete;
    ~Handover()
    {
        if (!m_waker)
            return;
        {
            std::lock_guard lock(m_exchange->mutex);
            m_exchange->waker = nullptr;
            m_exchange->waiting = {};
        }
        // Possibly from inside its own queued call: deleted once that returns.
        m_waker->deleteLater();
    }

    bool await_ready() const noexcept { return false; }

    void await_suspend(std::coroutine_handle<> waiting)
    {
        m_waker = new QObject;
        {
            std::lock_guard lock(m_exchange->mutex);
            m_exchange->waker = m_waker;
            m_exchange->waiting = waiting;
        }
        requestsContext();
        if (CancelState *notifier = m_exchange->cancel.notifier()) {
            QObject::connect(notifier, &CancelState::cancelled, m_waker, [exchange = m_exchange] {
                postToRequests([exchange] { dropTransfer(exchange); });
            });
        }
        postToRequests([exchange = m_exchange] { startTransfer(exchange); });
    }

    void await_resume() const noexcept {}

private:
    std::shared_ptr<Exchange> m_exchange;
    QObject *m_waker = nullptr;
};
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

void API::limitReplySize(QNetworkReply *reply, qint64 maxBytes, std::function<void()> over)
{
    // Checked as each piece arrives, so a larger reply is never held whole.
    const auto check = [reply, maxBytes, over = std::move(over)] {
        if (replyTooLarge(reply))
            return;
        const QVariant announced = reply->header(QNetworkRequest::ContentLengthHeader);
        if (reply->bytesAvailable() > maxBytes || (announced.isValid() && announced.toLongLong() > maxBytes)) {
            reply->setProperty(tooLargeProperty, true);
            if (over)
                over();
            else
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
        installDevelopmentCA();
        auto *created = new QNetworkAccessManager();
        // A token must never follow a redirect to another origin.
        created->setRedirectPolicy(QNetworkRequest::SameOriginRedirectPolicy);
        QObject::connect(QThread::currentThread(), &QThread::finished, created, &QObject::deleteLater);
        return created;
    }();
    return manager;
}

void API::warmUp()
{
    requestsContext();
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

    auto exchange = std::make_shared<Exchange>();
    QNetworkRequest &request = exchange->request;
    request.setUrl(url);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setTransferTimeout(int(idleTimeout().count()));
    // HTTP/1.1 only: with HTTP/2 allowed, aborting the first request while its
    // connection is still choosing the protocol leaves the requests queued
    // behind it waiting for good (seen with Qt 6.4).
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    if (body) {
        exchange->payload = QJsonDocument(*body).toJson(QJsonDocument::Compact);
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    }
    exchange->verb = method.toUtf8();
    // The token known now is the one this request carries; only before the
    // store has answered at launch does the transfer wait for it.
    exchange->token = SessionKey::current();
    exchange->cancel = cancel;

    co_await Handover(exchange);

    if (cancel.isCancelled())
        throw CancelledError();
    if (exchange->tooLarge)
        throw APIError(tooLargeMessage);

    const QVariant &statusAttribute = exchange->status;
    const QNetworkReply::NetworkError error = exchange->error;
    // Errors below 200 have no HTTP reply at all: the transfer itself failed.
    if (error != QNetworkReply::NoError && !statusAttribute.isValid()) {
        // Our own cancel was handled above, so a cancelled transfer here is
        // the idle limit running out.
        if (error == QNetworkReply::OperationCanceledError || error == QNetworkReply::TimeoutError)
            throw TransportError(int(QNetworkReply::TimeoutError), QStringLiteral("请求超时"));
        throw TransportError(int(error), exchange->errorString);
    }

    const QJsonObject &object = exchange->object;
    const int status = statusAttribute.isValid() ? statusAttribute.toInt() : 0;
    if (status >= 200 && status <= 299)
        co_return object;
    const QJsonValue detail = object.value(QStringLiteral("detail"));
    if (detail.isString())
        throw APIError(detail.toString());
    throw APIError(QStringLiteral("服务暂不可用"));
}
