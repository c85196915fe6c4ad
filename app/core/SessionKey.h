#pragma once
#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

// Where the one token item lives: the desktop Secret Service, or a file only
// the user can read when no Secret Service answers. Tests swap in their own.
class TokenBackend {
public:
    virtual ~TokenBackend() = default;
    // The item's bytes, or nothing when there is no item or it cannot be read.
    virtual std::optional<QByteArray> find() = 0;
    // Removing a missing item is no error.
    virtual void remove() = 0;
    // False when the store refused the write.
    virtual bool add(const QByteArray &data) = 0;
};

// The session token across launches: item (service "com.vext.pomelaro.native",
// account "site-session"). Neither operation reports a failure.
class SessionKey {
public:
    static inline const QString service = QStringLiteral("com.vext.pomelaro.native");
    static inline const QString account = QStringLiteral("site-session");

    // The stored token, "" when there is none. Invalid UTF-8 reads with U+FFFD.
    static QString load();
    // Removes the item, then stores token unless it is empty. When the store
    // refuses the write, the token is kept in memory for this run only.
    static void save(const QString &token);

    // The backend in use: the Secret Service when it answers, else the file.
    static TokenBackend &backend();
    // Tests and the app's start-up may choose the backend explicitly.
    static void setBackend(std::unique_ptr<TokenBackend> backend);

    static std::unique_ptr<TokenBackend> makeSecretServiceBackend();
    // Null when no Secret Service answers on the session bus.
    static std::unique_ptr<TokenBackend> makeSecretServiceBackendIfAvailable();
    static std::unique_ptr<TokenBackend> makeFileBackend(const QString &filePath);
    // The file backend's default place: the app's data folder (0700), file 0600.
    static QString defaultFilePath();
};
