#pragma once
// Shared by the studio screens' benchmarks: waiting with the event loop
// running, and finding the visible items they time.
#include <QElapsedTimer>
#include <QEventLoop>
#include <QQuickItem>
#include <QString>
#include <QTimer>

#include <functional>

// Spins the event loop until `done` holds; false after `limitMs`.
inline bool waitFor(const std::function<bool()> &done, int limitMs = 30000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > limitMs)
            return false;
        QEventLoop loop;
        QTimer::singleShot(1, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

// The visible item of that name.
inline QQuickItem *findItem(QQuickItem *item, const QString &name)
{
    if (!item || !item->isVisible())
        return nullptr;
    if (item->objectName() == name)
        return item;
    for (QQuickItem *child : item->childItems()) {
        if (QQuickItem *found = findItem(child, name))
            return found;
    }
    return nullptr;
}
