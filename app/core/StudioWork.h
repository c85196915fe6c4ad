#pragma once
#include <QDateTime>
#include <QHashFunctions>
#include <QList>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <functional>
#include <optional>

// One work made on this device; its folder under root() is named by id.
struct StudioWork {
    QUuid id;
    QString title;
    QString tool;     // the raw value of the tool that made it
    QString suffix;   // "png", "mp4", "caf" or "txt"
    double date = 0;  // when the render started, seconds since 2001-01-01 00:00:00 UTC

    // The id as the canonical upper-case 8-4-4-4-12 text: the folder's name.
    QString idText() const;

    // The media file: root / id / "作品." + suffix. Derived from the record alone.
    QString filePath() const;
    QUrl fileURL() const;

    QDateTime dateTime() const;
    static double dateFrom(const QDateTime &moment);
    static double now();

    // The app data folder + "StudioWorks", computed once and never created here.
    static QString root();
    // Tests and helper processes point the store elsewhere; an empty path
    // restores the app data folder.
    static void setRoot(const QString &path);

    // The bare 36-character 8-4-4-4-12 form in either case; braces and other
    // spellings QUuid would take are refused.
    static std::optional<QUuid> parseId(const QString &text);

    // "info.json": compact UTF-8, keys in the order id, title, tool, suffix, date.
    QByteArray infoJson() const;
    // Strict: all five keys with their JSON types, the bare 36-character UUID
    // in either case; other keys are ignored.
    static std::optional<StudioWork> fromInfoJson(const QByteArray &bytes);

    // Every stored work, newest first: records that are regular files of at
    // most 64 KB naming a kind the studio makes. Throws PlatformError when the
    // root cannot be listed, CancelledError once `stopped` answers true
    // (polled between entries, so it may be asked from another thread).
    // Blocking. Defined in the engine library (pomelaro_studio_engine).
    static QList<StudioWork> list(const std::function<bool()> &stopped = {});

    // The cache folder of the playable WAV copies of speech works.
    static QString audioCopyFolder();

    // What the works screens show in place of a work whose file they cannot read.
    static inline const QString unreadableText = QStringLiteral("无法读取作品");

    friend bool operator==(const StudioWork &a, const StudioWork &b)
    {
        return a.id == b.id && a.title == b.title && a.tool == b.tool && a.suffix == b.suffix && a.date == b.date;
    }
};

inline size_t qHash(const StudioWork &work, size_t seed = 0)
{
    return qHashMulti(seed, work.id, work.title, work.tool, work.suffix, work.date);
}
