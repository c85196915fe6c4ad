#pragma once
#include "Errors.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <atomic>
#include <chrono>
#include <exception>
#include <functional>
#include <memory>

// Shared state of one cancellation: a flag and a signal that wakes whatever
// waits on it (a network reply is aborted, a sleep ends early).
class CancelState : public QObject {
    Q_OBJECT
public:
    // Read from worker threads too (the render engine polls it between frames).
    bool isCancelled() const noexcept { return m_cancelled.load(std::memory_order_acquire); }
    void cancel();

signals:
    void cancelled();

private:
    std::atomic<bool> m_cancelled{false};
};

// Handed to a task; a default token is never cancelled.
class CancelToken {
public:
    CancelToken() = default;
    explicit CancelToken(std::shared_ptr<CancelState> state) : m_state(std::move(state)) {}

    bool isCancelled() const noexcept { return m_state && m_state->isCancelled(); }
    void throwIfCancelled() const
    {
        if (isCancelled())
            throw CancelledError();
    }
    // The object whose cancelled() signal fires on cancel; null for a default token.
    CancelState *notifier() const noexcept { return m_state.get(); }

private:
    std::shared_ptr<CancelState> m_state;
};

// Owned by whoever may cancel.
class CancelSource {
public:
    CancelSource() : m_state(std::make_shared<CancelState>()) {}
    CancelToken token() const { return CancelToken(m_state); }
    void cancel() { m_state->cancel(); }
    bool isCancelled() const noexcept { return m_state->isCancelled(); }

private:
    std::shared_ptr<CancelState> m_state;
};

// Waits for the given time; a cancel wakes it at once with CancelledError.
QCoro::Task<void> sleepFor(std::chrono::milliseconds duration, CancelToken token = {});

// After each co_await: the owner must still exist and the token must not be
// cancelled, or the task stops with CancelledError and writes nothing.
template<typename T>
void ensureAlive(const QPointer<T> &owner, const CancelToken &token = {})
{
    if (owner.isNull() || token.isCancelled())
        throw CancelledError();
}

// Runs a free-standing task to its end. Its own catch blocks report failures;
// anything that still escapes is dropped here rather than lost inside the
// coroutine frame.
void spawn(std::function<QCoro::Task<void>()> body);

// A loader tied to a key: start() with the same key while it runs does
// nothing, a new key cancels the old run and starts again, stop() cancels.
class KeyedTask {
public:
    using Body = std::function<QCoro::Task<void>(CancelToken)>;

    KeyedTask() = default;
    ~KeyedTask();
    KeyedTask(const KeyedTask &) = delete;
    KeyedTask &operator=(const KeyedTask &) = delete;

    void start(const QString &key, Body body);
    void stop();
    bool isRunning() const noexcept { return m_running; }
    QString key() const { return m_key; }

private:
    std::unique_ptr<CancelSource> m_source;
    QString m_key;
    bool m_running = false;
    std::shared_ptr<quint64> m_generation = std::make_shared<quint64>(0);
};

// A task started beside its parent and awaited later: its cancel source
// follows the parent's token, and its failure is kept for the await instead
// of being thrown at an arbitrary point.
class ChildCancel {
public:
    explicit ChildCancel(const CancelToken &parent);
    ChildCancel(const ChildCancel &) = delete;
    ChildCancel &operator=(const ChildCancel &) = delete;

    CancelToken token() const { return m_source.token(); }
    void cancel() { m_source.cancel(); }

private:
    CancelSource m_source;
};

// How a child task ended: its failure, null when it succeeded.
struct Settled {
    std::exception_ptr failure;
};

// Runs the task at once; awaiting the result never throws.
inline QCoro::Task<Settled> settled(QCoro::Task<void> task)
{
    Settled outcome;
    try {
        co_await task;
    } catch (...) {
        outcome.failure = std::current_exception();
    }
    co_return outcome;
}
