#include "PrivateBus.h"
#include "SecretServiceStandIn.h"
#include "SessionKey.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#undef signals
#include <libsecret/secret.h>
// GIO's headers, which libsecret pulls in, have a struct field called signals that Qt's macro
// would rewrite. The macro comes back here for the Qt code that follows.
#define signals Q_SIGNALS

#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <csignal>
#include <memory>
#include <optional>

namespace {
// launch() passes this first, and main() then acts as one launch of the app instead of running the
// tests.
const char launchArgument[] = "--launch";

// Finds items by the two attributes alone, as any other client of the
// keyring would, so the tests do not lean on the store's own schema.
const SecretSchema *attributeSchema()
{
    // SECRET_SCHEMA_DONT_MATCH_NAME keeps libsecret from adding the schema's name to a search;
    // without it an item stored under another schema name would not be found. The entry with the
    // null name ends the attribute list.
    static const SecretSchema value = {
        "org.example.pomelaro.test",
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

// The variadic libsecret calls read name and value pairs up to the nullptr, so it has to stay
// last. Both values must equal those the store writes, or itemCount() would find nothing.
#define ITEM_ATTRIBUTES "service", "com.vext.pomelaro.native", "account", "site-session", nullptr

// Copies the message, then frees the error; a null error gives an empty string. The caller's
// pointer is not reset, so it must not be used after this.
QString takeError(GError *error)
{
    const QString text = error ? QString::fromUtf8(error->message) : QString();
    if (error)
        g_error_free(error);
    return text;
}

// gnome-keyring-daemon's Secret Service alone, unlocked with a known
// password, keeping its keyrings under a home of the test's own.
class PrivateKeyring {
public:
    ~PrivateKeyring() { stop(); }

    // Starts the daemon on the given bus, hands it the password and waits until its default
    // collection can be used. On false, `why` holds the reason; on success it is left as it was.
    bool start(const QString &folder, const QString &busAddress, QString *why)
    {
        const QString home = folder + "/home";
        const QString runtime = folder + "/run";
        const QString control = folder + "/control";
        // The daemon wants its folders private to the user.
        for (const QString &path : {home, runtime, control}) {
            QDir().mkpath(path);
            ::chmod(QFile::encodeName(path).constData(), 0700);
        }
        // The daemon inherits the system environment, with its home, XDG folders and bus replaced,
        // so it works on keyrings under the test's folder and not on those of the user who runs
        // the tests.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", home);
        env.insert("XDG_DATA_HOME", home + "/.local/share");
        env.insert("XDG_CONFIG_HOME", home + "/.config");
        env.insert("XDG_CACHE_HOME", home + "/.cache");
        env.insert("XDG_RUNTIME_DIR", runtime);
        env.insert("DBUS_SESSION_BUS_ADDRESS", busAddress);
        // No prompt may reach a real display.
        env.remove("DISPLAY");
        env.remove("WAYLAND_DISPLAY");
        m_daemon.setProcessEnvironment(env);
        dieWithParent(m_daemon);
        m_daemon.start("gnome-keyring-daemon", {"--foreground", "--unlock", "--components=secrets",
                                                "--control-directory=" + control});
        if (!m_daemon.waitForStarted(startTimeoutMs)) {
            *why = "gnome-keyring-daemon did not start: " + m_daemon.errorString();
            return false;
        }
        // --unlock reads the login keyring's password up to the end of input.
        m_daemon.write("pomelaro-test-password");
        // Flush before closing: without an event loop QProcess would not write.
        if (!m_daemon.waitForBytesWritten(startTimeoutMs)) {
            *why = "cannot hand gnome-keyring-daemon its password";
            return false;
        }
        m_daemon.closeWriteChannel();
        return waitForDefaultCollection(busAddress, why);
    }

    void stop() { stopProcess(m_daemon); }

private:
    // The service is usable once the "default" alias names a collection.
    bool waitForDefaultCollection(const QString &busAddress, QString *why)
    {
        GError *error = nullptr;
        GDBusConnection *connection = connectToBus(busAddress, &error);
        if (!connection) {
            *why = "cannot reach the private bus: " + takeError(error);
            return false;
        }
        QString collection;
        const QDeadlineTimer deadline(startTimeoutMs);
        // Asks again after pauses of up to 20 ms until a collection turns up, the daemon exits or
        // the time runs out. A failed call, as when the service has not yet taken its name on the
        // bus, only means another try.
        while (!deadline.hasExpired()) {
            if (m_daemon.state() == QProcess::NotRunning)
                break;
            // With NO_AUTO_START the call fails while nobody owns the name, where the bus might
            // otherwise launch a service of its own. One call may take at most 1000 ms.
            GVariant *reply = g_dbus_connection_call_sync(
                connection, "org.freedesktop.secrets", "/org/freedesktop/secrets", "org.freedesktop.Secret.Service",
                "ReadAlias", g_variant_new("(s)", "default"), G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NO_AUTO_START,
                1000, nullptr, &error);
            if (reply) {
                const gchar *path = nullptr;
                // "&o" lends a pointer into the reply rather than a copy, so the path is turned
                // into a QString before the reply is released.
                g_variant_get(reply, "(&o)", &path);
                collection = QString::fromUtf8(path);
                g_variant_unref(reply);
                // ReadAlias answers "/" when the alias names no collection, so that value keeps
                // the loop going.
                if (collection != "/")
                    break;
            } else {
                // GLib wants a null error pointer at the start of a call, so it is cleared before
                // the next try.
                g_clear_error(&error);
            }
            // Also notices when the daemon has gone.
            m_daemon.waitForFinished(20);
        }
        // Every way out of the loop leads here, so the connection is closed and released once,
        // whether or not a collection was found.
        g_dbus_connection_close_sync(connection, nullptr, nullptr);
        g_object_unref(connection);
        if (!collection.isEmpty() && collection != "/")
            return true;
        *why = "gnome-keyring-daemon offered no default collection: " +
               QString::fromLocal8Bit(m_daemon.readAllStandardError());
        return false;
    }

    QProcess m_daemon;
};

// Stands in for a store that refuses every write while `refuse` is set;
// several backends over one Storage are several launches over one keychain.
struct Storage {
    // No value means that no item is stored, which differs from an item with empty contents.
    std::optional<QByteArray> item;
    bool refuse = false;
};

// Shares ownership of the Storage, so the item outlives a backend that setBackend() replaces, and
// the test can read it directly.
class SharedBackend final : public TokenBackend {
public:
    explicit SharedBackend(std::shared_ptr<Storage> storage) : m_storage(std::move(storage)) {}
    std::optional<QByteArray> find() override { return m_storage->item; }
    void remove() override { m_storage->item.reset(); }
    bool add(const QByteArray &data) override
    {
        // A refusal leaves an earlier item where it is. In refusedWriteLastsOneRun() the old token
        // therefore disappears only if the store itself calls remove().
        if (m_storage->refuse)
            return false;
        m_storage->item = data;
        return true;
    }

private:
    std::shared_ptr<Storage> m_storage;
};

// Gives the permission bits together with setuid, setgid and sticky, or -1 when the path cannot be
// read, which equals no expected mode.
int fileMode(const QString &path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return -1;
    // The mask drops the file type: a regular file's 0100600 becomes 0600, a folder's 040700
    // becomes 0700.
    return int(info.st_mode & 07777);
}

// A socket file whose process is gone: connecting is refused.
bool makeStaleSocket(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    // sun_path is a fixed array. A name that fills it would leave no room for the closing NUL,
    // which otherwise comes from the zeroed struct.
    if (size_t(name.size()) >= sizeof(address.sun_path))
        return false;
    memcpy(address.sun_path, name.constData(), name.size());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0)
        return false;
    // bind() creates the socket file and close() does not delete it, so the path stays behind with
    // nobody listening.
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) == 0;
    ::close(fd);
    return bound;
}
}

