#pragma once
#include <QCache>
#include <QCoro/QCoroTask>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QSharedPointer>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

// The one app-wide cache of film covers: each address is downloaded once at a
// time, decoded off the main thread at most 1080 pixels on its longer side,
// and kept in memory under a limit of 12 MiB of decoded pixels.
class WatchPosters : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    static constexpr qint64 costLimit = 12 * 1024 * 1024;
    static constexpr int maxPixelSize = 1080;
    // The most bytes one cover download may bring; a larger one gives no image.
    static constexpr qint64 maxCoverBytes = 8 * 1024 * 1024;

    // Made on first use and never released. Main thread only.
    static WatchPosters &shared();
    static WatchPosters *create(QQmlEngine *, QJSEngine *);

    // The cover at `url`: from the cache, from a download already running for
    // it, or from a new download. Never fails: a null image means none.
    // Main thread; the caller resumes there.
    QCoro::Task<QImage> image(QUrl url);

    // The cached cover, or a null image; no download.
    QImage cachedImage(const QUrl &url);

    // Empties the cache. Downloads already running go on and are cached when
    // they end.
    Q_INVOKABLE void removeAllObjects();

    qint64 totalCost() const { return m_cache.totalCost(); }
    bool isFetching(const QUrl &url) const { return m_fetching.contains(url); }

    // Decodes image bytes at a size that fits `maxSide` on the longer side
    // (never enlarged), with the stored orientation applied. Null when the
    // bytes are no image. Thread-safe.
    static QImage decodeCover(const QByteArray &bytes, int maxSide = maxPixelSize);
    // The bytes a cover costs in the cache.
    static qint64 costOf(const QImage &image) { return image.sizeInBytes(); }

    // The cover shipped with the app for this film, or a null image.
    static QString starterCoverPath(qint64 filmId);
    static QImage starterCover(qint64 filmId);

private:
    explicit WatchPosters(QObject *parent = nullptr);

    // Downloads and decodes; null on any failure.
    static QCoro::Task<QImage> fetch(QUrl url);

    class Flight;
    QCache<QUrl, QImage> m_cache;
    QHash<QUrl, QSharedPointer<Flight>> m_fetching;
};
