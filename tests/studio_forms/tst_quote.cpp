/*
 * Tests a panel that turns price rows and an account balance into lines of text. The replies to
 * /ai/pricing and /auth/me are scripted, a StudioQuote is built over a Session, and appear()
 * starts the loading. Prices are requested without a sign-in, the balance only with a token.
 * Values that cannot be used and failed requests end in a fixed text instead of a number. Later
 * changes of variant, tool, token or visibility decide whether rows are reused, cleared or loaded
 * again.
 */
#include "FormsTestSupport.h"
#include "Session.h"
#include "SessionKey.h"
#include "StudioQuote.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>

// The quote panel: its strict reading of prices, the variant rules and its
// two loaders against the local service.
class TestQuote : public QObject {
    Q_OBJECT

private:
    // Undefined leaves a key out. For the variant this matters, as a missing key, an empty variant
    // and no chosen variant are told apart below.
    static QJsonObject row(const QString &tool, const QJsonValue &variant, const QJsonValue &coins, const QJsonValue &seconds)
    {
        QJsonObject object{{QStringLiteral("tool"), tool}};
        if (!variant.isUndefined())
            object.insert(QStringLiteral("variant"), variant);
        if (!coins.isUndefined())
            object.insert(QStringLiteral("coins"), coins);
        if (!seconds.isUndefined())
            object.insert(QStringLiteral("seconds"), seconds);
        return object;
    }

    static void servePricing(const QJsonArray &items)
    {
        Replies::serve(QStringLiteral("/ai/pricing"), QJsonObject{{QStringLiteral("items"), items}});
    }

    // The coins sit inside "user", where the panel looks for them. Undefined gives a user without
    // coins.
    static void serveBalance(const QJsonValue &coins)
    {
        QJsonObject user{{QStringLiteral("id"), 1}};
        if (!coins.isUndefined())
            user.insert(QStringLiteral("coins"), coins);
        Replies::serve(QStringLiteral("/auth/me"), QJsonObject{{QStringLiteral("user"), user}});
    }

private slots:
    void initTestCase() { QVERIFY(TestService::instance()); }
    void init()
    {
        TestService::instance()->reset();
        SessionKey::save(QString());
    }

    // "coins" and "seconds" count only as whole JSON numbers.
    void strictNumbers_data()
    {
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<bool>("whole");
        QTest::addColumn<qint64>("number");
        QTest::newRow("5") << QJsonValue(5) << true << qint64(5);
        // Whole refers to the value, not to how it is written, so 5.0 counts as 5.
        QTest::newRow("5.0") << QJsonValue(5.0) << true << qint64(5);
        QTest::newRow("5.5") << QJsonValue(5.5) << false << qint64(0);
        QTest::newRow("\"5\"") << QJsonValue(QStringLiteral("5")) << false << qint64(0);
        QTest::newRow("true") << QJsonValue(true) << false << qint64(0);
        QTest::newRow("absent") << QJsonValue(QJsonValue::Undefined) << false << qint64(0);
        QTest::newRow("null") << QJsonValue(QJsonValue::Null) << false << qint64(0);
        // A double cannot hold this number and would round it to 9007199254740992, so the row
        // passes only if the integer is read without going through double.
        QTest::newRow("2^53 + 1 as an integer") << QJsonValue(qint64(9007199254740993)) << true << qint64(9007199254740993);
        // As a double this has no fraction, but it is far beyond 64 bits and must be refused
        // before any conversion.
        QTest::newRow("1e300") << QJsonValue(1e300) << false << qint64(0);
        // The sign is not judged here; a negative price is turned down later, when the cost line
        // is made.
        QTest::newRow("-3") << QJsonValue(-3) << true << qint64(-3);
    }
    void strictNumbers()
    {
        QFETCH(QJsonValue, value);
        QFETCH(bool, whole);
        QFETCH(qint64, number);
        const std::optional<qint64> read = StudioQuote::wholeNumber(value);
        QCOMPARE(read.has_value(), whole);
        // The 0 in the refused rows is only a filler and is not compared.
        if (whole)
            QCOMPARE(*read, number);
    }