class TestSessionKey : public QObject {
    Q_OBJECT

    QTemporaryDir m_root;
    // Members are destroyed in reverse order: the keyring daemon goes before its bus, and both
    // before the folder they keep their files in.
    PrivateBus m_bus;
    PrivateKeyring m_keyring;
    // Replaced by init() before each row, which also deletes the folder of the row before.
    std::unique_ptr<QTemporaryDir> m_files;

    // Neither data nor session exists in a new folder, so a test can choose whether the store
    // finds its folder or has to make it.
    QString filePath() const { return m_files->path() + "/data/session/site-session"; }

    // A new backend over the same storage, as the next launch would make.
    std::unique_ptr<TokenBackend> backendFor(const QString &kind)
    {
        if (kind == "secret")
            return SessionKey::makeSecretServiceBackend();
        return SessionKey::makeFileBackend(filePath());
    }

    // A new backend makes the next load() read the store instead of a token kept in memory. The
    // process stays the same; launch() is the one that starts another.
    void relaunch(const QString &kind) { SessionKey::setBackend(backendFor(kind)); }

    // Counts from outside the store. A folder that does not exist lists as empty and gives 0; -1
    // reports a stray file or a failed search and cannot match an expected count.
    int itemCount(const QString &kind)
    {
        if (kind == "file") {
            const QDir folder(QFileInfo(filePath()).absolutePath());
            const QStringList entries = folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
            // No temporary file may be left beside the item.
            for (const QString &entry : entries) {
                if (entry != "site-session")
                    return -1;
            }
            return int(entries.size());
        }
        GError *error = nullptr;
        // SECRET_SEARCH_ALL returns every match; without it only the first would come back and a
        // duplicate item would go unnoticed.
        GList *items = secret_password_search_sync(attributeSchema(), SECRET_SEARCH_ALL, nullptr, &error,
                                                   ITEM_ATTRIBUTES);
        if (error) {
            qWarning() << "search failed:" << takeError(error);
            return -1;
        }
        const int count = int(g_list_length(items));
        g_list_free_full(items, g_object_unref);
        return count;
    }

