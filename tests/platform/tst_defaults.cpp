#include "Defaults.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <limits>
#include <optional>

#include <unistd.h>

class TestDefaults : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;

    QString path() const { return m_dir->path() + "/data/defaults.json"; }

    void writeFile(const QByteArray &bytes)
    {
        QDir().mkpath(QFileInfo(path()).absolutePath());
        QFile file(path());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

private slots:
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
        QTest::newRow("absent") << QJsonValue(QJsonValue::Undefined) << true << true;
        QTest::newRow("stored false") << QJsonValue(false) << true << false;
        QTest::newRow("stored true") << QJsonValue(true) << false << true;
        QTest::newRow("string true") << QJsonValue("true") << false << false;
        QTest::newRow("number 1") << QJsonValue(1) << false << false;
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
            defaults.setValue("neighbour", "kept");
        }
        Defaults reloaded(path());
        QCOMPARE(reloaded.value("key").type(), value.type());
        QCOMPARE(reloaded.value("key"), value);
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
        QTest::newRow("integral double") << QByteArray(R"({"id":11.0})") << std::optional<qint64>(11);
        QTest::newRow("largest") << QByteArray(R"({"id":9223372036854775807})")
                                 << std::optional<qint64>(std::numeric_limits<qint64>::max());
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
        QFile before(path());
        QVERIFY(before.open(QIODevice::ReadOnly));
        const QByteArray oldBytes = before.readAll();
        before.close();
        const QString oldLink = m_dir->path() + "/old-link";
        QCOMPARE(::link(QFile::encodeName(path()).constData(), QFile::encodeName(oldLink).constData()), 0);

        defaults.setValue("second", "two");

        QFile old(oldLink);
        QVERIFY(old.open(QIODevice::ReadOnly));
        QCOMPARE(old.readAll(), oldBytes);
        QFile now(path());
        QVERIFY(now.open(QIODevice::ReadOnly));
        const QJsonObject written = QJsonDocument::fromJson(now.readAll()).object();
        QCOMPARE(written, (QJsonObject{{"first", 1}, {"second", "two"}}));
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
            seen << key + "=" + (now.isUndefined() ? QString("-") : QJsonDocument(QJsonArray{now}).toJson(QJsonDocument::Compact));
        });
        defaults.setValue("autoplay", true);
        defaults.setValue("autoplay", true);
        defaults.setValue("autoplay", "true");
        defaults.setValue("other", false);
        defaults.setValue("other", false);
        defaults.remove("missing");
        defaults.setValue("missing", QJsonValue(QJsonValue::Undefined));
        defaults.remove("other");
        defaults.setValue("autoplay", QJsonValue(QJsonValue::Undefined));
        defaults.setValue("pending", QJsonValue(QJsonValue::Null));
        QCOMPARE(seen, (QStringList{R"(autoplay=[true])", R"(autoplay=["true"])", R"(other=[false])", "other=-",
                                    "autoplay=-", "pending=[null]"}));
        QVERIFY(!defaults.contains("autoplay"));
        QVERIFY(defaults.contains("pending"));
    }

    void unreadableFileStartsEmpty_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("garbage") << QByteArray("autoplay: yes\n");
        QTest::newRow("cut off") << QByteArray(R"({"autoplay": fal)");
        QTest::newRow("array") << QByteArray(R"([{"autoplay": false}])");
        QTest::newRow("empty") << QByteArray();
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
        QCOMPARE(reloaded.boolValue("autoplay", true), false);
    }
};

QTEST_GUILESS_MAIN(TestDefaults)
#include "tst_defaults.moc"
