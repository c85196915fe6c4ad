#include "SessionKey.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QCoreApplication>
#include <QThread>
#include <QTimer>
#include <QSaveFile>
#include <QStandardPaths>

#undef signals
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
// linker would otherwise do before the first frame.
struct SecretApi {
    decltype(&secret_password_lookup_binary_sync) lookup = nullptr;
    decltype(&secret_password_clear_sync) clear = nullptr;
    decltype(&secret_password_store_binary_sync) store = nullptr;
    decltype(&secret_value_new) newValue = nullptr;
    decltype(&secret_value_get) valueBytes = nullptr;
    decltype(&secret_value_unref) unrefValue = nullptr;
    decltype(&secret_service_get_sync) service = nullptr;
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
            const auto bind = [library](auto &function, const char *name) {
                function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(dlsym(library, name));
                return function != nullptr;
            };
            if (!bind(made->lookup, "secret_password_lookup_binary_sync") || !bind(made->clear, "secret_password_clear_sync")
                || !bind(made->store, "secret_password_store_binary_sync") || !bind(made->newValue, "secret_value_new")
                || !bind(made->valueBytes, "secret_value_get") || !bind(made->unrefValue, "secret_value_unref")
                || !bind(made->service, "secret_service_get_sync") || !bind(made->freeError, "g_error_free")
                || !bind(made->unrefObject, "g_object_unref")) {
                delete made;
                return nullptr;
            }
            return made;
        }();
        return api;
    }
};

class SecretServiceBackend final : public TokenBackend {
public:
    std::optional<QByteArray> find() override
    {
        const SecretApi *api = SecretApi::get();
        if (!api)
            return std::nullopt;
        GError *error = nullptr;
        SecretValue *value = api->lookup(schema(), nullptr, &error, "service", serviceUtf8().constData(), "account",
                                         accountUtf8().constData(), nullptr);
        if (error) {
            api->freeError(error);
            return std::nullopt;
        }
        if (!value)
            return std::nullopt;
        gsize length = 0;
        const gchar *bytes = api->valueBytes(value, &length);
        QByteArray data(bytes, qsizetype(length));
        api->unrefValue(value);
        return data;
    }

    void remove() override
    {
        const SecretApi *api = SecretApi::get();
        if (!api)
            return;
        GError *error = nullptr;
        api->clear(schema(), nullptr, &error, "service", serviceUtf8().constData(), "account",
                   accountUtf8().constData(), nullptr);
        if (error)
            api->freeError(error);
    }

    bool add(const QByteArray &data) override
    {
        const SecretApi *api = SecretApi::get();
        if (!api)
            return false;
        GError *error = nullptr;
        SecretValue *value = api->newValue(data.constData(), data.size(), "application/octet-stream");
        const gboolean stored = api->store(schema(), SECRET_COLLECTION_DEFAULT, "柚岚短剧 session", value, nullptr,
                                           &error, "service", serviceUtf8().constData(), "account",
                                           accountUtf8().constData(), nullptr);
        api->unrefValue(value);
        if (error) {
            api->freeError(error);
            return false;
        }
        return stored;
    }
};

// Where no Secret Service answers: one file that only the user can read,
// in a folder only the user can enter.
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

    bool add(const QByteArray &data) override
    {
        const QFileInfo info(m_path);
        const QString folder = info.absolutePath();
        if (!QDir().mkpath(folder))
            return false;
        // Only the user may enter the folder; a token in a folder others can
        // list and open is not stored.
        if (::chmod(QFile::encodeName(folder).constData(), 0700) != 0)
            return false;
        QSaveFile file(m_path);
        if (!file.open(QIODevice::WriteOnly))
            return false;
        // Restrict before any byte of the token is written.
        if (!file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
            return false;
        if (file.write(data) != data.size())
            return false;
        return file.commit();
    }

private:
    QString m_path;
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
            if (!backend) {
                backend = SessionKey::makeSecretServiceBackendIfAvailable();
                if (!backend)
                    backend = SessionKey::makeFileBackend(SessionKey::defaultFilePath());
            }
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

std::unique_ptr<TokenBackend> SessionKey::makeSecretServiceBackendIfAvailable()
{
    // Only a session bus that actually has a Secret Service counts.
    const SecretApi *api = SecretApi::get();
    if (!api)
        return nullptr;
    GError *error = nullptr;
    SecretService *service = api->service(SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
    if (error) {
        api->freeError(error);
        return nullptr;
    }
    if (!service)
        return nullptr;
    api->unrefObject(service);
    return makeSecretServiceBackend();
}

std::unique_ptr<TokenBackend> SessionKey::makeFileBackend(const QString &filePath)
{
    return std::make_unique<FileBackend>(filePath);
}

QString SessionKey::defaultFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/session/site-session");
}
