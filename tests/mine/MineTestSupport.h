#pragma once
// Shared by the Mine tab's tests: the in-process service's faults and
// records, a screen on a stack, and the replaceable link opener.
#include "LocalService.h"
#include "Navigation.h"
#include "Platform.h"
#include "Session.h"
#include "SessionKey.h"
#include "TaskRunner.h"
#include "TestService.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QUrl>
#include <QtTest>

#include <memory>

namespace MineTest {

inline LocalService &service()
{
    return TestService::instance()->service();
}

// The requests made to an API path, oldest first.
inline QList<LocalService::RecordedRequest> requestsTo(const QString &path)
{
    return Recorded::to(path);
}

inline int countOf(const QString &path)
{
    return int(requestsTo(path).size());
}

inline QJsonObject bodyOf(const LocalService::RecordedRequest &request)
{
    return QJsonDocument::fromJson(request.body).object();
}

inline void serveRaw(const QString &path, const QByteArray &body)
{
    service().setFault(path, LocalService::Fault{LocalService::FaultKind::RawBody, 200, std::nullopt, body});
}

// Lets queued work (replies, deletions) run for a short while.
inline void pump(int ms = 50)
{
    QCoreApplication::processEvents(QEventLoop::AllEvents, ms);
    QTest::qWait(ms);
}

// A session signed out, or signed in as the demo account; tab 4 selected.
struct Account {
    Session session;

    explicit Account(bool signedIn)
    {
        session.setToken(signedIn ? TestService::instance()->signInDemo() : QString());
        session.setTab(4);
    }
};

// A screen on its tab's stack.
template<typename T>
struct OnStack {
    Navigation nav;
    std::unique_ptr<T> screen;

    template<typename... Args>
    explicit OnStack(Args &&...args) : screen(std::make_unique<T>(std::forward<Args>(args)...))
    {
        screen->setNavigation(&nav);
    }
    T *operator->() { return screen.get(); }
    T &operator*() { return *screen; }
};

// Records what the app asked the desktop to open and answers as told.
struct FakeOpener {
    QList<QUrl> opened;
    bool answer = true;

    FakeOpener()
    {
        UrlOpener::setHandler([this](const QUrl &url) {
            opened.append(url);
            return answer;
        });
    }
    ~FakeOpener()
    {
        UrlOpener::setHandler([](const QUrl &) { return false; });
    }
};

}
