#include "Defaults.h"
#include "Json.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSaveFile>
#include <QStandardPaths>

Defaults::Defaults(QString filePath, QObject *parent) : QObject(parent), m_filePath(std::move(filePath))
{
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
    static Defaults *instance = new Defaults(
        QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/defaults.json"));
    return *instance;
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
    write();
    emit changed(key);
}

void Defaults::remove(const QString &key)
{
    if (!m_values.contains(key))
        return;
    m_values.remove(key);
    write();
    emit changed(key);
}

void Defaults::write()
{
    QDir().mkpath(QFileInfo(m_filePath).absolutePath());
    QSaveFile file(m_filePath);
    if (!file.open(QIODevice::WriteOnly))
        return;
    file.write(QJsonDocument(m_values).toJson(QJsonDocument::Compact));
    file.commit();
}
