#include "SessionKey.h"
#include "AppFolders.h"

#include <QFile>
#include <QFileInfo>
#include <QCoreApplication>
#include <QThread>
#include <QTimer>
#include <QSaveFile>
#include <QStandardPaths>

#undef signals
// The calls that take D-Bus paths and encode secrets for a session.
#define SECRET_API_SUBJECT_TO_CHANGE
#include <libsecret/secret.h>
#define signals Q_SIGNALS

#include <dlfcn.h>
#include <sys/stat.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <type_traits>
#include <utility>

namespace {
// The item's attributes: the same two the keychain item is found by.
const SecretSchema *schema()
{
    static const SecretSchema value = {
        "com.vext.pomelaro.native",
        SECRET_SCHEMA_DONT_MATCH_NAME,
        {
            {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
        },
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    };
    return &value;
}

const QByteArray &serviceUtf8()
{
    static const QByteArray value = SessionKey::service.toUtf8();
    return value;
}

const QByteArray &accountUtf8()
{
    static const QByteArray value = SessionKey::account.toUtf8();
    return value;
}

// libsecret (with GIO under it) is opened on first use, on the store's own
// thread, instead of being linked: it is a large part of what the dynamic
// linker would otherwise do before the first frame. libsecret opens the
// session (its secrets are encrypted on the bus); the calls themselves are
// made here, so that none of them can bring up a prompt: libsecret's own
// store creates the default keyring (a prompt) when there is none, and
// unlocks a locked one (another prompt).
struct SecretApi {
    decltype(&secret_service_get_sync) service = nullptr;
    decltype(&secret_service_get_session_dbus_path) sessionPath = nullptr;
    decltype(&secret_service_encode_dbus_secret) encode = nullptr;
    decltype(&secret_service_decode_dbus_secret) decode = nullptr;
    decltype(&secret_value_new) newValue = nullptr;
    decltype(&secret_value_get) valueBytes = nullptr;
    decltype(&secret_value_unref) unrefValue = nullptr;
    decltype(&g_dbus_proxy_get_connection) connection = nullptr;
    decltype(&g_dbus_connection_call_sync) call = nullptr;
    decltype(&g_variant_new) variant = nullptr;
    decltype(&g_variant_new_parsed) parsed = nullptr;
    decltype(&g_variant_get) unpack = nullptr;
    decltype(&g_variant_get_child_value) child = nullptr;
    decltype(&g_variant_unref) unrefVariant = nullptr;
    decltype(&g_variant_ref_sink) refSink = nullptr;
    decltype(&g_variant_is_of_type) isOfType = nullptr;
    decltype(&g_strfreev) freeStrings = nullptr;
    decltype(&g_cancellable_new) newCancellable = nullptr;
    decltype(&g_cancellable_cancel) cancel = nullptr;
    decltype(&g_error_free) freeError = nullptr;
    decltype(&g_object_unref) unrefObject = nullptr;

    // Null when the library or one of its functions is missing.
    static const SecretApi *get()
    {
        static const SecretApi *api = [] () -> const SecretApi * {
            void *library = dlopen("libsecret-1.so.0", RTLD_NOW | RTLD_LOCAL);
            if (!library)
                return nullptr;
            auto *made = new SecretApi;
            bool complete = true;
            const auto bind = [library, &complete](auto &function, const char *name) {
                function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(dlsym(library, name));
                complete = complete && function != nullptr;
            };
            bind(made->service, "secret_service_get_sync");
            bind(made->sessionPath, "secret_service_get_session_dbus_path");
            bind(made->encode, "secret_service_encode_dbus_secret");
            bind(made->decode, "secret_service_decode_dbus_secret");
            bind(made->newValue, "secret_value_new");
            bind(made->valueBytes, "secret_value_get");
            bind(made->unrefValue, "secret_value_unref");
            bind(made->connection, "g_dbus_proxy_get_connection");
            bind(made->call, "g_dbus_connection_call_sync");
            bind(made->variant, "g_variant_new");
            bind(made->parsed, "g_variant_new_parsed");
            bind(made->unpack, "g_variant_get");
            bind(made->child, "g_variant_get_child_value");
            bind(made->unrefVariant, "g_variant_unref");
            bind(made->refSink, "g_variant_ref_sink");
            bind(made->isOfType, "g_variant_is_of_type");
            bind(made->freeStrings, "g_strfreev");
            bind(made->newCancellable, "g_cancellable_new");
            bind(made->cancel, "g_cancellable_cancel");
            bind(made->freeError, "g_error_free");
            bind(made->unrefObject, "g_object_unref");
            if (!complete) {
                delete made;
                return nullptr;
            }
            return made;
        }();
        return api;
    }
};

const char secretsName[] = "org.freedesktop.secrets";
const char itemInterface[] = "org.freedesktop.Secret.Item";

// One conversation with the Secret Service, bounded by SessionKey::timeout()
// as a whole: a service that waits on a prompt, or never answers, counts
// as refusing.
class Keyring {
public:
    Keyring()
        : m_api(SecretApi::get()),
          m_deadline(std::chrono::steady_clock::now() + SessionKey::timeout())
    {
        if (!m_api)
            return;
        m_cancellable = m_api->newCancellable();
        // Opening the session has no time limit of its own.
        m_watchdog = std::thread([this] {
            std::unique_lock lock(m_mutex);
            if (!m_changed.wait_until(lock, m_deadline, [this] { return m_done; }))
                m_api->cancel(m_cancellable);
        });
        GError *error = nullptr;
        m_service = m_api->service(SECRET_SERVICE_OPEN_SESSION, m_cancellable, &error);
        if (error)
            m_api->freeError(error);
        if (m_service)
            m_bus = m_api->connection(reinterpret_cast<GDBusProxy *>(m_service));
    }

    ~Keyring()
    {
        if (!m_api)
            return;
        {
            std::lock_guard lock(m_mutex);
            m_done = true;
        }
        m_changed.notify_all();
        m_watchdog.join();
        if (m_service)
            m_api->unrefObject(m_service);
        m_api->unrefObject(m_cancellable);
    }

    Keyring(const Keyring &) = delete;
    Keyring &operator=(const Keyring &) = delete;

    bool open() const { return m_bus != nullptr; }
    const SecretApi &api() const { return *m_api; }

    // The reply, or null on an error or past the deadline. `parameters` is
    // consumed when floating.
    GVariant *call(const char *path, const char *interface, const char *method, GVariant *parameters,
                   const char *replyType)
    {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(m_deadline
                                                                                - std::chrono::steady_clock::now());
        if (!open() || left.count() <= 0) {
            if (parameters)
                m_api->unrefVariant(m_api->refSink(parameters));
            return nullptr;
        }
        GError *error = nullptr;
        GVariant *reply = m_api->call(m_bus, secretsName, path, interface, method, parameters,
                                      reinterpret_cast<const GVariantType *>(replyType), G_DBUS_CALL_FLAGS_NONE,
                                      int(left.count()), m_cancellable, &error);
        if (error)
            m_api->freeError(error);
        return reply;
    }

    // The items with the token's attributes, unlocked and locked; false when
    // the search failed.
    bool search(QStringList *unlocked, QStringList *locked)
    {
        GVariant *reply = call("/org/freedesktop/secrets", "org.freedesktop.Secret.Service", "SearchItems",
                               m_api->parsed("({'service': %s, 'account': %s},)", serviceUtf8().constData(),
                                             accountUtf8().constData()),
                               "(aoao)");
        if (!reply)
            return false;
        gchar **unlockedPaths = nullptr;
        gchar **lockedPaths = nullptr;
        m_api->unpack(reply, "(^ao^ao)", &unlockedPaths, &lockedPaths);
        for (gchar **path = unlockedPaths; *path; ++path)
            unlocked->append(QString::fromUtf8(*path));
        for (gchar **path = lockedPaths; *path; ++path)
            locked->append(QString::fromUtf8(*path));
        m_api->freeStrings(unlockedPaths);
        m_api->freeStrings(lockedPaths);
        m_api->unrefVariant(reply);
        return true;
    }

    SecretService *service() const { return m_service; }

private:
    const SecretApi *m_api;
    const std::chrono::steady_clock::time_point m_deadline;
    GCancellable *m_cancellable = nullptr;
    SecretService *m_service = nullptr;
    GDBusConnection *m_bus = nullptr;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_done = false;
    std::thread m_watchdog;
};

class SecretServiceBackend final : public TokenBackend {
public:
    std::optional<QByteArray> find() override
    {
        Keyring keyring;
        QStringList unlocked;
        QStringList locked;
        // A locked item stays unread: reading it would ask to unlock.
        if (!keyring.search(&unlocked, &locked) || unlocked.isEmpty())
            return std::nullopt;
        const SecretApi &api = keyring.api();
        GVariant *reply = keyring.call(unlocked.first().toUtf8().constData(), itemInterface, "GetSecret",
                                       api.variant("(o)", api.sessionPath(keyring.service())), "((oayays))");
        if (!reply)
            return std::nullopt;
        GVariant *secret = api.child(reply, 0);
        SecretValue *value = api.decode(keyring.service(), secret);
        api.unrefVariant(secret);
        api.unrefVariant(reply);
        if (!value)
            return std::nullopt;
        gsize length = 0;
        const gchar *bytes = api.valueBytes(value, &length);
        QByteArray data(bytes, qsizetype(length));
        api.unrefValue(value);
        return data;
    }

    void remove() override { clear(); }

    // True when the keyring is known to hold no item afterwards.
    bool clear()
    {
        Keyring keyring;
        QStringList unlocked;
        QStringList locked;
        if (!keyring.search(&unlocked, &locked))
            return false;
        bool cleared = locked.isEmpty();
        for (const QString &path : std::as_const(unlocked)) {
            GVariant *reply = keyring.call(path.toUtf8().constData(), itemInterface, "Delete", nullptr, "(o)");
            if (!reply) {
                cleared = false;
                continue;
            }
            // A deletion that wants a prompt is left undone.
            const gchar *prompt = nullptr;
            keyring.api().unpack(reply, "(&o)", &prompt);
            cleared = cleared && qstrcmp(prompt, "/") == 0;
            keyring.api().unrefVariant(reply);
        }
        return cleared;
    }

    bool add(const QByteArray &data) override
    {
        Keyring keyring;
        if (!keyring.open())
            return false;
        const SecretApi &api = keyring.api();
        // Only an existing, unlocked default keyring takes the item: making
        // one or unlocking it would ask the user.
        GVariant *alias = keyring.call("/org/freedesktop/secrets", "org.freedesktop.Secret.Service", "ReadAlias",
                                       api.variant("(s)", "default"), "(o)");
        if (!alias)
            return false;
        const gchar *aliasPath = nullptr;
        api.unpack(alias, "(&o)", &aliasPath);
        const QByteArray collection(aliasPath);
        api.unrefVariant(alias);
        if (collection == "/")
            return false;
        GVariant *lockedReply = keyring.call(collection.constData(), "org.freedesktop.DBus.Properties", "Get",
                                             api.variant("(ss)", "org.freedesktop.Secret.Collection", "Locked"),
                                             "(v)");
        if (!lockedReply)
            return false;
        GVariant *lockedValue = nullptr;
        api.unpack(lockedReply, "(v)", &lockedValue);
        gboolean locked = TRUE;
        if (api.isOfType(lockedValue, reinterpret_cast<const GVariantType *>("b")))
            api.unpack(lockedValue, "b", &locked);
        api.unrefVariant(lockedValue);
        api.unrefVariant(lockedReply);
        if (locked)
            return false;

        SecretValue *value = api.newValue(data.constData(), data.size(), "application/octet-stream");
        GVariant *secret = api.encode(keyring.service(), value);
        api.unrefValue(value);
        if (!secret)
            return false;
        GVariant *properties = api.parsed(
            "{'org.freedesktop.Secret.Item.Label': <%s>,"
            " 'org.freedesktop.Secret.Item.Attributes': <{'service': %s, 'account': %s, 'xdg:schema': %s}>}",
            "柚岚短剧 session", serviceUtf8().constData(), accountUtf8().constData(), serviceUtf8().constData());
        GVariant *reply = keyring.call(collection.constData(), "org.freedesktop.Secret.Collection", "CreateItem",
                                       api.variant("(@a{sv}@(oayays)b)", properties, secret, TRUE), "(oo)");
        if (!reply)
            return false;
        // An item that waits on a prompt is not made.
        const gchar *item = nullptr;
        const gchar *prompt = nullptr;
        api.unpack(reply, "(&o&o)", &item, &prompt);
        const bool made = qstrcmp(item, "/") != 0 && qstrcmp(prompt, "/") == 0;
        api.unrefVariant(reply);
        return made;
    }
};

// One file that only the user can read, in a folder only the user can enter.
class FileBackend final : public TokenBackend {
public:
    explicit FileBackend(QString path) : m_path(std::move(path)) {}

    std::optional<QByteArray> find() override
    {
        QFile file(m_path);
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        return file.readAll();
    }

    void remove() override { QFile::remove(m_path); }

    bool exists() const { return QFileInfo::exists(m_path); }

    bool add(const QByteArray &data) override
    {
        // Only the user may enter the folder; a token in a folder others can
        // list and open is not stored.
        if (!AppFolders::makePrivateFolder(QFileInfo(m_path).absolutePath()))
            return false;
        QSaveFile file(m_path);
        if (!file.open(QIODevice::WriteOnly))
            return false;
        // Restrict before any byte of the token is written.
        if (!AppFolders::restrictToOwner(file))
            return false;
        if (file.write(data) != data.size())
            return false;
        return file.commit();
    }

private:
    QString m_path;
};

// The keychain the app stands in for takes every save: the Secret Service
// when it takes the item without asking the user anything, else the file.
// The file is read first, and while it exists it is what counts: it is
// only written when the Secret Service did not take the last save, or may
// still hold an item that could not be removed, so any copy there is older.
class KeyringOrFileBackend final : public TokenBackend {
public:
    explicit KeyringOrFileBackend(const QString &filePath) : m_file(filePath) {}

    std::optional<QByteArray> find() override
    {
        if (m_file.exists())
            return m_file.find();
        return m_keyring.find();
    }

    void remove() override
    {
        m_file.remove();
        // An item the keyring still holds (locked, refused, no answer) must
        // not come back at the next launch: an empty file, which is read
        // first, says there is no token.
        if (!m_keyring.clear())
            m_file.add(QByteArray());
    }

    bool add(const QByteArray &data) override
    {
        if (!m_file.exists() && m_keyring.add(data))
            return true;
        return m_file.add(data);
    }

private:
    SecretServiceBackend m_keyring;
    FileBackend m_file;
};

// One thread per backend runs its calls in order. It is never joined: a
// call that never returns must not hold up anything else, the app's exit
// included.
struct Worker {
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::function<void(TokenBackend &)>> jobs;
    bool running = false;
    bool busy = false;
    bool retired = false;
    // Null until the worker resolves the default on its first call.
    std::unique_ptr<TokenBackend> backend;

    void enqueue(std::shared_ptr<Worker> self, std::function<void(TokenBackend &)> job)
    {
        std::lock_guard lock(mutex);
        jobs.push_back(std::move(job));
        if (!running) {
            running = true;
            std::thread([self = std::move(self)] { self->run(); }).detach();
        }
        changed.notify_all();
    }

    void run()
    {
        for (;;) {
            std::function<void(TokenBackend &)> job;
            {
                std::unique_lock lock(mutex);
                changed.wait(lock, [this] { return !jobs.empty() || retired; });
                if (jobs.empty())
                    return;
                job = std::move(jobs.front());
                jobs.pop_front();
                busy = true;
            }
            if (!backend)
                backend = SessionKey::makeDefaultBackend(SessionKey::defaultFilePath());
            job(*backend);
            std::lock_guard lock(mutex);
            busy = false;
            changed.notify_all();
        }
    }

    bool waitIdle(std::chrono::steady_clock::time_point deadline)
    {
        std::unique_lock lock(mutex);
        return changed.wait_until(lock, deadline, [this] { return jobs.empty() && !busy; });
    }

    void retire()
    {
        std::lock_guard lock(mutex);
        retired = true;
        changed.notify_all();
    }
};

struct Store {
    std::mutex mutex;
    std::condition_variable changed;
    std::shared_ptr<Worker> worker = std::make_shared<Worker>();
    // The token of this run, once read, refused or saved.
    std::optional<QString> known;
    // Renewed by every save and backend change: an older read is moot.
    quint64 generation = 0;
    bool reading = false;
    std::chrono::steady_clock::time_point readDeadline;
    std::chrono::milliseconds timeout{3000};
    SessionKeyNotifier *notifier = nullptr;
};

// Never destroyed: a worker may still be inside a call when the app exits.
Store &store()
{
    static Store *instance = new Store;
    return *instance;
}

SessionKeyNotifier *notifierLocked(Store &s)
{
    if (!s.notifier) {
        s.notifier = new SessionKeyNotifier;
        if (QCoreApplication *app = QCoreApplication::instance())
            s.notifier->moveToThread(app->thread());
    }
    return s.notifier;
}

void announceLocked(Store &s)
{
    s.changed.notify_all();
    SessionKeyNotifier *notifier = notifierLocked(s);
    QMetaObject::invokeMethod(notifier, [notifier] { emit notifier->settled(); }, Qt::QueuedConnection);
}

// The read of `generation` ends with `value`, unless something newer came.
void settleRead(quint64 generation, const QString &value)
{
    Store &s = store();
    std::lock_guard lock(s.mutex);
    if (generation != s.generation || !s.reading)
        return;
    s.reading = false;
    s.known = value;
    announceLocked(s);
}

void startReadLocked(Store &s)
{
    if (s.known || s.reading)
        return;
    s.reading = true;
    s.readDeadline = std::chrono::steady_clock::now() + s.timeout;
    const quint64 generation = s.generation;
    s.worker->enqueue(s.worker, [generation](TokenBackend &backend) {
        const auto data = backend.find();
        settleRead(generation, data ? QString::fromUtf8(*data) : QString());
    });
    // Past the bound the read counts as refused, also for those who only
    // wait for the signal.
    SessionKeyNotifier *notifier = notifierLocked(s);
    const std::chrono::milliseconds limit = s.timeout;
    QMetaObject::invokeMethod(
        notifier,
        [notifier, generation, limit] {
            QTimer::singleShot(limit, notifier, [generation] { settleRead(generation, QString()); });
        },
        Qt::QueuedConnection);
}
}

SessionKeyNotifier::SessionKeyNotifier()
{
    connect(this, &SessionKeyNotifier::settled, this, [this] {
        // Taken first: a resumed task may wait again.
        const std::vector<std::coroutine_handle<>> waiting = std::exchange(m_waiting, {});
        for (std::coroutine_handle<> handle : waiting)
            handle.resume();
    });
}

QString SessionKey::load()
{
    Store &s = store();
    std::unique_lock lock(s.mutex);
    if (s.known)
        return *s.known;
    startReadLocked(s);
    const quint64 generation = s.generation;
    if (!s.changed.wait_until(lock, s.readDeadline, [&s] { return s.known.has_value(); })
        && generation == s.generation && s.reading) {
        // Not answered in time: refused.
        s.reading = false;
        s.known = QString();
        announceLocked(s);
    }
    return s.known.value_or(QString());
}

std::optional<QString> SessionKey::current()
{
    Store &s = store();
    std::lock_guard lock(s.mutex);
    return s.known;
}

QCoro::Task<QString> SessionKey::token()
{
    if (auto known = current())
        co_return *known;
    SessionKeyNotifier *waitOn = notifier();
    // The signal is only delivered on its own thread; anywhere else, wait.
    if (QThread::currentThread() != waitOn->thread())
        co_return load();
    preload();
    // settled() is queued to this thread, so none can slip in between the
    // test and the wait.
    struct Settled {
        SessionKeyNotifier *notifier;
        bool await_ready() const { return SessionKey::current().has_value(); }
        void await_suspend(std::coroutine_handle<> waiting) { notifier->resumeOnSettled(waiting); }
        void await_resume() const {}
    };
    while (!current())
        co_await Settled{waitOn};
    co_return current().value_or(QString());
}

void SessionKey::preload()
{
    Store &s = store();
    std::lock_guard lock(s.mutex);
    startReadLocked(s);
}

void SessionKey::save(const QString &token)
{
    Store &s = store();
    std::lock_guard lock(s.mutex);
    ++s.generation;
    s.reading = false;
    // Whatever the store does with it, this run uses this token.
    s.known = token;
    s.worker->enqueue(s.worker, [token](TokenBackend &backend) {
        backend.remove();
        if (!token.isEmpty())
            backend.add(token.toUtf8());
    });
    announceLocked(s);
}

bool SessionKey::flush(std::chrono::milliseconds limit)
{
    std::shared_ptr<Worker> worker;
    {
        Store &s = store();
        std::lock_guard lock(s.mutex);
        worker = s.worker;
    }
    return worker->waitIdle(std::chrono::steady_clock::now() + limit);
}

std::chrono::milliseconds SessionKey::timeout()
{
    Store &s = store();
    std::lock_guard lock(s.mutex);
    return s.timeout;
}

void SessionKey::setTimeout(std::chrono::milliseconds limit)
{
    Store &s = store();
    std::lock_guard lock(s.mutex);
    s.timeout = limit;
}

SessionKeyNotifier *SessionKey::notifier()
{
    Store &s = store();
    std::lock_guard lock(s.mutex);
    return notifierLocked(s);
}

void SessionKey::setBackend(std::unique_ptr<TokenBackend> backend)
{
    // The old store finishes what it was asked first, as an app does
    // before the next launch; one that does not answer is left behind.
    flush(timeout());
    auto worker = std::make_shared<Worker>();
    worker->backend = std::move(backend);
    Store &s = store();
    std::lock_guard lock(s.mutex);
    s.worker->retire();
    s.worker = std::move(worker);
    ++s.generation;
    s.reading = false;
    s.known.reset();
    s.changed.notify_all();
}

std::unique_ptr<TokenBackend> SessionKey::makeSecretServiceBackend()
{
    return std::make_unique<SecretServiceBackend>();
}

std::unique_ptr<TokenBackend> SessionKey::makeDefaultBackend(const QString &filePath)
{
    return std::make_unique<KeyringOrFileBackend>(filePath);
}

std::unique_ptr<TokenBackend> SessionKey::makeFileBackend(const QString &filePath)
{
    return std::make_unique<FileBackend>(filePath);
}

QString SessionKey::defaultFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/session/site-session");
}
