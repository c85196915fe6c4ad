/*
 * Runs the JSON-backed Defaults store against real files in temporary folders and checks what a
 * second store, or a plain file read, finds there afterwards. A typical test changes a store at
 * path(), lets it go out of scope or flushes it, then loads the same path again, so both the
 * memory state and the written bytes are covered. The executable has two roles: main normally runs
 * the tests, but with the exitRun argument it changes the shared store and returns.
 * lastStateReachesDiskAtExit starts the program again in that second role and inspects the files
 * it leaves behind.
 */
#include "AppFolders.h"
#include "Defaults.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <limits>
#include <optional>

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// The child run of this test: changes the app's store many times without
// ever returning to the event loop, then leaves main.
const char exitRun[] = "--change-and-exit";

// Permission bits of the path itself, as lstat does not follow a symbolic link. A missing path
// gives -1, which equals no real mode, so comparing against 0600 or 0700 also proves that the file
// or folder exists.
int mode(const QString &path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
}

// Counts the times a file named `name` appears in `folder` whole: each
// atomic write replaces it once.
class Replacements {
public:
    // The folder has to exist already, as inotify watches existing paths. Writes made before
    // construction are not counted.
    Replacements(const QString &folder, QByteArray name) : m_name(std::move(name))
    {
        // Non-blocking, so that count() can drain the queue and return when it is empty instead of
        // waiting for the next event.
        m_fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        // A file renamed into place arrives as IN_MOVED_TO, one created directly under its final
        // name as IN_CREATE. Rewriting an existing file in place raises neither, so it would not
        // be counted.
        if (m_fd >= 0)
            inotify_add_watch(m_fd, QFile::encodeName(folder).constData(), IN_CREATE | IN_MOVED_TO);
    }
    ~Replacements()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool valid() const { return m_fd >= 0; }

    // Drains the events queued so far and returns the total since construction, not since the last
    // call: one write followed by another reads as 1, then 2.
    int count()
    {
        // The records are read in place through inotify_event pointers, so the raw buffer needs
        // that type's alignment.
        alignas(inotify_event) char buffer[4096];
        for (;;) {
            const ssize_t got = ::read(m_fd, buffer, sizeof buffer);
            // An empty queue makes the non-blocking read fail, which is the normal way out of the
            // loop.
            if (got <= 0)
                return m_count;
            // One read can deliver several records of different lengths, packed one after another.
            for (ssize_t at = 0; at < got;) {
                const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
                // A temporary file created beside the target under another name also raises an
                // event; the name check leaves it out. Events without a name have len 0.
                if (event->len > 0 && m_name == event->name)
                    ++m_count;
                // len covers the name with its padding zeros, so header plus len lands exactly on
                // the next record.
                at += ssize_t(sizeof(inotify_event)) + event->len;
            }
        }
    }

private:
    QByteArray m_name;
    int m_fd = -1;
    int m_count = 0;
};
}

