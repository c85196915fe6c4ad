#include "SessionKey.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSaveFile>
#include <QStandardPaths>

#undef signals
#include <libsecret/secret.h>
#define signals Q_SIGNALS

#include <sys/stat.h>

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

class SecretServiceBackend final : public TokenBackend {
public:
    std::optional<QByteArray> find() override
    {
        GError *error = nullptr;
        SecretValue *value = secret_password_lookup_binary_sync(schema(), nullptr, &error, "service",
                                                                serviceUtf8().constData(), "account",
                                                                accountUtf8().constData(), nullptr);
        if (error) {
            g_error_free(error);
            return std::nullopt;
        }
        if (!value)
            return std::nullopt;
        gsize length = 0;
        const gchar *bytes = secret_value_get(value, &length);
        QByteArray data(bytes, qsizetype(length));
        secret_value_unref(value);
        return data;
    }

    void remove() override
    {
        GError *error = nullptr;
        secret_password_clear_sync(schema(), nullptr, &error, "service", serviceUtf8().constData(), "account",
                                   accountUtf8().constData(), nullptr);
        if (error)
            g_error_free(error);
    }

    bool add(const QByteArray &data) override
    {
        GError *error = nullptr;
        SecretValue *value = secret_value_new(data.constData(), data.size(), "application/octet-stream");
        const gboolean stored = secret_password_store_binary_sync(
            schema(), SECRET_COLLECTION_DEFAULT, "柚岚短剧 session", value, nullptr, &error, "service",
            serviceUtf8().constData(), "account", accountUtf8().constData(), nullptr);
        secret_value_unref(value);
        if (error) {
            g_error_free(error);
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

struct Store {
    QMutex mutex;
    std::unique_ptr<TokenBackend> backend;
    // A token the backend refused to keep: this run still uses it.
    std::optional<QString> memoryToken;
};

Store &store()
{
    static Store instance;
    return instance;
}

TokenBackend &backendLocked(Store &s)
{
    if (!s.backend) {
        s.backend = SessionKey::makeSecretServiceBackendIfAvailable();
        if (!s.backend)
            s.backend = SessionKey::makeFileBackend(SessionKey::defaultFilePath());
    }
    return *s.backend;
}
}

QString SessionKey::load()
{
    Store &s = store();
    QMutexLocker lock(&s.mutex);
    if (s.memoryToken)
        return *s.memoryToken;
    const auto data = backendLocked(s).find();
    return data ? QString::fromUtf8(*data) : QString();
}

void SessionKey::save(const QString &token)
{
    Store &s = store();
    QMutexLocker lock(&s.mutex);
    TokenBackend &backend = backendLocked(s);
    backend.remove();
    s.memoryToken.reset();
    if (token.isEmpty())
        return;
    if (!backend.add(token.toUtf8())) {
        // Nothing stored, so the next launch starts signed out; this run
        // keeps sending the token instead of silently dropping it.
        s.memoryToken = token;
    }
}

TokenBackend &SessionKey::backend()
{
    Store &s = store();
    QMutexLocker lock(&s.mutex);
    return backendLocked(s);
}

void SessionKey::setBackend(std::unique_ptr<TokenBackend> backend)
{
    Store &s = store();
    QMutexLocker lock(&s.mutex);
    s.backend = std::move(backend);
    s.memoryToken.reset();
}

std::unique_ptr<TokenBackend> SessionKey::makeSecretServiceBackend()
{
    return std::make_unique<SecretServiceBackend>();
}

std::unique_ptr<TokenBackend> SessionKey::makeSecretServiceBackendIfAvailable()
{
    // Only a session bus that actually has a Secret Service counts.
    GError *error = nullptr;
    SecretService *service = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
    if (error) {
        g_error_free(error);
        return nullptr;
    }
    if (!service)
        return nullptr;
    g_object_unref(service);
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
