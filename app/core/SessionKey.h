#pragma once
#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <chrono>
#include <coroutine>
#include <memory>
#include <optional>
#include <vector>

// Where the one token item lives: the desktop Secret Service, or a file only
// the user can read where the Secret Service does not take it. Tests swap in
// their own.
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

// Tells the main thread that the token of this run became known (read from
// the store, counted as refused, or set by a save).
class SessionKeyNotifier : public QObject {
    Q_OBJECT
public:
    SessionKeyNotifier();
    // Resumed, in order, at the next settled().
    void resumeOnSettled(std::coroutine_handle<> waiting) { m_waiting.push_back(waiting); }

signals:
    void settled();

private:
    std::vector<std::coroutine_handle<>> m_waiting;
};

// The session token across launches: item (service "com.vext.pomelaro.native",
// account "site-session"). Neither operation reports a failure.
//
// The store is only ever called on a worker thread of its own, in the order
// of the calls: a keychain may answer late (busy, or waiting on its user) or
// never. The token of this run lives in memory once known; requests take it
// from there. A read that has not answered within timeout() counts as
// refused (no token). The default backend takes every write, as a device
// keychain does; a backend that refuses one leaves the token in memory for
// this run only, so the next launch starts signed out.
class SessionKey {
public:
    static inline const QString service = QStringLiteral("com.vext.pomelaro.native");
    static inline const QString account = QStringLiteral("site-session");

    // The token of this run, "" when there is none. Until the store has
    // answered this waits for the read, at most timeout(): not for the UI
    // thread at launch, which uses current() and token().
    static QString load();
    // The token when known, without waiting.
    static std::optional<QString> current();
    // The token once known, without blocking the thread (main thread).
    static QCoro::Task<QString> token();
    // Starts reading the store, if not known or read yet.
    static void preload();
    // The token is this run's at once; the store is emptied, then given the
    // token unless it is empty, on the worker.
    static void save(const QString &token);
    // Waits until the store has done what was asked of it; false when it
    // has not within `limit`.
    static bool flush(std::chrono::milliseconds limit = std::chrono::seconds(10));

    // How long a store call may take before it counts as refused.
    static std::chrono::milliseconds timeout();
    static void setTimeout(std::chrono::milliseconds limit);
    // Emits settled() on the main thread.
    static SessionKeyNotifier *notifier();

    // Tests and the app's start-up may choose the backend explicitly; what
    // the previous one was still asked is done first (within timeout()),
    // and the token is read afresh, as by a new launch.
    static void setBackend(std::unique_ptr<TokenBackend> backend);

    // The Secret Service alone. It never asks the user anything: it refuses
    // a write where there is no unlocked default keyring, and leaves locked
    // items alone. Each call gives up after timeout().
    static std::unique_ptr<TokenBackend> makeSecretServiceBackend();
    static std::unique_ptr<TokenBackend> makeFileBackend(const QString &filePath);
    // What the app uses: the Secret Service where it takes the item, else
    // the file; a save never fails.
    static std::unique_ptr<TokenBackend> makeDefaultBackend(const QString &filePath);
    // The file backend's default place: the app's data folder (0700), file 0600.
    static QString defaultFilePath();
};
