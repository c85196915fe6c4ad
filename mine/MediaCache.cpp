/*
 * Puts a disk cache under one shared folder behind network managers, measures that folder and
 * empties it. install() either equips one manager directly or gives a QML engine a factory that
 * equips the managers it creates; both go through makeCache(). The main thread's cache is
 * remembered in mainCache() for clear() to work through, while usage() adds up the files on disk.
 */
#include "MediaCache.h"

#include "StudioWork.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QFileInfo>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkDiskCache>
#include <QPointer>
#include <QQmlEngine>
#include <QQmlNetworkAccessManagerFactory>
#include <QStandardPaths>
#include <QThread>

namespace {
// Reads as null once the remembered cache is destroyed along with its manager; clear() then falls
// back to a temporary cache object.
QPointer<QNetworkDiskCache> &mainCache()
{
    static QPointer<QNetworkDiskCache> cache;
    return cache;
}

QNetworkDiskCache *makeCache(QObject *parent)
{
    auto *cache = new QNetworkDiskCache(parent);
    cache->setCacheDirectory(MediaCache::directory());
    return cache;
}

// QML loads images on threads of its own: each manager gets its own cache
// object over the same folder.
class Factory final : public QQmlNetworkAccessManagerFactory {
public:
    QNetworkAccessManager *create(QObject *parent) override
    {
        auto *manager = new QNetworkAccessManager(parent);
        manager->setCache(makeCache(manager));
        return manager;
    }
};
}

QString MediaCache::directory()
{
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/network");
}

void MediaCache::install(QNetworkAccessManager *manager)
{
    if (!manager)
        return;
    QNetworkDiskCache *cache = makeCache(manager);
    manager->setCache(cache);
    if (QCoreApplication::instance() && manager->thread() == QCoreApplication::instance()->thread())
        mainCache() = cache;
}

void MediaCache::install(QQmlEngine *engine)
{
    if (!engine || engine->networkAccessManagerFactory())
        return;
    // Static because the engine does not take ownership of the factory, yet needs it for as long
    // as it creates managers.
    static Factory factory;
    engine->setNetworkAccessManagerFactory(&factory);
}

namespace {
qint64 folderBytes(const QString &folder)
{
    // A folder that does not exist yields no files and counts as 0.
    qint64 bytes = 0;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        bytes += it.fileInfo().size();
    }
    return bytes;
}
}

qint64 MediaCache::usage()
{
    return folderBytes(directory()) + folderBytes(StudioWork::audioCopyFolder());
}

void MediaCache::clear()
{
    // The speech works' WAV copies are made again when a work is played.
    QDir(StudioWork::audioCopyFolder()).removeRecursively();
    if (QNetworkDiskCache *cache = mainCache()) {
        cache->clear();
        return;
    }
    // Nothing installed in this process: empty the folder through a cache of our own.
    QNetworkDiskCache cache;
    cache.setCacheDirectory(directory());
    cache.clear();
}

QString MediaCache::formatSize(qint64 bytes)
{
    // Steps of 1000 with one decimal: 1500000 bytes read as 1.5 MB in an English locale.
    return QLocale().formattedDataSize(bytes, 1, QLocale::DataSizeSIFormat);
}
