/*
 * Runs a request and a profile refresh side by side and reports one failure for the pair.
 */
#include "BesideRefresh.h"
#include "API.h"
#include "Session.h"

namespace {
// Takes the refresh's place when there is no session, so the steps below have a task to await
// either way.
QCoro::Task<void> nothing()
{
    co_return;
}
}

QCoro::Task<Settled> fetchBesideRefresh(Session *session, QString path, CancelToken cancel,
                                        std::function<void(const QJsonObject &)> apply)
{
    ChildCancel child(cancel);
    // The wrapper stores the refresh's exception, so awaiting it later cannot throw past the
    // request's own outcome.
    auto refresh = settled(session ? session->refreshAccountProfile(child.token()) : nothing());
    Settled outcome;
    try {
        const QJsonObject reply = co_await API::request(path, API::defaultQuery, API::defaultMethod, std::nullopt, cancel);
        apply(reply);
    } catch (...) {
        outcome.failure = std::current_exception();
        // Only the child is cancelled; the caller's token stays as it was.
        child.cancel();
    }
    // C++ forbids co_await inside a catch block, so the wait for the cancelled refresh comes after
    // it.
    const Settled refreshed = co_await refresh;
    // A refresh cancelled above may fail as well, so its failure counts only when the request had
    // none.
    if (!outcome.failure)
        outcome.failure = refreshed.failure;
    co_return outcome;
}
