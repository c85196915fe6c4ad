#pragma once
#include <QCoro/QCoroFuture>
#include <QFuture>
#include <QtConcurrent/QtConcurrentRun>

#include <exception>
#include <optional>
#include <utility>

// Blocking work (a file import, a listing, an encode) on the thread pool: its
// value or its failure, carried back to the awaiting (main) thread and
// rethrown there by valueOf().
//
// Callers keep the work and the future in named locals and co_await the
// future alone: GCC 12 destroys temporaries of a co_await expression twice.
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
