#pragma once
#include "Tasks.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QString>

#include <functional>

class Session;

// GET `path` while the session's profile refreshes beside it, as a child of
// `cancel`. `apply` takes the reply as soon as it comes (and may throw, which
// counts as the request failing); then the refresh is awaited. The result is
// the first failure: the request's, else the refresh's. When the request
// fails, the refresh is cancelled and awaited before this returns.
QCoro::Task<Settled> fetchBesideRefresh(Session *session, QString path, CancelToken cancel,
                                        std::function<void(const QJsonObject &)> apply);
