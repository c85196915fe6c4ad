#include "TestService.h"

#include "API.h"
#include "SessionKey.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#ifndef POMELARO_CERT_DIR
#error "POMELARO_CERT_DIR comes with pomelaro_service"
#endif

namespace {
TestService *g_service = nullptr;
bool g_tried = false;

// Runs as the application goes: removes the temporary folder and closes the service.
void shutDown()
{
    delete g_service;
    g_service = nullptr;
}
}

TestService *TestService::instance()
{
    if (!g_tried) {
        g_tried = true;
        auto *created = new TestService();
        if (created->start()) {
            g_service = created;
            qAddPostRoutine(shutDown);
        } else {
            delete created;
        }
    }
    return g_service;
}

bool TestService::start()
{
    if (!QCoreApplication::instance()) {
        qWarning("TestService: needs a QCoreApplication");
        return false;
    }
    QStandardPaths::setTestModeEnabled(true);
    if (!m_scratch.isValid()) {
        qWarning("TestService: no temporary folder");
        return false;
    }
    useOwnHome();
    if (!QFileInfo::exists(caFile())) {
        qWarning("TestService: no development CA at %s", qPrintable(caFile()));
        return false;
    }

    m_service = std::make_unique<LocalService>(QStringLiteral(POMELARO_CERT_DIR), dataFolder());
    if (!m_service->start(0)) {
        qWarning("TestService: the local service cannot listen");
        return false;
    }

    qputenv("POMELARO_API_BASE", m_service->baseURL().toString().toUtf8());
    qputenv("POMELARO_CA_FILE", QFile::encodeName(caFile()));
    useTokenFile(QStringLiteral("session-token"));

    if (API::baseURL() != m_service->baseURL()) {
        qWarning("TestService: the API already uses %s (read before the service started, or a build "
                 "without POMELARO_DEVELOPMENT)",
                 qPrintable(API::baseURL().toString()));
        return false;
    }
    return true;
}

QString TestService::dataFolder() const
{
    return scratchPath(QStringLiteral("service-data"));
}

bool TestService::restartService()
{
    // Closed first, as a stopped process would be; the same port and folder after.
    const quint16 port = m_service->port();
    const quint16 mediaPort = m_service->mediaPort();
    m_service.reset();
    m_service = std::make_unique<LocalService>(QStringLiteral(POMELARO_CERT_DIR), dataFolder());
    return m_service->start(port, mediaPort);
}

void TestService::useOwnHome()
{
    // The test's data, settings and caches (under HOME/.qttest) start empty in
    // every run: nothing an earlier run, or the same test running in another
    // build at the same time, left there can change what it sees. Other
    // libraries keep their caches (a GStreamer registry is slow to rebuild).
    const QString home = QDir::homePath();
    const std::pair<const char *, const char *> kept[] = {
        {"XDG_CACHE_HOME", "/.cache"}, {"XDG_CONFIG_HOME", "/.config"}, {"XDG_DATA_HOME", "/.local/share"}};
    for (const auto &[name, folder] : kept) {
        if (qEnvironmentVariableIsEmpty(name))
            qputenv(name, QFile::encodeName(home + QLatin1String(folder)));
    }
    const QString own = scratchPath(QStringLiteral("home"));
    QDir().mkpath(own);
    qputenv("HOME", QFile::encodeName(own));
}

QString TestService::caFile() const
{
    return QStringLiteral(POMELARO_CERT_DIR "/ca.pem");
}

QString TestService::scratchPath(const QString &name) const
{
    return m_scratch.filePath(name);
}

void TestService::useTokenFile(const QString &name)
{
    SessionKey::setBackend(SessionKey::makeFileBackend(scratchPath(name)));
}

QString TestService::signInDemo()
{
    return m_service->signIn(LocalService::demoUsername);
}
