#pragma once
#include "LocalService.h"
#include "TaskRunner.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QTemporaryDir>
#include <QUrl>

#include <memory>

// One local service per test process, started in-process on a free port, with
// the app's API pointed at it. Call instance() in initTestCase, before anything
// uses the API: the API reads its address and CA once.
class TestService {
public:
    // Starts the service on first use: sets POMELARO_API_BASE and
    // POMELARO_CA_FILE, turns on QStandardPaths' test mode with a HOME of
    // its own in a private temporary folder and stores the session token
    // there in a file. Null (with a
    // warning) when the service cannot start or the API was already set up
    // for another address.
    static TestService *instance();

    LocalService &service() { return *m_service; }
    QUrl baseURL() const { return m_service->baseURL(); }
    QString caFile() const;

    // The service's data folder, inside the temporary folder.
    QString dataFolder() const;
    // Stops the service and starts a new one on the same ports and data
    // folder, as a restart of the service's program would; false when it
    // cannot listen again. References to service() before it are stale.
    bool restartService();

    // A path inside this process's private temporary folder.
    QString scratchPath(const QString &name) const;
    // Stores the session token in the file `name` of the temporary folder.
    void useTokenFile(const QString &name);

    // A fresh token of the demo account, issued without a request.
    QString signInDemo();

    // Faults and recorded requests cleared.
    void reset() { m_service->reset(); }

private:
    TestService() = default;
    bool start();
    void useOwnHome();

    QTemporaryDir m_scratch;
    std::unique_ptr<LocalService> m_service;
};

// What the shared service has been asked.
namespace Recorded {
// The requests to an API path ("/play" stands for "/api/play"), oldest first;
// given a method, only those.
inline QList<LocalService::RecordedRequest> to(const QString &path, const QString &method = {})
{
    QList<LocalService::RecordedRequest> found;
    for (const LocalService::RecordedRequest &request : TestService::instance()->service().requests()) {
        if (request.path == QStringLiteral("/api") + path && (method.isEmpty() || request.method == method))
            found.append(request);
    }
    return found;
}

inline int count(const QString &path, const QString &method = {})
{
    return int(to(path, method).size());
}
}

// Pins the reply of one path of the shared service, whatever its fixture data.
namespace Replies {
inline LocalService &service()
{
    return TestService::instance()->service();
}

inline void serve(const QString &path, const QJsonObject &reply)
{
    service().setFault(path, LocalService::Fault{LocalService::FaultKind::RawBody, 200, std::nullopt,
                                                 QJsonDocument(reply).toJson(QJsonDocument::Compact)});
}

inline void fail(const QString &path, int status, const QString &detail)
{
    service().setFault(path, LocalService::Fault{LocalService::FaultKind::Status, status, detail, {}});
}

inline void stall(const QString &path)
{
    service().setFault(path, LocalService::Fault{LocalService::FaultKind::Stall, 200, std::nullopt, {}});
}
}
