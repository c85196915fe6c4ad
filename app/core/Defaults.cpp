#include "Defaults.h"
#include "AppFolders.h"
#include "Json.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSaveFile>
#include <QStandardPaths>
#include <QThreadPool>

#include <condition_variable>
#include <mutex>

// Writes the latest state handed to it, one write at a time, on a thread of
// its own pool: a busy global pool never holds a write back.
struct Defaults::Writer {
    QString filePath;
    std::mutex mutex;
    std::condition_variable idle;
    // The newest state not yet being written; older ones are skipped.
    std::optional<QJsonObject> pending;
    bool writing = false;
    bool queued = false;

    static QThreadPool &pool()
    {
        // Never destroyed: flush() is what waits for the writes.
        static QThreadPool *pool = [] {
            auto *made = new QThreadPool;
            made->setMaxThreadCount(1);
            return made;
        }();
        return *pool;
    }

    void write(const QJsonObject &values) const
    {
        AppFolders::makePrivateFolder(QFileInfo(filePath).absolutePath());
        QSaveFile file(filePath);
        if (!file.open(QIODevice::WriteOnly) || !AppFolders::restrictToOwner(file))
            return;
        file.write(QJsonDocument(values).toJson(QJsonDocument::Compact));
        file.commit();
    }

    // Writes what is pending, unless a write is under way: that one's turn
    // ends by taking it. Called with the lock held.
    void drain(std::unique_lock<std::mutex> &lock)
    {
        while (pending && !writing) {
            const QJsonObject values = std::move(*pending);
            pending.reset();
            writing = true;
            lock.unlock();
            write(values);
            lock.lock();
            writing = false;
            idle.notify_all();
        }
    }

    void submit(QJsonObject values, const std::shared_ptr<Writer> &self)
    {
        std::lock_guard lock(mutex);
        pending = std::move(values);
        if (queued)
            return;
        queued = true;
        pool().start([self] {
            std::unique_lock lock(self->mutex);
            self->queued = false;
            self->drain(lock);
        });
    }

    void flush()
    {
        std::unique_lock lock(mutex);
        idle.wait(lock, [this] { return !writing; });
        drain(lock);
    }
};

Defaults::Defaults(QString filePath, QObject *parent)
    : QObject(parent), m_filePath(std::move(filePath)), m_writer(std::make_shared<Writer>())
{
    m_writer->filePath = m_filePath;
    QFile file(m_filePath);
    if (file.open(QIODevice::ReadOnly)) {
        const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
        // An unreadable file starts empty; the next write replaces it.
        if (document.isObject())
            m_values = document.object();
    }
}

Defaults &Defaults::standard()
{
    static Defaults *instance = [] {
        auto *made = new Defaults(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
                                  + QStringLiteral("/defaults.json"));
        // Changes made while the app closes still reach the disk.
        qAddPostRoutine([] { standard().flush(); });
        return made;
    }();
    return *instance;
}

Defaults::~Defaults()
{
    flush();
}

bool Defaults::boolValue(const QString &key, bool fallback) const
{
    const QJsonValue stored = m_values.value(key);
    return stored.isBool() ? stored.toBool() : fallback;
}

QString Defaults::stringValue(const QString &key) const
{
    const QJsonValue stored = m_values.value(key);
    return stored.isString() ? stored.toString() : QString();
}

std::optional<qint64> Defaults::integerValue(const QString &key) const
{
    // Integers are written and parsed as such, never through a double.
    return jsonWholeNumber(m_values.value(key));
}

void Defaults::setValue(const QString &key, const QJsonValue &value)
{
    if (value.isUndefined()) {
        remove(key);
        return;
    }
    if (m_values.contains(key) && m_values.value(key) == value)
        return;
    m_values.insert(key, value);
    changedValues();
    emit changed(key);
}

void Defaults::remove(const QString &key)
{
    if (!m_values.contains(key))
        return;
    m_values.remove(key);
    changedValues();
    emit changed(key);
}

void Defaults::changedValues()
{
    if (m_dirty)
        return;
    m_dirty = true;
    // The turn's other changes join this write.
    QMetaObject::invokeMethod(this, &Defaults::handOver, Qt::QueuedConnection);
}

void Defaults::handOver()
{
    if (!m_dirty)
        return;
    m_dirty = false;
    // Shared, not copied: the worker reads this state while the store
    // changes its own copy.
    m_writer->submit(m_values, m_writer);
}

void Defaults::flush()
{
    handOver();
    m_writer->flush();
}
