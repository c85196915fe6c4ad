/*
 * Answers Secret Service calls from inside a GDBus message filter, so replies go out on the
 * connection's worker thread and need no main loop. Once start() has installed the filter, an
 * incoming method call passes through answer() to handle(), which logs it and picks a reply by
 * method name, whatever the interface. The items and the log are shared between that thread and
 * the test, and one mutex guards both. Items enter through putItem() alone, since CreateItem is
 * refused for either kind.
 */
#pragma once
// A Secret Service of the test's own on a private bus: keeps items in
// memory, talks plain sessions only, and records every call made to it, so
// a test can tell that no keyring was created, unlocked or prompted for.
#include "PrivateBus.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <mutex>

class SecretServiceStandIn {
public:
    enum class Kind {
        // Has a default keyring, unlocked, that refuses to add or delete items.
        RefusesWrites,
        // The "default" alias names no keyring; creating one needs a prompt.
        NoDefaultCollection,
    };

    // The filter holds a raw pointer to this object, so it is removed before the members are
    // destroyed.
    ~SecretServiceStandIn() { stop(); }

    bool start(const QString &busAddress, Kind kind, QString *why)
    {
        // Set before the filter is installed, because from then on the worker thread may read it.
        m_kind = kind;
        m_connection = ownSecretsName(busAddress, &SecretServiceStandIn::answer, this, &m_filter, why);
        return m_connection != nullptr;
    }

    // The connection is nulled on release, so stopping twice does nothing more. Items and calls
    // stay readable afterwards.
    void stop() { releaseSecretsName(m_connection, m_filter); }

    // An item as another program or an earlier run left it.
    void putItem(const QString &service, const QString &account, const QByteArray &secret)
    {
        // Taken before the path is made, since nextPathLocked() changes the counter and expects
        // the lock to be held.
        std::lock_guard lock(m_mutex);
        m_items.append({nextPathLocked(), {{"service", service}, {"account", account}}, secret});
    }

    QList<QByteArray> secrets() const
    {
        std::lock_guard lock(m_mutex);
        QList<QByteArray> all;
        for (const Item &item : m_items)
            all.append(item.secret);
        return all;
    }

    // "Interface.Method" of every call, in order.
    QStringList calls() const
    {
        std::lock_guard lock(m_mutex);
        return m_calls;
    }

private:
    struct Item {
        QString path;
        QMap<QString, QString> attributes;
        QByteArray secret;
    };

    static constexpr const char *collectionPath = "/org/freedesktop/secrets/collection/stand_in";
    // Sessions are not tracked: every accepted OpenSession returns this same path.
    static constexpr const char *sessionPath = "/org/freedesktop/secrets/session/plain";
    static constexpr const char *promptPath = "/org/freedesktop/secrets/prompt/p1";

    // The caller holds m_mutex, which is not recursive, so locking here would deadlock. The first
    // item ends in /i1, and a number is not reused after a delete.
    QString nextPathLocked() { return QStringLiteral("%1/i%2").arg(collectionPath).arg(++m_lastItem); }

    static GDBusMessage *answer(GDBusConnection *connection, GDBusMessage *message, gboolean incoming, gpointer self)
    {
        // Other traffic must pass unchanged, including the reply to RequestName that start() waits
        // for.
        if (!incoming || g_dbus_message_get_message_type(message) != G_DBUS_MESSAGE_TYPE_METHOD_CALL)
            return message;
        GDBusMessage *reply = static_cast<SecretServiceStandIn *>(self)->handle(message);
        g_dbus_connection_send_message(connection, reply, G_DBUS_SEND_MESSAGE_FLAGS_NONE, nullptr, nullptr);
        g_object_unref(reply);
        // The filter owns the message it is given; returning null after releasing it stops GDBus
        // from dispatching the call further.
        g_object_unref(message);
        return nullptr;
    }

    static GDBusMessage *reply(GDBusMessage *call, GVariant *body)
    {
        GDBusMessage *message = g_dbus_message_new_method_reply(call);
        // The message takes over the floating body. A null body makes an empty reply, as Prompt
        // uses.
        g_dbus_message_set_body(message, body);
        return message;
    }

    static GDBusMessage *error(GDBusMessage *call, const char *name)
    {
        return g_dbus_message_new_method_error_literal(call, name, "refused by the stand-in");
    }

