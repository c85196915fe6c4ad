#include "WatchPosters.h"
#include "API.h"

#include <QBuffer>
#include <QCoro/QCoroFuture>
#include <QCoro/QCoroNetworkReply>
#include <QCoro/QCoroSignal>
#include <QFile>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QQmlEngine>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>

// One download in flight; every asker of its address waits for its result.
class WatchPosters::Flight : public QObject {
    Q_OBJECT
public:
    void finish(const QImage &image)
    {
        result = image;
        done = true;
        emit finished();
    }
    QImage result;
    bool done = false;

signals:
    void finished();
};

WatchPosters::WatchPosters(QObject *parent) : QObject(parent)
{
    m_cache.setMaxCost(costLimit);
}

WatchPosters &WatchPosters::shared()
{
    static WatchPosters *instance = new WatchPosters();
    return *instance;
}

WatchPosters *WatchPosters::create(QQmlEngine *, QJSEngine *)
{
    WatchPosters *instance = &shared();
    QQmlEngine::setObjectOwnership(instance, QQmlEngine::CppOwnership);
    return instance;
}

QImage WatchPosters::cachedImage(const QUrl &url)
{
    const QImage *hit = m_cache.object(url);
    return hit ? *hit : QImage();
}

void WatchPosters::removeAllObjects()
{
    m_cache.clear();
}

QCoro::Task<QImage> WatchPosters::image(QUrl url)
{
    Q_ASSERT(QThread::currentThread() == thread());
    if (const QImage *hit = m_cache.object(url))
        co_return *hit;

    if (QSharedPointer<Flight> flight = m_fetching.value(url)) {
        // Someone else's download: wait for it and leave the books to it.
        if (!flight->done)
            co_await qCoro(flight.get(), &Flight::finished);
        co_return flight->result;
    }

    auto flight = QSharedPointer<Flight>::create();
    m_fetching.insert(url, flight);
    const QImage result = co_await fetch(url);
    if (!result.isNull()) {
        const qint64 cost = costOf(result);
        // QCache drops an object dearer than the whole limit; so would the
        // platform cache, so that is fine.
        m_cache.insert(url, new QImage(result), cost);
    }
    if (m_fetching.value(url) == flight)
        m_fetching.remove(url);
    flight->finish(result);
    co_return result;
}

QCoro::Task<QImage> WatchPosters::fetch(QUrl url)
{
    QNetworkRequest request(url);
    request.setTransferTimeout(int(API::idleTimeout().count()));
    // Covers carry no token, so they may follow a redirect to another host
    // (never from https down to http).
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply *reply = API::network()->get(request);
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> guard(reply, [](QNetworkReply *r) { r->deleteLater(); });
    API::limitReplySize(reply, maxCoverBytes);
    co_await reply;
    if (API::replyTooLarge(reply))
        co_return QImage();

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid() || status.toInt() < 200 || status.toInt() > 299)
        co_return QImage();
    if (reply->error() != QNetworkReply::NoError)
        co_return QImage();
    const QByteArray bytes = reply->readAll();
    guard.reset();
    if (bytes.isEmpty())
        co_return QImage();
    co_return co_await QtConcurrent::run(&WatchPosters::decodeCover, bytes, maxPixelSize);
}

QImage WatchPosters::decodeCover(const QByteArray &bytes, int maxSide)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    const QSize stored = reader.size();
    if (!stored.isValid() || stored.isEmpty())
        return {};
    // Decoding straight at the target size: the JPEG decoder scales while it
    // decodes instead of making the full picture first.
    if (std::max(stored.width(), stored.height()) > maxSide) {
        QSize target = stored;
        target.scale(maxSide, maxSide, Qt::KeepAspectRatio);
        reader.setScaledSize(target.expandedTo(QSize(1, 1)));
    }
    QImage image;
    if (!reader.read(&image))
        return {};
    return image;
}

QString WatchPosters::starterCoverPath(qint64 filmId)
{
    return QStringLiteral(":/StarterCovers/%1.jpg").arg(filmId);
}

QImage WatchPosters::starterCover(qint64 filmId)
{
    const QString path = starterCoverPath(filmId);
    if (!QFile::exists(path))
        return {};
    return QImage(path);
}

#include "WatchPosters.moc"
