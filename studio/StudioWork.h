#pragma once
#include <QDateTime>
#include <QHashFunctions>
#include <QString>
#include <QUuid>

// One work made on this device; its folder is named by id.
struct StudioWork {
    QUuid id;
    QString title;
    QString tool;   // the raw value of the tool that made it
    QString suffix; // "png", "mp4", "caf" or "txt"
    QDateTime date; // when the render started

    friend bool operator==(const StudioWork &a, const StudioWork &b)
    {
        return a.id == b.id && a.title == b.title && a.tool == b.tool && a.suffix == b.suffix && a.date == b.date;
    }
};

inline size_t qHash(const StudioWork &work, size_t seed = 0)
{
    return qHashMulti(seed, work.id, work.title, work.tool, work.suffix, work.date.toMSecsSinceEpoch());
}