    // The lines from rows already held, for each tool and variant.
    void lines_data()
    {
        QTest::addColumn<QJsonArray>("rows");
        QTest::addColumn<QString>("tool");
        QTest::addColumn<QVariant>("variant"); // null: none
        QTest::addColumn<QString>("cost");
        QTest::addColumn<QString>("time");
        // The default row comes second on purpose: 45 seconds shows that it is found by name,
        // where taking the first row would give 60.
        const QJsonArray motion{row("motion", "5", 30, 60), row("motion", "default", 20, 45)};
        QTest::newRow("motion without a variant: default row's time")
            << motion << "motion" << QVariant() << "消耗：待计算" << "预计耗时：45秒";
        QTest::newRow("motion 5") << motion << "motion" << QVariant(QStringLiteral("5")) << "消耗：金币 30" << "预计耗时：60秒";
        // With no default row the time falls back to the first row of the tool, 90 seconds. The
        // cost stays open, since no variant has been chosen.
        QTest::newRow("motion without default: first row")
            << QJsonArray{row("motion", "10", 50, 90), row("motion", "15", 70, 120)} << "motion" << QVariant()
            << "消耗：待计算" << "预计耗时：90秒";
        // The fallback used for motion does not apply to story: even with a default row present,
        // both lines stay open.
        QTest::newRow("another tool without a variant")
            << QJsonArray{row("story", "default", 10, 60)} << "story" << QVariant() << "消耗：待计算" << "预计耗时：待计算";
        QTest::newRow("duplicate variants: the first wins")
            << QJsonArray{row("face", "default", 40, 90), row("face", "default", 99, 99)} << "face"
            << QVariant(QStringLiteral("default")) << "消耗：金币 40" << "预计耗时：90秒";
        // Zero is a valid price but not a valid time, so the two lines treat it differently.
        QTest::newRow("coins 0, seconds 0")
            << QJsonArray{row("poster", "default", 0, 0)} << "poster" << QVariant(QStringLiteral("default")) << "消耗：金币 0"
            << "预计耗时：待计算";
        // Nothing is rounded or parsed: 12.5 is no price and the text "30" is no time.
        QTest::newRow("coins 12.5, seconds \"30\"")
            << QJsonArray{row("poster", "default", 12.5, QStringLiteral("30"))} << "poster" << QVariant(QStringLiteral("default"))
            << "消耗：待计算" << "预计耗时：待计算";
        // Cost and time are judged separately, so an unusable price does not hide a usable time.
        QTest::newRow("coins true")
            << QJsonArray{row("poster", "default", true, 5.0)} << "poster" << QVariant(QStringLiteral("default"))
            << "消耗：待计算" << "预计耗时：5秒";
        // -1 is a whole number for wholeNumber(), so the cost line needs its own check for
        // negative values.
        QTest::newRow("negative coins")
            << QJsonArray{row("poster", "default", -1, 10)} << "poster" << QVariant(QStringLiteral("default"))
            << "消耗：待计算" << "预计耗时：10秒";
        // A row without "variant" reads "": it matches the variant "" but never none.
        QTest::newRow("no variant key, variant none")
            << QJsonArray{row("story", QJsonValue::Undefined, 10, 60)} << "story" << QVariant() << "消耗：待计算" << "预计耗时：待计算";
        QTest::newRow("no variant key, variant empty")
            << QJsonArray{row("story", QJsonValue::Undefined, 10, 60)} << "story" << QVariant(QString()) << "消耗：金币 10"
            << "预计耗时：60秒";
    }
    void lines()
    {
        QFETCH(QJsonArray, rows);
        QFETCH(QString, tool);
        QFETCH(QVariant, variant);
        QFETCH(QString, cost);
        QFETCH(QString, time);
        // Rows of other tools in the reply never count.
        QJsonArray withOthers = rows;
        // Placed first so that rows not filtered by tool would show: motion's fallback to the
        // first row would then give 1 second instead of 90.
        withOthers.prepend(row("other", "default", 1, 1));
        servePricing(withOthers);
        Session session;
        // A QVariant without a value becomes nullopt, while one holding an empty string must
        // become an optional with "". The last two data rows differ in nothing else.
        StudioQuote quote(&session, tool, variant.isNull() ? std::nullopt : std::optional<QString>(variant.toString()));
        QSignalSpy changed(&quote, &StudioQuote::linesChanged);
        quote.appear();
        // Waits until the reply has been filtered to the tool's own rows. Each data row needs at
        // least one price row, or this would pass before the reply arrives.
        QTRY_COMPARE(quote.rates().size(), rows.size());
        QCOMPARE(quote.costLine(), cost);
        QCOMPARE(quote.timeLine(), time);
    }