    GDBusMessage *handle(GDBusMessage *call)
    {
        const QString interface = QString::fromUtf8(g_dbus_message_get_interface(call));
        const QString method = QString::fromUtf8(g_dbus_message_get_member(call));
        const QString path = QString::fromUtf8(g_dbus_message_get_path(call));
        // Borrowed from the call, so it is not released here. It is null for a call without
        // arguments.
        GVariant *body = g_dbus_message_get_body(call);
        std::lock_guard lock(m_mutex);
        // Logged before any decision, so refused and unknown calls are recorded too.
        m_calls.append(interface + '.' + method);

        if (method == "GetAll")
            return reply(call, g_variant_new_parsed("(@a{sv} {},)"));
        // Every property reads as false, which for Locked means unlocked.
        if (method == "Get")
            return reply(call, g_variant_new("(v)", g_variant_new_boolean(FALSE)));
        if (method == "OpenSession") {
            const gchar *algorithm = nullptr;
            g_variant_get(body, "(&sv)", &algorithm, nullptr);
            // A client that first offers an encrypted session is turned down here and can try
            // again with plain.
            if (qstrcmp(algorithm, "plain") != 0)
                return error(call, "org.freedesktop.DBus.Error.NotSupported");
            return reply(call, g_variant_new("(vo)", g_variant_new_string(""), sessionPath));
        }
        if (method == "ReadAlias") {
            const bool none = m_kind == Kind::NoDefaultCollection;
            // The path "/" is the protocol's way to say that the alias names nothing.
            return reply(call, g_variant_new("(o)", none ? "/" : collectionPath));
        }
        if (method == "SearchItems") {
            GVariantBuilder found;
            g_variant_builder_init(&found, G_VARIANT_TYPE("ao"));
            GVariant *wanted = g_variant_get_child_value(body, 0);
            for (const Item &item : std::as_const(m_items)) {
                // Every wanted attribute must match, while extra ones on the item are ignored:
                // asking for the service alone finds all its accounts, and an empty query finds
                // every item.
                bool matches = true;
                GVariantIter iter;
                g_variant_iter_init(&iter, wanted);
                const gchar *key = nullptr;
                const gchar *value = nullptr;
                while (g_variant_iter_next(&iter, "{&s&s}", &key, &value))
                    matches = matches && item.attributes.value(QString::fromUtf8(key)) == QString::fromUtf8(value);
                if (matches)
                    g_variant_builder_add(&found, "o", item.path.toUtf8().constData());
            }
            g_variant_unref(wanted);
            // The first array holds unlocked matches, the second locked ones. The second is always
            // empty, so no result calls for an unlock.
            return reply(call, g_variant_new("(ao@ao)", &found, g_variant_new_array(G_VARIANT_TYPE("o"), nullptr, 0)));
        }
        if (method == "GetSecret") {
            for (const Item &item : std::as_const(m_items)) {
                if (item.path != path)
                    continue;
                // The bytes are copied, so the reply does not depend on m_items once the lock is
                // gone.
                GVariant *bytes = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, item.secret.constData(),
                                                            gsize(item.secret.size()), 1);
                // A plain session has no cipher parameters, so that field is an empty byte array.
                GVariant *none = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, nullptr, 0, 1);
                return reply(call, g_variant_new("((o@ay@ays))", sessionPath, none, bytes, "text/plain"));
            }
            return error(call, "org.freedesktop.Secret.Error.NoSuchObject");
        }
        if (method == "Delete") {
            if (m_kind == Kind::RefusesWrites)
                return error(call, "org.freedesktop.DBus.Error.AccessDenied");
            m_items.removeIf([&path](const Item &item) { return item.path == path; });
            // "/" means no prompt is needed. A path that matches no item gets the same answer.
            return reply(call, g_variant_new("(o)", "/"));
        }
        if (method == "CreateItem") {
            if (m_kind == Kind::RefusesWrites)
                return error(call, "org.freedesktop.DBus.Error.AccessDenied");
            // There is no keyring to put it in.
            return error(call, "org.freedesktop.Secret.Error.NoSuchObject");
        }
        // What a client asks that would bring up a prompt.
        if (method == "CreateCollection")
            return reply(call, g_variant_new("(oo)", "/", promptPath));
        // Reports nothing as unlocked yet and hands back a prompt, leaving the attempt visible in
        // the log.
        if (method == "Unlock")
            return reply(call, g_variant_new("(@aoo)", g_variant_new_array(G_VARIANT_TYPE("o"), nullptr, 0),
                                             promptPath));
        // The call is acknowledged, but no Completed signal follows, so a client waiting for one
        // keeps waiting.
        if (method == "Prompt")
            return reply(call, nullptr);
        return error(call, "org.freedesktop.DBus.Error.UnknownMethod");
    }

    Kind m_kind = Kind::RefusesWrites;
    GDBusConnection *m_connection = nullptr;
    guint m_filter = 0;
    // Mutable so that the const readers can lock it.
    mutable std::mutex m_mutex;
    QList<Item> m_items;
    QStringList m_calls;
    int m_lastItem = 0;
};
