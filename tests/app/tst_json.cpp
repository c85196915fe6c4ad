/*
 * Pins down how single JSON values turn into strings, integers, booleans and lists, how doubles
 * become 64-bit integers, and which media addresses are accepted. Most tests come in pairs: a
 * `_data` function fills a table, and Qt Test runs the function of the same name once per row,
 * which fetches the columns by name. JSON rows hold just the text of one value, which `parse`
 * wraps into an object under the key "k" before the lookup runs. The tests share no state, so rows
 * can be added or reordered freely.
 */
#include "Json.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

#include <cmath>
#include <limits>

// Lookups read one key of a parsed reply; the table mirrors what the service
// may send for it.
class TestJson : public QObject {
    Q_OBJECT

    static QJsonObject parse(const char *json)
    {
        // The text `12` becomes `{"k":12}`. Text that is not valid JSON gives a null document and
        // so an empty object, with no error raised here.
        return QJsonDocument::fromJson(QByteArray("{\"k\":") + json + "}").object();
    }

private slots:
    void lookups_data()
    {
        // The names and types here must match the QFETCH lines in `lookups`, which find a column
        // by its name.
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QString>("asString");
        QTest::addColumn<qint64>("asInt");
        QTest::addColumn<bool>("asBool");
        QTest::addColumn<int>("arrayCount"); // -1: empty list

        // A string is not converted: "12" reads as the integer 0 and as false, and so does "true"
        // in the next row.
        QTest::newRow("string") << QByteArray("\"12\"") << "12" << qint64(0) << false << -1;
        QTest::newRow("string true") << QByteArray("\"true\"") << "true" << qint64(0) << false << -1;
        QTest::newRow("empty string") << QByteArray("\"\"") << "" << qint64(0) << false << -1;
        QTest::newRow("integer") << QByteArray("12") << "" << qint64(12) << true << -1;
        QTest::newRow("zero") << QByteArray("0") << "" << qint64(0) << false << -1;
        QTest::newRow("two") << QByteArray("2") << "" << qint64(2) << true << -1;
        QTest::newRow("integral double") << QByteArray("12.0") << "" << qint64(12) << true << -1;
        // Fractions are cut toward zero, so 2.9 gives 2 and -2.9 gives -2 rather than -3.
        QTest::newRow("fraction") << QByteArray("2.9") << "" << qint64(2) << true << -1;
        QTest::newRow("negative fraction") << QByteArray("-2.9") << "" << qint64(-2) << true << -1;
        QTest::newRow("zero double") << QByteArray("0.0") << "" << qint64(0) << false << -1;
        // The integer is 0 but the boolean is true, so the boolean can't be worked out from the
        // truncated integer.
        QTest::newRow("small fraction") << QByteArray("0.5") << "" << qint64(0) << true << -1;
        QTest::newRow("huge") << QByteArray("1e300") << "" << std::numeric_limits<qint64>::max() << true << -1;
        // This is 2^53 + 1, which a double can't hold. The row passes just when the integer is
        // read without a detour through double, which would give ...992.
        QTest::newRow("large id") << QByteArray("9007199254740993") << "" << qint64(9007199254740993LL) << true << -1;
        QTest::newRow("true") << QByteArray("true") << "" << qint64(1) << true << -1;
        QTest::newRow("false") << QByteArray("false") << "" << qint64(0) << false << -1;
        QTest::newRow("null") << QByteArray("null") << "" << qint64(0) << false << -1;
        QTest::newRow("objects") << QByteArray("[{\"a\":1},{}]") << "" << qint64(0) << false << 2;
        QTest::newRow("one empty object") << QByteArray("[{}]") << "" << qint64(0) << false << 1;
        QTest::newRow("empty array") << QByteArray("[]") << "" << qint64(0) << false << 0;
        // One element that is not an object empties the whole list; the good element before it is
        // not kept.
        QTest::newRow("mixed array") << QByteArray("[{\"a\":1},2]") << "" << qint64(0) << false << -1;
        QTest::newRow("object") << QByteArray("{\"a\":1}") << "" << qint64(0) << false << -1;
    }

