#pragma once
#include <QCoro/QCoroFuture>
#include <QFuture>
#include <QFutureWatcher>
#include <QObject>
#include <QtConcurrent/QtConcurrentRun>

#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

// Blocking work (a file import, a listing, an encode) on the thread pool: its
// value or its failure, carried back to the awaiting (main) thread and
// rethrown there by valueOf().
//
// Callers keep the work and the future in named locals and co_await the
// future alone: GCC 12 destroys a lambda made inside a co_await expression
// twice (its captures with it), which corrupts the heap.
template<typename T>
using OffMainOutcome = std::pair<std::optional<T>, std::exception_ptr>;

template<typename T, typename Work>
QFuture<OffMainOutcome<T>> runOffMain(Work work)
{
    return QtConcurrent::run([work = std::move(work)]() -> OffMainOutcome<T> {
        try {
            return OffMainOutcome<T>(work(), nullptr);
        } catch (...) {
            return OffMainOutcome<T>(std::nullopt, std::current_exception());
        }
    });
}

template<typename T>
T valueOf(OffMainOutcome<T> outcome)
{
    if (outcome.second)
        std::rethrow_exception(outcome.second);
    return std::move(*outcome.first);
}

// Hands the value of `future` to `handler` on `receiver`'s thread, and only
// while `receiver` lives. The watcher is the receiver's child, so deleting
// the receiver takes it along with any hand-over already queued for it; the
// future's lock orders that against the worker's finish. QFuture::then with
// a context object does not: in Qt 6.4 it reads the context's QPointer on the
// worker and posts to it, racing the context's deletion on its own thread.
// Call it on the receiver's thread. A cancelled future hands nothing over.
template<typename T, typename Handler>
void handBackTo(QObject *receiver, QFuture<T> future, Handler handler)
{
    auto *watcher = new QFutureWatcher<T>(receiver);
    QObject::connect(watcher, &QFutureWatcherBase::finished, watcher,
                     [watcher, handler = std::move(handler)]() mutable {
                         watcher->deleteLater();
                         const QFuture<T> done = watcher->future();
                         if (done.isCanceled())
                             return;
                         if constexpr (std::is_void_v<T>)
                             handler();
                         else
                             handler(done.result());
                     });
    watcher->setFuture(std::move(future));
}