    void variantChangeLoadsNothing()
    {
        servePricing({row("motion", "5", 30, 60), row("motion", "10", 50, 90)});
        Session session;
        StudioQuote quote(&session, QStringLiteral("motion"), std::nullopt);
        quote.appear();
        QTRY_COMPARE(quote.rates().size(), 2);
        // The new variant is looked up in the rows already held, so the cost is right at once.
        quote.setVariant(QStringLiteral("10"));
        QCOMPARE(quote.costLine(), QStringLiteral("消耗：金币 50"));
        drainEvents();
        QCOMPARE(requestsTo(QStringLiteral("/ai/pricing")), 1);
        // Another tool clears the rows and asks again.
        quote.setTool(QStringLiteral("face"));
        // The old rows go before the new request is answered, so prices of motion are never shown
        // for face.
        QVERIFY(quote.rates().isEmpty());
        // Only the request is awaited, as the scripted reply still holds nothing but motion rows.
        QTRY_COMPARE(requestsTo(QStringLiteral("/ai/pricing")), 2);
    }

    void pricingFailure()
    {
        Replies::fail(QStringLiteral("/ai/pricing"), 500, QStringLiteral("坏了"));
        Session session;
        StudioQuote quote(&session, QStringLiteral("motion"), QStringLiteral("5"));
        quote.appear();
        QTRY_COMPARE(requestsTo(QStringLiteral("/ai/pricing")), 1);
        // The lines read the same before the reply as after a failure. Draining lets the failure
        // be handled first, so the comparison covers its effect.
        drainEvents();
        QCOMPARE(quote.costLine(), QStringLiteral("消耗：待计算"));
        QCOMPARE(quote.timeLine(), QStringLiteral("预计耗时：待计算"));
    }

    void balance_data()
    {
        QTest::addColumn<QJsonValue>("coins");
        QTest::addColumn<QString>("balance");
        QTest::newRow("120") << QJsonValue(120) << "当前余额 120 金币";
        // Balances are read more loosely than prices: 12.5 is cut to 12 here, while a price of
        // 12.5 is refused.
        QTest::newRow("12.5 drops its fraction") << QJsonValue(12.5) << "当前余额 12 金币";
        QTest::newRow("\"12\" is no number") << QJsonValue(QStringLiteral("12")) << "余额暂不可用";
        QTest::newRow("true is no number") << QJsonValue(true) << "余额暂不可用";
        QTest::newRow("absent") << QJsonValue(QJsonValue::Undefined) << "余额暂不可用";
        // 1e19 is above the largest signed 64-bit value, about 9.22e18, so it is refused rather
        // than converted.
        QTest::newRow("beyond 64 bits") << QJsonValue(1e19) << "余额暂不可用";
    }
    void balance()
    {
        QFETCH(QJsonValue, coins);
        QFETCH(QString, balance);
        serveBalance(coins);
        Session session;
        session.setToken(TestService::instance()->signInDemo());
        StudioQuote quote(&session, QStringLiteral("poster"), QStringLiteral("default"));
        quote.appear();
        // appear() sets this text itself, before the event loop can deliver a reply.
        QCOMPARE(quote.balance(), QStringLiteral("正在读取余额"));
        QTRY_COMPARE(quote.balance(), balance);
    }