    // Writes the item's bytes behind the store's back.
    bool writeRaw(const QString &kind, const QByteArray &bytes)
    {
        if (kind == "file") {
            // The store has not written anything yet when this runs, so its folders may still be
            // missing.
            QDir().mkpath(QFileInfo(filePath()).absolutePath());
            QFile file(filePath());
            return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
        }
        GError *error = nullptr;
        // The value carries its length and a binary content type, so bytes that are not valid text
        // go in unchanged.
        SecretValue *value = secret_value_new(bytes.constData(), bytes.size(), "application/octet-stream");
        const gboolean stored = secret_password_store_binary_sync(attributeSchema(), SECRET_COLLECTION_DEFAULT,
                                                                  "raw", value, nullptr, &error, ITEM_ATTRIBUTES);
        secret_value_unref(value);
        if (error)
            qWarning() << "store failed:" << takeError(error);
        return stored;
    }

    void addBackendRows()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("file") << "file";
        QTest::newRow("secret") << "secret";
    }

    // One launch of an app in its own process: libsecret keeps its first
    // connection for the life of a process. Gives what it printed.
    QString launch(const QString &busAddress, const QStringList &arguments)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DBUS_SESSION_BUS_ADDRESS", busAddress);
        // Both folders lie under the row's own m_files, so the launches of one row share a default
        // file path while different rows do not.
        env.insert("HOME", m_files->path() + "/home");
        env.insert("XDG_DATA_HOME", m_files->path() + "/home/data");
        env.remove("DISPLAY");
        env.remove("WAYLAND_DISPLAY");
        QProcess app;
        app.setProcessEnvironment(env);
        dieWithParent(app);
        app.start(QCoreApplication::applicationFilePath(), QStringList{launchArgument} + arguments);
        // Failures are returned as text that equals no expected output, so the caller's comparison
        // fails and shows the reason.
        if (!app.waitForStarted(startTimeoutMs) || !app.waitForFinished(20000)) {
            stopProcess(app);
            return "did not finish";
        }
        // The exit code means something only after a normal exit, so a crash is tested for first.
        if (app.exitStatus() != QProcess::NormalExit || app.exitCode() != 0)
            return "failed: " + QString::fromLocal8Bit(app.readAllStandardError());
        // Trimming removes the newline that main() adds, so an empty token reads as "". It would
        // also strip blanks at the ends of a token.
        return QString::fromUtf8(app.readAllStandardOutput()).trimmed();
    }

