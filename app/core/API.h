#pragma once
#include "Errors.h"
#include "Tasks.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;

// The only road to the service: one request operation that sends the stored
// token, a JSON body, and returns the reply's JSON object.
class API {
public:
    using Query = QMap<QString, QString>;
    static inline const Query defaultQuery = {};
    static inline const QString defaultMethod = QStringLiteral("GET");

    // The service's address: a build constant, read once. Development builds
    // take POMELARO_API_BASE from the environment instead. Empty when the
    // address is refused, and then no request goes out.
    static QUrl baseURL();
    // The base a text names, without trailing slashes; empty unless it is an
    // https address with a host: the token must never travel unencrypted.
    static QUrl checkedBase(QString text);

    static QCoro::Task<QJsonObject> request(QString path, Query query = defaultQuery,
                                            QString method = defaultMethod,
                                            std::optional<QJsonObject> body = std::nullopt,
                                            CancelToken cancel = {});

    // Query pairs as percent-encoded "name=value" items; a standard parser
    // decodes them back exactly ("+" included).
    static QList<std::pair<QString, QString>> queryItems(const Query &query);

    // Text from outside as one path segment: "/", "?", "#" and "%" are
    // escaped, so it cannot reach another address.
    static QString pathSegment(const QString &text);

    // The URL a request for this path and query goes to; invalid when it cannot be formed.
    static QUrl requestURL(const QString &path, const Query &query);

    // The most one reply may bring; the largest real one (a page of comments)
    // is far smaller. A larger reply fails with tooLargeMessage.
    static constexpr qint64 maxReplyBytes = 4 * 1024 * 1024;
    static inline const QString tooLargeMessage = QStringLiteral("服务返回的数据过大");
    // Once the reply announces or brings more than maxBytes it is marked
    // (replyTooLarge then tells this end from other failures) and `over`
    // runs, inside one of the reply's signals; without it the reply is
    // aborted. An abort while the reply's failure is already queued makes
    // that failure a second error, so a caller that can let the reply go
    // instead (deleteLater) does so.
    static void limitReplySize(QNetworkReply *reply, qint64 maxBytes, std::function<void()> over = {});
    static bool replyTooLarge(const QNetworkReply *reply);

    // Longest wait without any progress; 35 s unless a test shortens it.
    static std::chrono::milliseconds idleTimeout();
    static void setIdleTimeout(std::chrono::milliseconds timeout);

    static QNetworkAccessManager *network();
    // Starts the requests' thread, which reads the development CA first, so
    // the first request finds TLS set up; nothing of it runs on the caller.
    static void warmUp();
};
