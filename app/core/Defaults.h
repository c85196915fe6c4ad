#pragma once
#include <QJsonObject>
#include <QJsonValue>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

// The typed user-defaults store: one JSON file, written atomically, that keeps
// the kind of each value and tells a stored false from an absent key. Reads
// see a change at once; the file is written on a worker, once for all the
// changes of one turn of the event loop, and only by its owner (0600).
class Defaults : public QObject {
    Q_OBJECT
public:
    explicit Defaults(QString filePath, QObject *parent = nullptr);
    // Writes what is not on disk yet.
    ~Defaults() override;

    // The app's store, "defaults.json" in the app's data folder; flushed when
    // the application object goes.
    static Defaults &standard();

    bool contains(const QString &key) const { return m_values.contains(key); }
    // Undefined when absent.
    QJsonValue value(const QString &key) const { return m_values.value(key); }
    // A stored boolean, else the fallback (absent or another kind).
    bool boolValue(const QString &key, bool fallback) const;
    QString stringValue(const QString &key) const;
    // A stored whole number, exact over the whole 64-bit range (ids above 2^53
    // included); none when absent, of another kind, a fraction or beyond 64 bits.
    std::optional<qint64> integerValue(const QString &key) const;

    void setValue(const QString &key, const QJsonValue &value);
    void remove(const QString &key);
    QString filePath() const { return m_filePath; }
    // Returns once every change made so far is on disk.
    void flush();

signals:
    void changed(const QString &key);

private:
    struct Writer;
    void changedValues();
    void handOver();

    QString m_filePath;
    QJsonObject m_values;
    // Changes not yet handed to the writer.
    bool m_dirty = false;
    std::shared_ptr<Writer> m_writer;
};
