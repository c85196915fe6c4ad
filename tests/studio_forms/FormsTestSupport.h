#pragma once
// Shared by the forms' tests: waiting on the event loop and counting the
// local service's requests.
#include "PoolGate.h"
#include "TestService.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QSemaphore>
#include <QTest>
#include <QThreadPool>

#include <functional>
#include <memory>

inline qsizetype requestsTo(const QString &path)
{
    return Recorded::count(path);
}

// Lets the event loop run for a while, so that a reply that should not be
// applied has every chance to arrive.
inline void drainEvents(int milliseconds = 150)
{
    QDeadlineTimer deadline(milliseconds);
    while (!deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

