#pragma once
#include "Tasks.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QString>

#include <exception>
#include <functional>

class Session;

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

// GET `path` while the session's profile refreshes beside it, as a child of
// `cancel`. `apply` takes the reply as soon as it comes (and may throw, which
// counts as the request failing); then the refresh is awaited. The result is
// the first failure: the request's, else the refresh's. When the request
// fails, the refresh is cancelled and awaited before this returns.
QCoro::Task<Settled> fetchBesideRefresh(Session *session, QString path, CancelToken cancel,
                                        std::function<void(const QJsonObject &)> apply);