    void lookups()
    {
        QFETCH(QByteArray, value);
        QFETCH(QString, asString);
        QFETCH(qint64, asInt);
        QFETCH(bool, asBool);
        QFETCH(int, arrayCount);
        const QJsonObject object = parse(value.constData());
        // Without the key the lookups would return their empty values, and rows such as "null"
        // would pass although their text was never parsed.
        QVERIFY2(object.contains("k"), value.constData());
        QCOMPARE(jsonString("k", object), asString);
        QCOMPARE(jsonInt("k", object), asInt);
        QCOMPARE(jsonBool("k", object), asBool);
        // Both -1 and 0 expect an empty list here; the two numbers merely tell a value that is no
        // usable list from an array that is empty.
        QCOMPARE(jsonArray("k", object).size(), qMax(arrayCount, 0));
    }

    void wholeNumber_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<bool>("some");
        QTest::addColumn<qint64>("whole");
        QTest::newRow("integer") << QByteArray("12") << true << qint64(12);
        // What counts is the value, not the spelling: 12.0 is whole, while 2.5 further down gives
        // nothing instead of being cut to 2.
        QTest::newRow("integral double") << QByteArray("12.0") << true << qint64(12);
        QTest::newRow("beyond double precision") << QByteArray("9007199254740993") << true
                                                 << qint64(9007199254740993LL);
        QTest::newRow("largest") << QByteArray("9223372036854775807") << true
                                 << std::numeric_limits<qint64>::max();
        QTest::newRow("smallest") << QByteArray("-9223372036854775808") << true
                                  << std::numeric_limits<qint64>::min();
        // 2^63 doesn't fit into a signed 64-bit integer. Here that gives no value, where `jsonInt`
        // clamps a huge number to the maximum.
        QTest::newRow("one past the largest") << QByteArray("9223372036854775808") << false << qint64(0);
        QTest::newRow("1e300") << QByteArray("1e300") << false << qint64(0);
        QTest::newRow("-1e300") << QByteArray("-1e300") << false << qint64(0);
        QTest::newRow("fraction") << QByteArray("2.5") << false << qint64(0);
        QTest::newRow("string") << QByteArray("\"12\"") << false << qint64(0);
        QTest::newRow("true") << QByteArray("true") << false << qint64(0);
        QTest::newRow("null") << QByteArray("null") << false << qint64(0);
    }

    void wholeNumber()
    {
        QFETCH(QByteArray, value);
        QFETCH(bool, some);
        QFETCH(qint64, whole);
        const std::optional<qint64> read = jsonWholeNumber(parse(value.constData()).value("k"));
        QCOMPARE(read.has_value(), some);
        // The optional may be dereferenced just when it holds a value, so the 0 in the rows marked
        // false is never compared.
        if (some)
            QCOMPARE(*read, whole);
    }

    void truncatedInt64_data()
    {
        QTest::addColumn<double>("x");
        QTest::addColumn<qint64>("expected");
        constexpr qint64 max = std::numeric_limits<qint64>::max();
        constexpr qint64 min = std::numeric_limits<qint64>::min();
        QTest::newRow("fraction") << 2.9 << qint64(2);
        QTest::newRow("negative fraction") << -2.9 << qint64(-2);
        // NaN has no nearest integer and gives 0; the infinities go to the ends of the range.
        QTest::newRow("NaN") << std::nan("") << qint64(0);
        QTest::newRow("infinity") << std::numeric_limits<double>::infinity() << max;
        QTest::newRow("minus infinity") << -std::numeric_limits<double>::infinity() << min;
        // 2^63 is what the largest 64-bit integer becomes as a double.
        QTest::newRow("2^63") << 9223372036854775807.0 << max;
        // Doubles just below 2^63 lie 1024 apart, so the expected number is 9223372036854775808 -
        // 1024. It must come through exactly and not be clamped.
        QTest::newRow("largest double below 2^63") << std::nextafter(9223372036854775807.0, 0.0)
                                                   << qint64(9223372036854774784LL);
        // -2^63 is exactly the smallest 64-bit integer, so it is still in range; 2^63 is one past
        // the largest and is clamped.
        QTest::newRow("-2^63") << -9223372036854775808.0 << min;
        QTest::newRow("below -2^63") << -1e300 << min;
        QTest::newRow("1e300") << 1e300 << max;
    }

    void truncatedInt64()
    {
        QFETCH(double, x);
        QFETCH(qint64, expected);
        // The `::` is needed because this slot has the same name and would hide the free function.
        QCOMPARE(::truncatedInt64(x), expected);
    }

    void absentKeyGivesEmptyValues()
    {
        const QJsonObject object{{"other", 1}};
        QCOMPARE(jsonString("k", object), QString(""));
        QCOMPARE(jsonInt("k", object), qint64(0));
        QCOMPARE(jsonBool("k", object), false);
        QVERIFY(jsonArray("k", object).isEmpty());
    }

    void arrayDefaultsToItems()
    {
        // The two lists differ in length, so a size of 2 shows that "items" was read and not "k".
        const QJsonObject object = QJsonDocument::fromJson(R"({"items":[{"id":1},{"id":2}],"k":[{"id":3}]})").object();
        const auto items = jsonArray(object);
        QCOMPARE(items.size(), 2);
        QCOMPARE(jsonInt("id", items.at(1)), qint64(2));
        QCOMPARE(jsonArrayDefaultKey, QString("items"));
    }

    void resolveMediaURL_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected"); // empty: none

        const QUrl base("https://api.example.test:8443");
        QTest::newRow("empty") << "" << "";
        QTest::newRow("absolute path") << "/covers/a.jpg" << "https://api.example.test:8443/covers/a.jpg";
        QTest::newRow("relative path") << "covers/a.jpg" << "https://api.example.test:8443/covers/a.jpg";
        QTest::newRow("https elsewhere") << "https://cdn.example.org/x.mp4?t=1" << "https://cdn.example.org/x.mp4?t=1";
        QTest::newRow("http elsewhere") << "http://127.0.0.1:9000/x.mp4" << "http://127.0.0.1:9000/x.mp4";
        // Plain http to the API host is raised to https, while the path, query and fragment stay
        // as they were.
        QTest::newRow("http on API host") << "http://api.example.test:8443/v/1.m3u8?a=b#f"
                                          << "https://api.example.test:8443/v/1.m3u8?a=b#f";
        // The text names no port, and the result has 8443, so the port is taken from the base
        // along with the scheme.
        QTest::newRow("http on API host, other port") << "http://api.example.test/p" << "https://api.example.test/p";
        QTest::newRow("scheme relative") << "//cdn.example.org/a.png" << "https://cdn.example.org/a.png";
        QTest::newRow("ftp") << "ftp://api.example.test/a" << "";
        // QUrl lower-cases a scheme when it parses, so refusing this one means looking at the text
        // as it was written.
        QTest::newRow("upper-case scheme") << "HTTPS://cdn.example.org/a" << "";
        QTest::newRow("javascript") << "javascript:alert(1)" << "";
        QTest::newRow("file") << "file:///etc/passwd" << "";
        QTest::newRow("not a URL") << "http://[::1" << "";
    }

    void resolveMediaURL()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        const auto url = ::resolveMediaURL(text, QUrl("https://api.example.test:8443"));
        if (expected.isEmpty()) {
            // The conditional keeps the message from dereferencing an optional that holds nothing.
            QVERIFY2(!url.has_value(), qPrintable(url ? url->toString() : QString()));
        } else {
            // QVERIFY leaves the function when it fails, which guards the dereference below.
            QVERIFY(url.has_value());
            QCOMPARE(url->toString(), expected);
        }
    }
};

QTEST_GUILESS_MAIN(TestJson)
#include "tst_json.moc"
