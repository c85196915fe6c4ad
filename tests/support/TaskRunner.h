#pragma once
#include "Errors.h"

#include <QCoro/QCoroTask>
#include <QEventLoop>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>

// QCoro::waitFor of QCoro 0.8 never returns when the task throws: its inner
// coroutine swallows the exception before it quits the loop. These helpers
// run a task to its end in a nested event loop and hand back its failure.

namespace TaskRunner {

// Guards a test against a task that never ends; it is not a speed check.
inline constexpr std::chrono::milliseconds hangGuard{20000};

namespace detail {
template<typename T>
struct State {
    bool done = false;
    std::exception_ptr error;
    std::conditional_t<std::is_void_v<T>, bool, std::optional<T>> value{};
    QPointer<QEventLoop> loop;
};

template<typename T>
QCoro::Task<void> drive(QCoro::Task<T> task, std::shared_ptr<State<T>> state)
{
    try {
        if constexpr (std::is_void_v<T>)
            co_await task;
        else
            state->value.emplace(co_await task);
    } catch (...) {
        state->error = std::current_exception();
    }
    state->done = true;
    if (state->loop)
        state->loop->quit();
}

template<typename T>
std::shared_ptr<State<T>> finish(QCoro::Task<T> task, std::chrono::milliseconds limit)
{
    auto state = std::make_shared<State<T>>();
    drive<T>(std::move(task), state); // the frame outlives this temporary
    if (!state->done) {
        QEventLoop loop;
        state->loop = &loop;
        QTimer::singleShot(limit, &loop, [&loop] { loop.exit(1); });
        loop.exec();
        state->loop = nullptr;
    }
    if (!state->done)
        throw std::runtime_error("the task did not finish");
    return state;
}
}

// The task's result; its failure is rethrown.
template<typename T>
T run(QCoro::Task<T> task, std::chrono::milliseconds limit = hangGuard)
{
    auto state = detail::finish<T>(std::move(task), limit);
    if (state->error)
        std::rethrow_exception(state->error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*state->value);
}

// The task's failure, null when it succeeded.
template<typename T>
std::exception_ptr failureOf(QCoro::Task<T> task, std::chrono::milliseconds limit = hangGuard)
{
    try {
        return detail::finish<T>(std::move(task), limit)->error;
    } catch (...) {
        return std::current_exception();
    }
}

// What a failure was: a Failure's kind and text, or none for anything else.
struct FailureInfo {
    std::optional<Failure::Kind> kind;
    QString message;
};
FailureInfo describe(std::exception_ptr error);

}