private slots:
    void initTestCase()
    {
        // Keeps QStandardPaths in this process away from the real folders of the user.
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(m_root.isValid());
        QString why;
        // The bus comes first because the keyring needs its address.
        QVERIFY2(m_bus.start(m_root.path() + "/bus", &why), qPrintable(why));
        QVERIFY2(m_keyring.start(m_root.path() + "/keyring", m_bus.address, &why), qPrintable(why));
        // libsecret connects once per process, on first use: point it at the
        // private bus before that.
        qputenv("DBUS_SESSION_BUS_ADDRESS", m_bus.address.toUtf8());
    }

    void cleanupTestCase()
    {
        // The item is cleared while the daemon can still answer, and the daemon stops before the
        // bus it is connected to. A failed clear is ignored, since nothing reads the item
        // afterwards.
        GError *error = nullptr;
        secret_password_clear_sync(attributeSchema(), nullptr, &error, ITEM_ATTRIBUTES);
        g_clear_error(&error);
        m_keyring.stop();
        m_bus.stop();
    }

    void init()
    {
        m_files = std::make_unique<QTemporaryDir>();
        QVERIFY(m_files->isValid());
        // The new folder leaves the file store empty, but the keyring serves the whole run, so the
        // item of an earlier row has to be removed.
        SessionKey::makeSecretServiceBackend()->remove();
    }

    void roundTrip_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("token");
        // Six characters 700 times make 4200 bytes, just over 4096.
        const QString longToken = QString("abc123").repeated(700);
        // The length is given because a plain C string would end at the NUL and leave only "a".
        const QString withNul = QString::fromUtf8("a\0b", 3);
        for (const char *kind : {"file", "secret"}) {
            QTest::addRow("%s: ascii", kind) << kind << "eyJhbGciOi.payload.sig";
            QTest::addRow("%s: chinese and emoji", kind) << kind << QString::fromUtf8("令牌é🙂柚岚👨‍👩‍👧");
            QTest::addRow("%s: 4 KB", kind) << kind << longToken;
            QTest::addRow("%s: inner NUL", kind) << kind << withNul;
        }
    }

    void roundTrip()
    {
        QFETCH(QString, kind);
        QFETCH(QString, token);
        // Each value is loaded twice: in the run that saved it, where memory may answer, and after
        // relaunch(), where only the store can.
        relaunch(kind);
        QCOMPARE(SessionKey::load(), QString(""));

        SessionKey::save(token);
        QCOMPARE(SessionKey::load(), token);
        QVERIFY(SessionKey::flush());
        QCOMPARE(itemCount(kind), 1);
        relaunch(kind);
        QCOMPARE(SessionKey::load(), token);

        // Saving an empty token signs out. The item has to go, not stay with empty contents, so
        // the count is 0 afterwards.
        SessionKey::save("");
        QCOMPARE(SessionKey::load(), QString(""));
        QVERIFY(SessionKey::flush());
        QCOMPARE(itemCount(kind), 0);
        relaunch(kind);
        QCOMPARE(SessionKey::load(), QString(""));
    }

    void savingTwiceKeepsOneItem_data() { addBackendRows(); }

    void savingTwiceKeepsOneItem()
    {
        QFETCH(QString, kind);
        relaunch(kind);
        SessionKey::save("first");
        // No flush() separates the saves, so the first may still be waiting when the second
        // arrives. The later one has to win either way.
        SessionKey::save("second");
        QVERIFY(SessionKey::flush());
        QCOMPARE(itemCount(kind), 1);
        relaunch(kind);
        QCOMPARE(SessionKey::load(), QString("second"));
    }

    void invalidUtf8LoadsWithReplacement_data() { addBackendRows(); }

    void invalidUtf8LoadsWithReplacement()
    {
        QFETCH(QString, kind);
        // A stray byte, a byte never valid in UTF-8, and a cut-off
        // three-byte sequence at the end.
        static const char bytes[] = "ab\x80" "cd\xff" "e\xe6\x9f";
        // One is taken off for the literal's closing NUL, so nine bytes go in. The literal is
        // split after 80 and ff because the letters that follow are hex digits and would join the
        // escape.
        QVERIFY(writeRaw(kind, QByteArray(bytes, sizeof bytes - 1)));
        relaunch(kind);
        // Each byte that starts no valid sequence reads as one U+FFFD.
        QCOMPARE(SessionKey::load(), QString::fromUtf16(u"ab\uFFFDcd\uFFFDe\uFFFD\uFFFD"));
    }

    void fileIsPrivate_data()
    {
        // -1 means that the folder is not made beforehand and the store has to create it.
        QTest::addColumn<int>("folderModeBefore");
        QTest::addColumn<int>("umask");
        QTest::newRow("new folder") << -1 << 022;
        QTest::newRow("folder open to all") << 0777 << 022;
        QTest::newRow("permissive umask") << -1 << 0;
    }

    void fileIsPrivate()
    {
        QFETCH(int, folderModeBefore);
        QFETCH(int, umask);
        const QString folder = QFileInfo(filePath()).absolutePath();
        if (folderModeBefore >= 0) {
            QVERIFY(QDir().mkpath(folder));
            QCOMPARE(::chmod(QFile::encodeName(folder).constData(), mode_t(folderModeBefore)), 0);
        }
        // The fetched column hides the function of the same name, so the call needs the leading
        // colons.
        const mode_t previous = ::umask(mode_t(umask));
        relaunch("file");
        SessionKey::save("secret-token");
        // The file is written on the store's own thread, under this umask.
        QVERIFY(SessionKey::flush());
        ::umask(previous);
        // A file created with the usual 0666 would end up 0644 under umask 022 and 0666 under
        // umask 0, so 0600 has to be set by the store. In the 0777 row the store also has to
        // tighten a folder that already exists.
        QCOMPARE(fileMode(filePath()), 0600);
        QCOMPARE(fileMode(folder), 0700);
        QCOMPARE(SessionKey::load(), QString("secret-token"));
    }

    void refusedWriteLastsOneRun()
    {
        // The test keeps its own pointer, so it can switch refusal on and read the item while
        // SessionKey owns the backend.
        auto storage = std::make_shared<Storage>();
        SessionKey::setBackend(std::make_unique<SharedBackend>(storage));
        SessionKey::save("old");
        QVERIFY(SessionKey::flush());
        QCOMPARE(storage->item, std::optional<QByteArray>("old"));

        // Changed only after a flush(), here and further down, so no earlier save is still waiting
        // that would meet the new setting.
        storage->refuse = true;
        SessionKey::save("t");
        // This run keeps the new token; the store holds none, not the old one.
        QCOMPARE(SessionKey::load(), QString("t"));
        QVERIFY(SessionKey::flush());
        QCOMPARE(storage->item, std::nullopt);

        // Signing out clears the token held in memory.
        SessionKey::save("");
        QCOMPARE(SessionKey::load(), QString(""));

        SessionKey::save("t2");
        QCOMPARE(SessionKey::load(), QString("t2"));
        // The next launch reads the store afresh and starts signed out.
        SessionKey::setBackend(std::make_unique<SharedBackend>(storage));
        QCOMPARE(SessionKey::load(), QString(""));

        // Once the store takes writes again, what it holds is what counts.
        QVERIFY(SessionKey::flush());
        storage->refuse = false;
        SessionKey::save("u");
        QCOMPARE(SessionKey::load(), QString("u"));
        SessionKey::setBackend(std::make_unique<SharedBackend>(storage));
        QCOMPARE(SessionKey::load(), QString("u"));
    }

    // Whatever the desktop's Secret Service does, a sign-in survives a
    // restart, and nothing asks the user to make or unlock a keyring.
    void signInSurvivesRestart_data()
    {
        QTest::addColumn<QString>("keyring");
        // Tells where the token must end up: in the keyring with no file beside it, or in the
        // private file when the keyring cannot take it.
        QTest::addColumn<bool>("inKeyring");
        QTest::newRow("default keyring") << "gnome-keyring" << true;
        QTest::newRow("bus without a Secret Service") << "none" << false;
        QTest::newRow("socket of a dead bus") << "dead bus" << false;
        QTest::newRow("no bus") << "no bus" << false;
        QTest::newRow("refuses writes") << "refuses" << false;
        QTest::newRow("refuses writes, holds an old item") << "refuses, old item" << false;
        QTest::newRow("no default keyring") << "no default" << false;
        QTest::newRow("never answers") << "silent" << false;
    }

    void signInSurvivesRestart()
    {
        QFETCH(QString, keyring);
        QFETCH(bool, inKeyring);
        // Both services are declared after the bus and so destroyed before it. Each row starts
        // only those it needs.
        PrivateBus ownBus;
        SecretServiceStandIn standIn;
        SilentSecretService silent;
        QString busAddress = m_bus.address;
        QString why;
        if (keyring == "dead bus") {
            busAddress = "unix:path=" + m_files->path() + "/stale-bus";
            QVERIFY(makeStaleSocket(m_files->path() + "/stale-bus"));
        } else if (keyring == "no bus") {
            busAddress = "unix:path=" + m_files->path() + "/missing-bus";
        } else if (keyring != "gnome-keyring") {
            // The "none" row stops at this bus and puts no service on it; the others add the one
            // they name.
            QVERIFY2(ownBus.start(m_files->path() + "/bus", &why), qPrintable(why));
            busAddress = ownBus.address;
            if (keyring.startsWith("refuses")) {
                QVERIFY(standIn.start(busAddress, SecretServiceStandIn::Kind::RefusesWrites, &why));
                if (keyring.endsWith("old item"))
                    standIn.putItem(SessionKey::service, SessionKey::account, "old-token");
            } else if (keyring == "no default") {
                QVERIFY(standIn.start(busAddress, SecretServiceStandIn::Kind::NoDefaultCollection, &why));
            } else if (keyring == "silent") {
                QVERIFY2(silent.start(busAddress, &why), qPrintable(why));
            }
        }
        // Asked of a launch, because the path depends on the HOME and XDG_DATA_HOME that only the
        // child process is given.
        const QString file = launch(busAddress, {"path"});
        QVERIFY(file.startsWith(m_files->path()));

        QCOMPARE(launch(busAddress, {"save", "signed-in-token"}), QString("saved"));
        QCOMPARE(launch(busAddress, {"load"}), QString("signed-in-token"));
        if (inKeyring) {
            // itemCount() searches through this process's connection to m_bus, so it can be used
            // only for the row whose launches ran on that bus too.
            QCOMPARE(itemCount("secret"), 1);
            QVERIFY(!QFileInfo::exists(file));
        } else {
            QFile stored(file);
            QVERIFY(stored.open(QIODevice::ReadOnly));
            QCOMPARE(stored.readAll(), QByteArray("signed-in-token"));
            QCOMPARE(fileMode(file), 0600);
            QCOMPARE(fileMode(QFileInfo(file).absolutePath()), 0700);
        }

        // Signing out leaves no token to find, also where the keyring keeps
        // an item it would not delete.
        QCOMPARE(launch(busAddress, {"save", ""}), QString("saved"));
        QCOMPARE(launch(busAddress, {"load"}), QString(""));
        // The file is gone, or empty where the keyring may still hold one.
        QCOMPARE(QFileInfo(file).size(), 0);
        if (inKeyring)
            QCOMPARE(itemCount("secret"), 0);

        const QStringList calls = standIn.calls();
        if (keyring.startsWith("refuses") || keyring == "no default") {
            // The launches did ask the stand-in.
            QVERIFY(calls.contains("org.freedesktop.Secret.Service.SearchItems"));
            // Calls are recorded as interface, dot, method, so a call to Unlock ends in ".Unlock".
            // The dot keeps a longer method name with the same ending from matching.
            for (const char *asking : {"CreateCollection", "Unlock", "Prompt"}) {
                for (const QString &call : calls)
                    QVERIFY2(!call.endsWith(QLatin1Char('.') + asking), qPrintable(call));
            }
        }
        if (keyring == "refuses")
            QVERIFY(calls.contains("org.freedesktop.Secret.Collection.CreateItem"));
        if (keyring == "no default")
            QVERIFY(calls.contains("org.freedesktop.Secret.Service.ReadAlias"));
        // The old token is still in the keyring after signing out, yet the load above came back
        // empty: the launch did not take the leftover item for a sign-in.
        if (keyring == "refuses, old item")
            QCOMPARE(standIn.secrets(), QList<QByteArray>{"old-token"});
    }
};

int main(int argc, char **argv)
{
    // Needed in both modes, as a launch uses the token store and the test run also asks for the
    // program's path.
    QCoreApplication app(argc, argv);
    // One launch of the app: what it does with the token store, then exit.
    if (argc >= 3 && qstrcmp(argv[1], launchArgument) == 0) {
        const QByteArray operation = argv[2];
        if (operation == "path") {
            fputs(qPrintable(SessionKey::defaultFilePath() + '\n'), stdout);
        } else if (operation == "load") {
            fputs((SessionKey::load() + '\n').toUtf8().constData(), stdout);
        } else if (operation == "save" && argc == 4) {
            SessionKey::save(QString::fromUtf8(argv[3]));
            // Without the flush the process could exit while the save is still waiting. A failure
            // gives exit code 1 and an unknown operation 2, both of which launch() reports as
            // failed.
            if (!SessionKey::flush())
                return 1;
            fputs("saved\n", stdout);
        } else {
            return 2;
        }
        return 0;
    }
    TestSessionKey test;
    // Without the launch argument the command line goes to Qt Test unchanged, so its usual options
    // and test names work.
    return QTest::qExec(&test, argc, argv);
}

#include "tst_sessionkey.moc"
