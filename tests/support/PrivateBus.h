#pragma once
// A D-Bus session of a test's own, and a stand-in Secret Service on it that
// takes every call and never answers, as a keychain waiting on a prompt
// nobody answers does.
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>

#undef signals
#include <gio/gio.h>
#define signals Q_SIGNALS

#include <sys/prctl.h>

#include <csignal>

constexpr int startTimeoutMs = 10000;

// The daemons go with the test even when it crashes or is killed.
inline void dieWithParent(QProcess &process)
{
    process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
}

inline void stopProcess(QProcess &process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(3000)) {
        process.kill();
        process.waitForFinished(3000);
    }
}

// A session bus of the test's own. Its configuration names no service
// folders, so nothing from the machine is ever started on it.
class PrivateBus {
public:
    ~PrivateBus() { stop(); }

    bool start(const QString &folder, QString *why)
    {
        QDir().mkpath(folder);
        const QString config = folder + "/bus.conf";
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly)) {
            *why = "cannot write " + config;
            return false;
        }
        file.write(QStringLiteral("<busconfig>\n"
                                  "  <type>session</type>\n"
                                  "  <listen>unix:dir=%1</listen>\n"
                                  "  <auth>EXTERNAL</auth>\n"
                                  "  <policy context=\"default\">\n"
                                  "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                                  "    <allow eavesdrop=\"true\"/>\n"
                                  "    <allow own=\"*\"/>\n"
                                  "  </policy>\n"
                                  "</busconfig>\n")
                       .arg(folder)
                       .toUtf8());
        file.close();
        dieWithParent(m_daemon);
        m_daemon.start("dbus-daemon", {"--config-file=" + config, "--nofork", "--print-address=1"});
        if (!m_daemon.waitForStarted(startTimeoutMs)) {
            *why = "dbus-daemon did not start: " + m_daemon.errorString();
            return false;
        }
        const QDeadlineTimer deadline(startTimeoutMs);
        while (!m_daemon.canReadLine()) {
            if (deadline.hasExpired() || !m_daemon.waitForReadyRead(int(deadline.remainingTime()))) {
                *why = "dbus-daemon printed no address: " + QString::fromLocal8Bit(m_daemon.readAllStandardError());
                return false;
            }
        }
        address = QString::fromUtf8(m_daemon.readLine()).trimmed();
        return !address.isEmpty();
    }

    void stop() { stopProcess(m_daemon); }

    QString address;

private:
    QProcess m_daemon;
};

// A connection of the test's own to a bus, beside the process's shared one.
inline GDBusConnection *connectToBus(const QString &busAddress, GError **error)
{
    return g_dbus_connection_new_for_address_sync(
        busAddress.toUtf8().constData(),
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                             G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, error);
}

// Connects to a bus, passes every message it receives to `filter` (on
// GDBus's own thread: no main loop is needed to answer) and takes the name
// "org.freedesktop.secrets". Null on failure.
inline GDBusConnection *ownSecretsName(const QString &busAddress, GDBusMessageFilterFunction filter, gpointer data,
                                       guint *filterId, QString *why)
{
    GError *error = nullptr;
    GDBusConnection *connection = connectToBus(busAddress, &error);
    if (!connection) {
        *why = QStringLiteral("cannot reach the bus: ") + QString::fromUtf8(error->message);
        g_error_free(error);
        return nullptr;
    }
    *filterId = g_dbus_connection_add_filter(connection, filter, data, nullptr);
    GVariant *reply = g_dbus_connection_call_sync(
        connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
        g_variant_new("(su)", "org.freedesktop.secrets", 4u /* do not queue */), G_VARIANT_TYPE("(u)"),
        G_DBUS_CALL_FLAGS_NONE, startTimeoutMs, nullptr, &error);
    guint32 result = 0;
    if (reply) {
        g_variant_get(reply, "(u)", &result);
        g_variant_unref(reply);
    } else {
        *why = QStringLiteral("cannot own the name: ") + QString::fromUtf8(error->message);
        g_error_free(error);
    }
    if (result != 1) {
        if (reply)
            *why = QStringLiteral("the name has another owner");
        g_dbus_connection_remove_filter(connection, *filterId);
        g_dbus_connection_close_sync(connection, nullptr, nullptr);
        g_object_unref(connection);
        return nullptr;
    }
    return connection;
}

inline void releaseSecretsName(GDBusConnection *&connection, guint filterId)
{
    if (!connection)
        return;
    g_dbus_connection_remove_filter(connection, filterId);
    g_dbus_connection_close_sync(connection, nullptr, nullptr);
    g_object_unref(connection);
    connection = nullptr;
}

// Owns "org.freedesktop.secrets" on a bus and drops every call made to it.
class SilentSecretService {
public:
    ~SilentSecretService() { stop(); }

    bool start(const QString &busAddress, QString *why)
    {
        m_connection = ownSecretsName(busAddress, &SilentSecretService::dropCalls, nullptr, &m_filter, why);
        return m_connection != nullptr;
    }

    void stop() { releaseSecretsName(m_connection, m_filter); }

private:
    static GDBusMessage *dropCalls(GDBusConnection *, GDBusMessage *message, gboolean incoming, gpointer)
    {
        if (incoming && g_dbus_message_get_message_type(message) == G_DBUS_MESSAGE_TYPE_METHOD_CALL) {
            g_object_unref(message);
            return nullptr;
        }
        return message;
    }

    GDBusConnection *m_connection = nullptr;
    guint m_filter = 0;
};
