#pragma once
#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>
#include <QtConcurrent/QtConcurrentRun>

#include <exception>
#include <optional>
#include <utility>

// Runs a file import on the thread pool and hands back its value or its
// failure, rethrown on the awaiting (main) thread.
template<typename T, typename Work>
QCoro::Task<T> offMain(Work work)
{
    using Outcome = std::pair<std::optional<T>, std::exception_ptr>;
    Outcome outcome = co_await QtConcurrent::run([work = std::move(work)]() -> Outcome {
        try {
            return Outcome(work(), nullptr);
        } catch (...) {
            return Outcome(std::nullopt, std::current_exception());
        }
    });
    if (outcome.second)
        std::rethrow_exception(outcome.second);
    co_return std::move(*outcome.first);
}
