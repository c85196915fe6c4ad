/*
 * Checks how text is counted, cut and filtered by Unicode scalar, by grapheme cluster and by the
 * number rule of the length field. Qt Test runs each _data slot first, then the slot of the same
 * name once per row, which fetches its columns by name. The expected results are spelled out in
 * the rows, so a row shows where the scalar and grapheme answers differ. Length rows go through
 * the filter and then the tier, while the sign rows reach the tier directly.
 */
#include "NovelStudioForm.h"
#include "TextRules.h"

#include <QTest>

// The three ways the forms count text, at their limits.
class TestTextRules : public QObject {
    Q_OBJECT

private:
    // Four emoji and three zero-width joiners: 7 scalars, 11 QChars, one grapheme.
    static QString family() { return QString::fromUtf8("👨‍👩‍👧‍👦"); }
    // Two regional indicators, each a surrogate pair: 4 QChars, 2 scalars, one grapheme.
    static QString flag() { return QString::fromUtf8("🇨🇳"); }
    static QString combining() { return QString::fromUtf8("e\u0301"); }

private slots:
    void counts_data()
    {
        QTest::addColumn<QString>("text");
        // The type streamed into a row must match its column exactly, so the rows wrap their
        // numbers in qsizetype; a bare int would trip Qt Test's type assertion.
        QTest::addColumn<qsizetype>("scalars");
        QTest::addColumn<qsizetype>("graphemes");
        QTest::newRow("empty") << QString() << qsizetype(0) << qsizetype(0);
        QTest::newRow("ascii") << QStringLiteral("abc") << qsizetype(3) << qsizetype(3);
        QTest::newRow("CJK") << QStringLiteral("故事") << qsizetype(2) << qsizetype(2);
        QTest::newRow("emoji outside the BMP") << QString::fromUtf8("😀") << qsizetype(1) << qsizetype(1);
        QTest::newRow("ZWJ family") << family() << qsizetype(7) << qsizetype(1);
        QTest::newRow("flag") << flag() << qsizetype(2) << qsizetype(1);
        QTest::newRow("combining mark") << combining() << qsizetype(2) << qsizetype(1);
        QTest::newRow("keycap") << QString::fromUtf8("1️⃣") << qsizetype(3) << qsizetype(1);
        QTest::newRow("CRLF") << QStringLiteral("\r\n") << qsizetype(2) << qsizetype(1);
    }
    void counts()
    {
        QFETCH(QString, text);
        QFETCH(qsizetype, scalars);
        QFETCH(qsizetype, graphemes);
        QCOMPARE(TextRules::scalarCount(text), scalars);
        QCOMPARE(TextRules::graphemeCount(text), graphemes);
    }