class TestDefaults : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;

    // init() does not create the "data" folder, so a test that starts with a store here also
    // relies on Defaults making the missing folder.
    QString path() const { return m_dir->path() + "/data/defaults.json"; }

    void writeFile(const QByteArray &bytes) { writeFileAt(path(), bytes); }

    // The file is closed when this returns, so a store constructed next reads the complete bytes.
    void writeFileAt(const QString &at, const QByteArray &bytes)
    {
        QDir().mkpath(QFileInfo(at).absolutePath());
        QFile file(at);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    // Gives an empty object when the file is missing or does not hold a JSON object, so it can be
    // polled before the first write has happened.
    QJsonObject onDisk() const
    {
        QFile file(path());
        return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object() : QJsonObject();
    }

private slots:
    // Qt Test calls this before each test function and each data row. Replacing m_dir deletes the
    // previous folder with its contents, so no row sees another's file.
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
    }

    void boolValue_data()
    {
        QTest::addColumn<QJsonValue>("stored");
        QTest::addColumn<bool>("fallback");
        QTest::addColumn<bool>("expected");
        // Setting Undefined stands for having no key at all, so the fallback comes back.
        QTest::newRow("absent") << QJsonValue(QJsonValue::Undefined) << true << true;
        QTest::newRow("stored false") << QJsonValue(false) << true << false;
        QTest::newRow("stored true") << QJsonValue(true) << false << true;
        // Only a real JSON boolean counts: the string "true" and the number 1 are not converted,
        // and the fallback false is returned.
        QTest::newRow("string true") << QJsonValue("true") << false << false;
        QTest::newRow("number 1") << QJsonValue(1) << false << false;
        // Null gives the fallback too, yet the key still counts as contained, unlike the absent
        // row.
        QTest::newRow("null") << QJsonValue(QJsonValue::Null) << true << true;
    }

    // Read back from disk, so a stored false is told from an absent key
    // across launches, not only in memory.
    void boolValue()
    {
        QFETCH(QJsonValue, stored);
        QFETCH(bool, fallback);
        QFETCH(bool, expected);
        {
            // The inner scope ends this store before the next one loads. There is no flush() call,
            // so the destructor has to leave the change on disk.
            Defaults defaults(path());
            defaults.setValue("autoplay", stored);
        }
        Defaults reloaded(path());
        QCOMPARE(reloaded.contains("autoplay"), !stored.isUndefined());
        QCOMPARE(reloaded.boolValue("autoplay", fallback), expected);
    }

    void kindsSurviveReload_data()
    {
        QTest::addColumn<QJsonValue>("value");
        QTest::newRow("false") << QJsonValue(false);
        QTest::newRow("true") << QJsonValue(true);
        QTest::newRow("zero") << QJsonValue(0);
        QTest::newRow("negative") << QJsonValue(-42);
        QTest::newRow("fraction") << QJsonValue(2.5);
        // This is 2^53 + 1. A double can only hold its neighbour 9007199254740992, so a detour
        // through double would show as a difference of one.
        QTest::newRow("beyond double precision") << QJsonValue(qint64(9007199254740993));
        QTest::newRow("string false") << QJsonValue("false");
        QTest::newRow("string of a number") << QJsonValue("12");
        QTest::newRow("empty string") << QJsonValue("");
        QTest::newRow("chinese") << QJsonValue(QStringLiteral("柚岚短剧🍊"));
        QTest::newRow("null") << QJsonValue(QJsonValue::Null);
        QTest::newRow("object") << QJsonValue(QJsonObject{{"id", 7}, {"paid", false}, {"title", "剧"}});
        QTest::newRow("array") << QJsonValue(QJsonArray{1, "1", true});
    }

    void kindsSurviveReload()
    {
        QFETCH(QJsonValue, value);
        {
            Defaults defaults(path());
            defaults.setValue("key", value);
            // A second key shows that storing the value leaves the rest of the object intact.
            defaults.setValue("neighbour", "kept");
        }
        Defaults reloaded(path());
        QCOMPARE(reloaded.value("key").type(), value.type());
        QCOMPARE(reloaded.value("key"), value);
        // isDouble() is true for integers as well, and toInteger() compares them exactly. For 2.5
        // it yields the default 0 on both sides, so that row passes here and is really checked by
        // the comparison above.
        if (value.isDouble())
            QCOMPARE(reloaded.value("key").toInteger(), value.toInteger());
        QCOMPARE(reloaded.stringValue("neighbour"), QString("kept"));
    }

    void integersExactOverTheWholeRange_data()
    {
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<QByteArray>("written");
        constexpr qint64 max = std::numeric_limits<qint64>::max();
        constexpr qint64 min = std::numeric_limits<qint64>::min();
        QTest::newRow("small") << QJsonValue(11) << QByteArray("11");
        QTest::newRow("2^53 + 1") << QJsonValue(qint64(9007199254740993)) << QByteArray("9007199254740993");
        QTest::newRow("largest") << QJsonValue(max) << QByteArray("9223372036854775807");
        // As doubles, this value and the largest both round to 2^63, so only exact integer
        // handling keeps the two rows apart.
        QTest::newRow("largest but one") << QJsonValue(max - 1) << QByteArray("9223372036854775806");
        QTest::newRow("smallest") << QJsonValue(min) << QByteArray("-9223372036854775808");
    }

    // Written as plain JSON digits, read back as the same integer (never
    // through a double), in memory and after a reload.
    void integersExactOverTheWholeRange()
    {
        QFETCH(QJsonValue, value);
        QFETCH(QByteArray, written);
        const qint64 expected = value.toInteger();
        {
            Defaults defaults(path());
            defaults.setValue("id", value);
            QCOMPARE(defaults.integerValue("id"), std::optional(expected));
        }
        QFile file(path());
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Compares the raw bytes, so the layout is fixed too: compact, with no spaces or final
        // newline, as in {"id":11}.
        QCOMPARE(file.readAll(), "{\"id\":" + written + "}");
        Defaults reloaded(path());
        QCOMPARE(reloaded.integerValue("id"), std::optional(expected));
        QCOMPARE(reloaded.value("id").toInteger(), expected);
    }

    void integerValueOfFilesAlreadyWritten_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<std::optional<qint64>>("expected");
        QTest::newRow("integer") << QByteArray(R"({"id":11})") << std::optional<qint64>(11);
        // Accepted because 11.0 has an exact integer value; the fraction 2.5 below gives nothing
        // rather than being cut to 2.
        QTest::newRow("integral double") << QByteArray(R"({"id":11.0})") << std::optional<qint64>(11);
        QTest::newRow("largest") << QByteArray(R"({"id":9223372036854775807})")
                                 << std::optional<qint64>(std::numeric_limits<qint64>::max());
        // 2^63 is one more than a qint64 can hold. The result has to be empty, not clamped to the
        // largest value or wrapped to a negative one.
        QTest::newRow("one past the largest") << QByteArray(R"({"id":9223372036854775808})")
                                              << std::optional<qint64>();
        QTest::newRow("as a double") << QByteArray(R"({"id":9.2233720368547758e18})") << std::optional<qint64>();
        QTest::newRow("huge") << QByteArray(R"({"id":1e300})") << std::optional<qint64>();
        QTest::newRow("fraction") << QByteArray(R"({"id":2.5})") << std::optional<qint64>();
        QTest::newRow("string") << QByteArray(R"({"id":"11"})") << std::optional<qint64>();
        QTest::newRow("true") << QByteArray(R"({"id":true})") << std::optional<qint64>();
        QTest::newRow("absent") << QByteArray(R"({"other":11})") << std::optional<qint64>();
    }

    void integerValueOfFilesAlreadyWritten()
    {
        QFETCH(QByteArray, content);
        QFETCH(std::optional<qint64>, expected);
        writeFile(content);
        Defaults defaults(path());
        QCOMPARE(defaults.integerValue("id"), expected);
    }

    // A reader holding the old file (here a second link to it) still sees the
    // old whole; the new content arrives as a new file, with no leftovers.
    void writeReplacesTheFileWhole()
    {
        Defaults defaults(path());
        defaults.setValue("first", 1);
        // The test does not return to the event loop here, so the write has to be forced before
        // the file can be read.
        defaults.flush();
        QFile before(path());
        QVERIFY(before.open(QIODevice::ReadOnly));
        const QByteArray oldBytes = before.readAll();
        before.close();
        const QString oldLink = m_dir->path() + "/old-link";
        // A hard link keeps the first file reachable after its name is taken over. Had the store
        // written in place, both names would show the new content.
        QCOMPARE(::link(QFile::encodeName(path()).constData(), QFile::encodeName(oldLink).constData()), 0);

        defaults.setValue("second", "two");
        defaults.flush();

        QFile old(oldLink);
        QVERIFY(old.open(QIODevice::ReadOnly));
        QCOMPARE(old.readAll(), oldBytes);
        QFile now(path());
        QVERIFY(now.open(QIODevice::ReadOnly));
        const QJsonObject written = QJsonDocument::fromJson(now.readAll()).object();
        QCOMPARE(written, (QJsonObject{{"first", 1}, {"second", "two"}}));
        // Hidden entries are listed as well, so a leftover temporary file with a leading dot would
        // be noticed.
        QCOMPARE(QDir(QFileInfo(path()).absolutePath()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{"defaults.json"});
    }

    void changedOncePerRealChange()
    {
        Defaults defaults(path());
        QStringList seen;
        // Observers run after the change is visible.
        connect(&defaults, &Defaults::changed, this, [&](const QString &key) {
            const QJsonValue now = defaults.value(key);
            // The value is wrapped in an array because QJsonDocument takes an array or object as
            // its root. The text keeps the kinds apart: [true] is the boolean, ["true"] the
            // string.
            seen << key + "=" + (now.isUndefined() ? QString("-") : QJsonDocument(QJsonArray{now}).toJson(QJsonDocument::Compact));
        });
        defaults.setValue("autoplay", true);
        defaults.setValue("autoplay", true);
        // Same text but a different JSON type, so this counts as a change and is signalled, unlike
        // the repeated true before it.
        defaults.setValue("autoplay", "true");
        defaults.setValue("other", false);
        defaults.setValue("other", false);
        defaults.remove("missing");
        // Setting Undefined acts as a removal: silent here because the key is absent, signalled
        // for "autoplay" below.
        defaults.setValue("missing", QJsonValue(QJsonValue::Undefined));
        defaults.remove("other");
        defaults.setValue("autoplay", QJsonValue(QJsonValue::Undefined));
        // Null is a value in its own right, so storing it under a new key is a change and the key
        // is contained afterwards.
        defaults.setValue("pending", QJsonValue(QJsonValue::Null));
        QCOMPARE(seen, (QStringList{R"(autoplay=[true])", R"(autoplay=["true"])", R"(other=[false])", "other=-",
                                    "autoplay=-", "pending=[null]"}));
        QVERIFY(!defaults.contains("autoplay"));
        QVERIFY(defaults.contains("pending"));
    }

    // Every change of one turn goes to disk in one write, after the turn, and
    // the file then holds the last state; reads see each change at once.
    void writesOfOneTurnCoalesce()
    {
        Defaults defaults(path());
        defaults.setValue("count", 0);
        defaults.setValue("gone", "soon");
        // Puts the file and its folder in place first, so that the watch has a folder to attach to
        // and this write stays out of the count.
        defaults.flush();
        Replacements written(QFileInfo(path()).absolutePath(), "defaults.json");
        QVERIFY(written.valid());
        const QString big(100000, QLatin1Char('x'));
        // Two changes a pass and the removal after the loop make 601 changes, which have to end up
        // as a single write.
        for (int i = 1; i <= 300; ++i) {
            defaults.setValue("count", i);
            defaults.setValue("big", big + QString::number(i));
            QCOMPARE(defaults.integerValue("count"), std::optional<qint64>(i));
        }
        defaults.remove("gone");
        // Nothing is written while the turn that changed it still runs.
        QCOMPARE(written.count(), 0);
        const QJsonObject last{{"count", 300}, {"big", big + "300"}};
        // QTRY_COMPARE runs the event loop while it waits, which is what lets the postponed write
        // happen.
        QTRY_COMPARE(onDisk(), last);
        QCOMPARE(written.count(), 1);

        // A later turn's changes make one more write.
        defaults.setValue("count", 301);
        defaults.setValue("more", true);
        QTRY_COMPARE(onDisk(), (QJsonObject{{"count", 301}, {"big", big + "300"}, {"more", true}}));
        // The count is cumulative: one write for the first turn and one for this one.
        QCOMPARE(written.count(), 2);
    }

    // The app's store, changed right before the application goes and never
    // back in an event loop: the last state is on disk after the exit. The
    // store and the app's folders are the user's alone, also when an
    // earlier version left them open to others.
    void lastStateReachesDiskAtExit_data()
    {
        QTest::addColumn<bool>("leftOpen");
        QTest::newRow("first run") << false;
        QTest::newRow("left open by an earlier version") << true;
    }

    void lastStateReachesDiskAtExit()
    {
        QFETCH(bool, leftOpen);
        const QString data = m_dir->path() + "/data";
        const QString appData = data + "/Vext/Pomelaro";
        const QString file = appData + "/defaults.json";
        const QString appCache = m_dir->path() + "/cache/Vext/Pomelaro";
        if (leftOpen) {
            QVERIFY(QDir().mkpath(appData));
            QVERIFY(QDir().mkpath(appCache));
            // The modes are set explicitly because those mkpath gives depend on the umask of
            // whoever runs the tests.
            for (const QString &folder : {data + "/Vext", appData, appCache})
                QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
            writeFileAt(file, R"({"count":-1})");
            QCOMPARE(::chmod(QFile::encodeName(file).constData(), 0644), 0);
            QCOMPARE(mode(file), 0644);
            QCOMPARE(mode(appData), 0755);
        }
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Qt derives its standard locations from these variables on Linux, so the child works
        // inside the temporary folder and leaves the real user's settings alone.
        env.insert("XDG_DATA_HOME", data);
        env.insert("XDG_CONFIG_HOME", m_dir->path() + "/config");
        env.insert("XDG_CACHE_HOME", m_dir->path() + "/cache");
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(QCoreApplication::applicationFilePath(), {exitRun});
        QVERIFY(child.waitForFinished(30000));
        // Checked before the exit code, which means nothing if the child crashed.
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);

        Defaults reloaded(file);
        // The child counts from 0 to 999, so anything lower means that late changes were lost. The
        // -1 planted in the second row would show that nothing was written at all.
        QCOMPARE(reloaded.integerValue("count"), std::optional<qint64>(999));
        QCOMPARE(mode(file), 0600);
        // The config folder is not prepared in either row, so the child has to create it, while
        // the other two may exist with mode 0755.
        for (const QString &folder : {appData, m_dir->path() + "/config/Vext/Pomelaro", appCache})
            QCOMPARE(mode(folder), 0700);
        // The folders made on the way too, where this run made them.
        if (!leftOpen)
            QCOMPARE(mode(data + "/Vext"), 0700);
    }

    // A store anywhere keeps its file to the user: made 0600 in folders made
    // 0700, and a file others could read is tightened by the next write.
    void fileKeptToTheUser()
    {
        // Neither "a" nor "b" exists, so the store has to create two levels; the check after the
        // loop covers the outer one.
        const QString deep = m_dir->path() + "/a/b/defaults.json";
        writeFileAt(m_dir->path() + "/open/defaults.json", "{}");
        QCOMPARE(::chmod(QFile::encodeName(m_dir->path() + "/open/defaults.json").constData(), 0644), 0);
        QCOMPARE(::chmod(QFile::encodeName(m_dir->path() + "/open").constData(), 0755), 0);
        for (const QString &at : {deep, m_dir->path() + "/open/defaults.json"}) {
            Defaults defaults(at);
            defaults.setValue("visitor", "v-1");
            defaults.flush();
            QCOMPARE(mode(at), 0600);
            // For the second path this means an existing folder is tightened as well, from 0755 to
            // 0700.
            QCOMPARE(mode(QFileInfo(at).absolutePath()), 0700);
        }
        QCOMPARE(mode(m_dir->path() + "/a"), 0700);
    }

    void unreadableFileStartsEmpty_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("garbage") << QByteArray("autoplay: yes\n");
        QTest::newRow("cut off") << QByteArray(R"({"autoplay": fal)");
        // Valid JSON, but its root is an array. The store needs an object, so the key inside must
        // not be found.
        QTest::newRow("array") << QByteArray(R"([{"autoplay": false}])");
        QTest::newRow("empty") << QByteArray();
        // The length is given because the content starts with a zero byte, where a plain C string
        // would end. It is 2 leading bytes plus 18 of JSON text.
        QTest::newRow("binary") << QByteArray("\x00\xff{\"autoplay\":false}", 20);
    }

    void unreadableFileStartsEmpty()
    {
        QFETCH(QByteArray, content);
        writeFile(content);
        {
            Defaults defaults(path());
            QVERIFY(!defaults.contains("autoplay"));
            QCOMPARE(defaults.boolValue("autoplay", true), true);
            defaults.setValue("autoplay", false);
        }
        // The first write replaces the unreadable file with a good one.
        Defaults reloaded(path());
        QVERIFY(reloaded.contains("autoplay"));
        // The fallback is the opposite of the stored value, so false can only have come from the
        // file.
        QCOMPARE(reloaded.boolValue("autoplay", true), false);
    }
};

int main(int argc, char *argv[])
{
    // Handled before QTest::qExec, which would otherwise try to parse the argument as one of its
    // own.
    if (argc > 1 && qstrcmp(argv[1], exitRun) == 0) {
        QCoreApplication application(argc, argv);
        // The names form the Vext/Pomelaro part of the paths the parent test inspects, so they are
        // set before the folders or the shared store are used.
        QCoreApplication::setOrganizationName("Vext");
        QCoreApplication::setApplicationName("Pomelaro");
        AppFolders::makePrivate();
        for (int i = 0; i < 1000; ++i)
            Defaults::standard().setValue("count", i);
        // Returns without calling exec(), so no event loop runs and the last value has to reach
        // the disk during shutdown.
        return 0;
    }
    QCoreApplication application(argc, argv);
    TestDefaults test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_defaults.moc"