    void balanceWithoutUserOrOnFailure()
    {
        Session session;
        session.setToken(TestService::instance()->signInDemo());
        // The coins are at the top level with no "user" around them, so they are not taken as a
        // balance.
        Replies::serve(QStringLiteral("/auth/me"), QJsonObject{{QStringLiteral("coins"), 5}});
        {
            // The inner scope destroys this panel before the failure is scripted, so the second
            // result comes from a new panel alone.
            StudioQuote quote(&session, QStringLiteral("poster"), QStringLiteral("default"));
            quote.appear();
            QTRY_COMPARE(quote.balance(), QStringLiteral("余额暂不可用"));
        }
        Replies::fail(QStringLiteral("/auth/me"), 500, QStringLiteral("坏了"));
        StudioQuote quote(&session, QStringLiteral("poster"), QStringLiteral("default"));
        quote.appear();
        QTRY_COMPARE(quote.balance(), QStringLiteral("余额暂不可用"));
    }

    void signedOutAndSigningOut()
    {
        Session session;
        StudioQuote quote(&session, QStringLiteral("poster"), QStringLiteral("default"));
        quote.appear();
        QCOMPARE(quote.balance(), QStringLiteral("当前余额：未登录"));
        drainEvents(50);
        QCOMPARE(requestsTo(QStringLiteral("/auth/me")), 0);

        // A token arriving while the panel is shown starts the balance load without another
        // appear(). The 500 coins are the service's own value for the demo account.
        session.setToken(TestService::instance()->signInDemo());
        QTRY_COMPARE(quote.balance(), QStringLiteral("当前余额 500 金币"));
        session.setToken(QString());
        QCOMPARE(quote.balance(), QStringLiteral("当前余额：未登录"));
        // Signing out changes the text locally and sends nothing, so the count stays at the one
        // request made after signing in.
        QCOMPARE(requestsTo(QStringLiteral("/auth/me")), 1);
    }

    // A balance read for the old token that arrives after a token change
    // writes nothing: the run for the new token owns the line.
    void staleAfterTokenChange()
    {
        Session session;
        session.setToken(TestService::instance()->signInDemo());
        Replies::stall(QStringLiteral("/auth/me"));
        StudioQuote quote(&session, QStringLiteral("poster"), QStringLiteral("default"));
        quote.appear();
        QTRY_COMPARE(requestsTo(QStringLiteral("/auth/me")), 1);
        QCOMPARE(quote.balance(), QStringLiteral("正在读取余额"));
        // Created after the reading text is set, so it counts only what happens from the sign-out
        // on.
        QSignalSpy balanceChanges(&quote, &StudioQuote::balanceChanged);
        session.setToken(QString());
        QCOMPARE(quote.balance(), QStringLiteral("当前余额：未登录"));
        // The stalled reply now fails when its transfer is dropped; nothing is written.
        TestService::instance()->reset();
        drainEvents();
        QCOMPARE(quote.balance(), QStringLiteral("当前余额：未登录"));
        // The one change is the sign-out itself. The count also catches a late write that was
        // replaced before the text was compared.
        QCOMPARE(balanceChanges.count(), 1);
    }

    void disappearCancelsAndReappearReloads()
    {
        servePricing({row("poster", "default", 20, 30)});
        // Only the balance hangs. The cost below still arrives, which shows that the two loaders
        // do not wait for each other.
        Replies::stall(QStringLiteral("/auth/me"));
        Session session;
        session.setToken(TestService::instance()->signInDemo());
        StudioQuote quote(&session, QStringLiteral("poster"), QStringLiteral("default"));
        quote.appear();
        QTRY_COMPARE(quote.costLine(), QStringLiteral("消耗：金币 20"));
        quote.disappear();
        // Drops the stalled transfer and both scripted replies. The balance is scripted again
        // below, but prices now come from the service's own data.
        TestService::instance()->reset();
        serveBalance(77);
        drainEvents();
        // The cancelled load writes nothing, not even a failure, so the text stays as it was when
        // the panel disappeared.
        QCOMPARE(quote.balance(), QStringLiteral("正在读取余额"));
        quote.appear();
        // Appearing again clears the old rows at once and loads anew instead of reusing them.
        QVERIFY(quote.rates().isEmpty());
        QTRY_COMPARE(quote.balance(), QStringLiteral("当前余额 77 金币"));
        QTRY_COMPARE(quote.rates().size(), 1);
    }
};

QTEST_GUILESS_MAIN(TestQuote)
#include "tst_quote.moc"