    void prefixes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("n");
        QTest::addColumn<QString>("scalarCut");
        QTest::addColumn<QString>("graphemeCut");
        // With 199 characters in place, a limit of 200 leaves room for one more unit, so a longer
        // sequence appended here straddles the cut.
        const QString a199 = QString(199, QLatin1Char('a'));
        QTest::newRow("200 fit") << QString(200, QLatin1Char('a')) << 200 << QString(200, QLatin1Char('a'))
                                 << QString(200, QLatin1Char('a'));
        QTest::newRow("201 cut") << QString(201, QLatin1Char('a')) << 200 << QString(200, QLatin1Char('a'))
                                 << QString(200, QLatin1Char('a'));
        // Scalars may split a character; graphemes never do.
        QTest::newRow("family at the limit") << a199 + family() << 200 << a199 + family().left(2) << a199 + family();
        // left(2) counts QChars, so it takes one surrogate pair: the first of the flag's two
        // scalars, the 200th overall.
        QTest::newRow("flag at the limit") << a199 + flag() << 200 << a199 + flag().left(2) << a199 + flag();
        QTest::newRow("combining mark at the limit") << a199 + combining() << 200 << a199 + QStringLiteral("e")
                                                     << a199 + combining();
        // The emoji fills two QChars but counts as one, so a limit of 2 keeps three QChars;
        // cutting after the second would leave half a pair.
        QTest::newRow("surrogate pair kept whole") << QString::fromUtf8("a😀b") << 2 << QString::fromUtf8("a😀")
                                                   << QString::fromUtf8("a😀");
        QTest::newRow("zero") << QStringLiteral("abc") << 0 << QString() << QString();
    }
    void prefixes()
    {
        QFETCH(QString, text);
        QFETCH(int, n);
        QFETCH(QString, scalarCut);
        QFETCH(QString, graphemeCut);
        QCOMPARE(TextRules::scalarPrefix(n, text), scalarCut);
        QCOMPARE(TextRules::graphemePrefix(n, text), graphemeCut);
    }

    // Number characters by Numeric_Type, then at most six, then the tier.
    void lengthField_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("kept");
        QTest::addColumn<QString>("tier"); // "" for none
        QTest::newRow("opening 1000") << QStringLiteral("1000") << QStringLiteral("1000") << QStringLiteral("default");
        QTest::newRow("1") << QStringLiteral("1") << QStringLiteral("1") << QStringLiteral("default");
        // The filter keeps the leading zero and the tier reads the value 999.
        QTest::newRow("0999") << QStringLiteral("0999") << QStringLiteral("0999") << QStringLiteral("default");
        QTest::newRow("1001") << QStringLiteral("1001") << QStringLiteral("1001") << QStringLiteral("long");
        QTest::newRow("10000") << QStringLiteral("10000") << QStringLiteral("10000") << QStringLiteral("long");
        // The rows put 1 to 1000 in default and 1001 to 10000 in long; 10001 has no tier, though
        // the filter keeps it.
        QTest::newRow("10001") << QStringLiteral("10001") << QStringLiteral("10001") << QString();
        QTest::newRow("empty") << QString() << QString() << QString();
        QTest::newRow("0") << QStringLiteral("0") << QStringLiteral("0") << QString();
        QTest::newRow("six zeros") << QStringLiteral("000000") << QStringLiteral("000000") << QString();
        QTest::newRow("12a3") << QStringLiteral("12a3") << QStringLiteral("123") << QStringLiteral("default");
        // The seventh digit is dropped first; 123456 is still above 10000, so there is no tier.
        QTest::newRow("seven digits pasted") << QStringLiteral("1234567") << QStringLiteral("123456") << QString();
        // Number characters other than ASCII digits pass the filter but give no tier.
        QTest::newRow("full-width digits") << QStringLiteral("１２３") << QStringLiteral("１２３") << QString();
        QTest::newRow("Arabic-Indic digits") << QStringLiteral("١٢٣") << QStringLiteral("١٢٣") << QString();
        QTest::newRow("CJK numerals") << QStringLiteral("一千") << QStringLiteral("一千") << QString();
        QTest::newRow("Roman numeral twelve") << QStringLiteral("Ⅻ") << QStringLiteral("Ⅻ") << QString();
        QTest::newRow("vulgar fraction") << QStringLiteral("½") << QStringLiteral("½") << QString();
        QTest::newRow("keycap one grapheme") << QString::fromUtf8("1️⃣") << QString::fromUtf8("1️⃣") << QString();
        QTest::newRow("sign is no number character") << QStringLiteral("-5") << QStringLiteral("5") << QStringLiteral("default");
        QTest::newRow("letters and spaces") << QStringLiteral("a b") << QString() << QString();
    }
    void lengthField()
    {
        QFETCH(QString, typed);
        QFETCH(QString, kept);
        QFETCH(QString, tier);
        const QString filtered = NovelStudioForm::filterLength(typed);
        QCOMPARE(filtered, kept);
        const std::optional<QString> actual = NovelStudioForm::lengthTier(filtered);
        QCOMPARE(actual.value_or(QString()), tier);
        // value_or turns a missing tier into an empty string, so an optional holding an empty
        // string would pass the comparison above; this tells the two apart.
        QCOMPARE(actual.has_value(), !tier.isEmpty());
    }

    // The tier reads an optional sign too, though the filter never keeps one.
    void tierSigns_data()
    {
        QTest::addColumn<QString>("length");
        QTest::addColumn<QString>("tier");
        QTest::newRow("+5") << QStringLiteral("+5") << QStringLiteral("default");
        QTest::newRow("-5") << QStringLiteral("-5") << QString();
        QTest::newRow("sign alone") << QStringLiteral("+") << QString();
        // Too large even for an unsigned 64-bit integer, so overflow has to end in no tier.
        QTest::newRow("huge") << QStringLiteral("99999999999999999999") << QString();
    }
    void tierSigns()
    {
        QFETCH(QString, length);
        QFETCH(QString, tier);
        QCOMPARE(NovelStudioForm::lengthTier(length).value_or(QString()), tier);
    }

    // QChar::isNumber would drop these; the filter must keep them.
    void numericTypeBeyondCategories()
    {
        for (const QString &ideograph : {QStringLiteral("一"), QStringLiteral("十"), QStringLiteral("百"), QStringLiteral("千"),
                                         QStringLiteral("万"), QStringLiteral("亿"), QStringLiteral("兩"), QStringLiteral("伍")}) {
            // Confirms that the ideograph is outside the categories QChar counts as numbers,
            // without which the next check would prove little. Each is one QChar, so at(0) is the
            // whole character.
            QVERIFY(!ideograph.at(0).isNumber());
            QVERIFY2(TextRules::isNumberGrapheme(ideograph), qPrintable(ideograph));
        }
        // An ideograph with no numeric value must fail, or a rule that took every ideograph would
        // pass the loop.
        QVERIFY(!TextRules::isNumberGrapheme(QStringLiteral("字")));
    }
};

QTEST_GUILESS_MAIN(TestTextRules)
#include "tst_textrules.moc"
