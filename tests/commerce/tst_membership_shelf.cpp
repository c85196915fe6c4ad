// The plan shelf from its inputs alone: the empty text, cards of both kinds,
// dots, the membership block, the countdown on an injected clock and the
// benefit filter.
#include "MembershipShelf.h"
#include "Money.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

namespace {
// A text that does not parse, or whose top level is not an object, yields an empty object without
// an error. A typo in a fixture therefore shows up as missing keys in a later check, not here.
QJsonObject object(const char *json)
{
    return QJsonDocument::fromJson(json).object();
}

// Keeps the order of the array, which decides card positions and page numbers in the tests. An
// element that is not an object becomes an empty object rather than being dropped.
QList<QJsonObject> plans(const char *json)
{
    QList<QJsonObject> list;
    for (const QJsonValue &value : QJsonDocument::fromJson(json).array())
        list.append(value.toObject());
    return list;
}

// Reads a value as text. A null or invalid value also becomes an empty string, so a comparison
// with QString() cannot tell a key that was never set from one set to empty text.
QString field(const RowModel *cards, int index, const char *key)
{
    return cards->value(index, key).toString();
}

// One key of every benefit cell, row after row.
QStringList benefitFields(const MembershipShelf &shelf, const char *key)
{
    // The cells sit in a list inside each row, so both levels are flattened. This lets a test
    // compare against one plain list without knowing where the rows break.
    QStringList list;
    for (int row = 0; row < shelf.benefitRows()->count(); ++row) {
        for (const QVariant &cell : shelf.benefitRows()->value(row, "cells").toList())
            list.append(cell.toMap().value(QString::fromLatin1(key)).toString());
    }
    return list;
}

// Draws the pager as text, one mark for each dot, filled where the row is chosen. With plan 5
// chosen out of 3 and 5 the list is "○", "●".
QStringList dots(const MembershipShelf &shelf)
{
    QStringList list;
    for (int row = 0; row < shelf.dots()->count(); ++row)
        list.append(shelf.dots()->value(row, "chosen").toBool() ? "●" : "○");
    return list;
}

// The ids 3 and 5 leave a gap, so 4 can serve as a selection between them that matches no plan.
// Page 0 is plan 3 and page 1 is plan 5. Prices are whole hundredths: 1990 is shown as ¥19.90.
const char *vipPlans = R"([{"id":3,"name":"月度会员","price":1990},{"id":5,"name":"年度会员","price":16800,"desc":"最划算"}])";
}

// Qt Test calls the private slots by name: a slot ending in _data fills the table for the slot of
// the same name, which then runs once per row. Time comes from m_now through the injected clock,
// so a test moves time by assigning to that field.
class TestMembershipShelf : public QObject {
    Q_OBJECT

    QDateTime m_now;

private slots:
    // Runs before every test function and again before every data row, so time moved forward by
    // one test never reaches the next.
    void init()
    {
        // Fixtures rely on this exact second: a countdown_end of 1800000090 lies 90 seconds ahead,
        // and 1'800'000'000 is the present moment.
        m_now = QDateTime::fromSecsSinceEpoch(1800000000, Qt::UTC);
        // The lambda captures this and reads m_now at each call, so a later change to the field is
        // seen without setting the clock again.
        MembershipShelf::setClock([this] { return m_now; });
    }

    void cleanup()
    {
        // The clock is set through a static call and holds a pointer to this object, so it is
        // taken out again after each row.
        MembershipShelf::setClock(nullptr);
    }

    void emptyOffersShowOnlyTheEmptyText_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("vip") << "vip";
        QTest::newRow("coin") << "coin";
    }

    void emptyOffersShowOnlyTheEmptyText()
    {
        QFETCH(QString, kind);
        MembershipShelf shelf;
        // The config asks for the member count, a countdown with 90 seconds left and a benefit.
        // What stays hidden is therefore hidden because the list of plans is empty, not because
        // the config is silent.
        const QJsonObject config = object(R"({"show_member_count":true,"member_count":9,"countdown_end":1800000090,
                                               "benefits":[{"title":"全站畅看"}]})");
        shelf.setInputs({}, config, kind, 0);
        QVERIFY(shelf.empty());
        QCOMPARE(shelf.cards()->count(), 0);
        QCOMPARE(shelf.dots()->count(), 0);
        QVERIFY(!shelf.showsMembershipBlock());
        QVERIFY(!shelf.showsMemberCount());
        QVERIFY(!shelf.showsCountdown());
        QVERIFY(!shelf.showsBenefits());
    }

    // Coin titles are built from total, with a missing total counted as 0, while vip titles come
    // from name. A price given as text is not converted and shows as ¥0.00, and a negative one
    // keeps its sign after the currency mark: -500 gives ¥-5.00.
    void cardsOfBothKinds_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("plan");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("price");
        QTest::addColumn<QString>("badge");
        QTest::newRow("coin pack") << "coin" << R"({"id":3,"total":600,"price":600})" << "600 金币" << "¥6.00" << "";
        // Coin cards never take a badge, even from a matching card entry.
        QTest::newRow("coin without total") << "coin" << R"({"id":3,"price":1990})" << "0 金币" << "¥19.90" << "";
        QTest::newRow("membership") << "vip" << R"({"id":3,"name":"月度会员","price":1990})" << "月度会员" << "¥19.90" << "新人首选";
        QTest::newRow("missing price") << "vip" << R"({"id":3,"name":"月度会员"})" << "月度会员" << "¥0.00" << "新人首选";
        QTest::newRow("price as text") << "vip" << R"({"id":3,"name":"x","price":"1990"})" << "x" << "¥0.00" << "新人首选";
        QTest::newRow("negative price") << "vip" << R"({"id":3,"name":"x","price":-500})" << "x" << "¥-5.00" << "新人首选";
    }

    void cardsOfBothKinds()
    {
        QFETCH(QString, kind);
        QFETCH(QString, plan);
        QFETCH(QString, title);
        QFETCH(QString, price);
        QFETCH(QString, badge);
        MembershipShelf shelf;
        const QJsonObject config = object(R"({"cards":[{"plan_id":3,"badge":"新人首选","poster":""}],
                                               "show_member_count":true,"member_count":12})");
        // Every plan in the table has id 3, so the card is the chosen one and also matches the
        // plan_id of the badge entry. Only the kind then decides about the badge and the member
        // count.
        shelf.setInputs({QJsonDocument::fromJson(plan.toUtf8()).object()}, config, kind, 3);
        const RowModel *cards = shelf.cards();
        QCOMPARE(cards->count(), 1);
        QCOMPARE(field(cards, 0, "title"), title);
        QCOMPARE(field(cards, 0, "price"), price);
        QCOMPARE(field(cards, 0, "badge"), badge);
        // An empty poster gives no picture.
        QCOMPARE(field(cards, 0, "poster"), QString());
        // The picture name contains the kind. Only the end of the path is compared, so the place
        // where the pictures are kept can change.
        QVERIFY(field(cards, 0, "art").endsWith(QStringLiteral("profile_") + kind + QStringLiteral("_art.svg")));
        QCOMPARE(shelf.showsMemberCount(), kind == "vip");
    }

    void hugePriceStillFormats()
    {
        // 2^63 does not fit a whole number: it is clamped, never wrapped.
        const QJsonObject plan = QJsonDocument::fromJson(R"({"id":1,"name":"x","price":9223372036854775808})").object();
        MembershipShelf shelf;
        shelf.setInputs({plan}, {}, "vip", 1);
        // The largest 64-bit value is 9223372036854775807, and a wrapped price would turn negative
        // and fail on the sign. Only the leading digits are compared, which leaves the lowest ones
        // free.
        QVERIFY(field(shelf.cards(), 0, "price").startsWith(QStringLiteral("¥92233720368547")));
        QCOMPARE(formatMoney(1990), QStringLiteral("¥19.90"));
    }

    void selectionOutsideTheOffers()
    {
        MembershipShelf shelf;
        // Plan 4 is not on offer, so there is no current index and no filled dot, and the
        // membership block stays hidden although the config turns on the count and has a benefit.
        shelf.setInputs(plans(vipPlans), object(R"({"show_member_count":true,"benefits":[{"title":"a"}]})"), "vip", 4);
        QCOMPARE(shelf.currentIndex(), -1);
        QCOMPARE(dots(shelf), (QStringList{"○", "○"}));
        QVERIFY(!shelf.showsMembershipBlock());
        QVERIFY(!shelf.showsMemberCount());
        QVERIFY(!shelf.showsBenefits());
        QVERIFY(!shelf.showsCountdown());

        // A new choice alone keeps the cards, so the pager keeps its place.
        QSignalSpy cardResets(shelf.cards(), &QAbstractItemModel::modelReset);
        shelf.setInputs(plans(vipPlans), object(R"({"show_member_count":true,"benefits":[{"title":"a"}]})"), "vip", 5);
        QCOMPARE(cardResets.count(), 0);
        QCOMPARE(dots(shelf), (QStringList{"○", "●"}));
        QVERIFY(shelf.showsBenefits());
        // The plans and the selection stay the same and only the config loses its benefits, yet
        // the cards are reset once. The dots must still mark plan 5 afterwards. With no
        // member_count in the config the text counts 0.
        shelf.setInputs(plans(vipPlans), object(R"({"show_member_count":true})"), "vip", 5);
        QCOMPARE(cardResets.count(), 1);
        QCOMPARE(dots(shelf), (QStringList{"○", "●"}));
        QCOMPARE(shelf.memberCountText(), QStringLiteral("当前有效会员 0 人"));
    }

    void memberCountNeedsItsFlag_data()
    {
        QTest::addColumn<QString>("config");
        QTest::addColumn<bool>("shown");
        QTest::newRow("missing") << R"({"member_count":5})" << false;
        QTest::newRow("false") << R"({"show_member_count":false,"member_count":5})" << false;
        QTest::newRow("true") << R"({"show_member_count":true,"member_count":5})" << true;
    }

    void memberCountNeedsItsFlag()
    {
        QFETCH(QString, config);
        QFETCH(bool, shown);
        MembershipShelf shelf;
        shelf.setInputs(plans(vipPlans), QJsonDocument::fromJson(config.toUtf8()).object(), "vip", 3);
        QCOMPARE(shelf.showsMemberCount(), shown);
        // The text is ready even in the rows where the flag hides it: the flag governs visibility,
        // not the wording.
        QCOMPARE(shelf.memberCountText(), QStringLiteral("当前有效会员 5 人"));
    }

    void pagingWritesTheSelection()
    {
        MembershipShelf shelf;
        shelf.setInputs(plans(vipPlans), {}, "vip", 3);
        QSignalSpy paged(&shelf, &MembershipShelf::selectionPaged);
        // The signal carries the plan id, not the page number: page 1 reports 5. The shelf does
        // not move its own selection, which is why page 0 still counts as the chosen one below.
        // The receiver has to pass the new id back through setInputs.
        shelf.pageTo(1);
        QCOMPARE(paged.size(), 1);
        QCOMPARE(paged.first().first().toLongLong(), 5);
        // The page already chosen and a page outside the list write nothing.
        shelf.pageTo(0);
        shelf.pageTo(7);
        QCOMPARE(paged.size(), 1);
    }

    void countdownVanishesOnTheFirstTickAfterItsEnd()
    {
        // With 90 seconds left the text is 1:30, and after 89 of them 0:01. The ticks are made by
        // hand here, so each step sees an exact time.
        const qint64 end = m_now.toSecsSinceEpoch() + 90;
        MembershipShelf shelf;
        QJsonObject config{{"countdown_end", end}, {"countdown_label", "限时特惠"}};
        shelf.setInputs(plans(vipPlans), config, "vip", 3);
        QVERIFY(shelf.showsCountdown());
        QCOMPARE(shelf.countdownLabel(), QStringLiteral("限时特惠"));
        QCOMPARE(shelf.countdownText(), QStringLiteral("1:30"));

        m_now = m_now.addSecs(89);
        shelf.tick();
        QCOMPARE(shelf.countdownText(), QStringLiteral("0:01"));
        // The end passes between two redraws: the row stays until the next.
        m_now = m_now.addSecs(1);
        // The answer comes from the last tick and not from the clock, so moving m_now alone
        // changes nothing.
        QVERIFY(shelf.showsCountdown());
        shelf.tick();
        QVERIFY(!shelf.showsCountdown());
        m_now = m_now.addSecs(1);
        // A tick past the end, where the time left would be negative, must not bring the row back.
        shelf.tick();
        QVERIFY(!shelf.showsCountdown());
    }

    void countdownRunsOnItsTimerWhileShown()
    {
        // A short interval keeps the wait below brief. The setting is static, not tied to one
        // shelf.
        MembershipShelf::setTickInterval(5);
        const qint64 end = m_now.toSecsSinceEpoch() + 2;
        MembershipShelf shelf;
        shelf.setInputs(plans(vipPlans), QJsonObject{{"countdown_end", end}}, "vip", 3);
        shelf.setActive(true);
        QVERIFY(shelf.showsCountdown());
        m_now = m_now.addSecs(3);
        // Nothing calls tick here. The macro keeps running the event loop until the timer of the
        // active shelf has fired and seen that the clock is one second past the end.
        QTRY_VERIFY(!shelf.showsCountdown());
        MembershipShelf::setTickInterval(1000);
    }

    void countdownHiddenWhenOverOrMissing_data()
    {
        QTest::addColumn<QJsonValue>("end");
        QTest::newRow("missing") << QJsonValue();
        QTest::newRow("zero") << QJsonValue(0);
        QTest::newRow("past") << QJsonValue(1'799'999'000);
        // An end equal to the present leaves 0 seconds, which already counts as over.
        QTest::newRow("now") << QJsonValue(1'800'000'000);
        // As a number this moment would lie in the future, so the row is hidden only because the
        // value is text.
        QTest::newRow("text") << QJsonValue("1900000000");
    }

    void countdownHiddenWhenOverOrMissing()
    {
        QFETCH(QJsonValue, end);
        QJsonObject config;
        // A null value stands for the missing row, so the key is left out altogether instead of
        // being written as null.
        if (!end.isUndefined() && !end.isNull())
            config.insert("countdown_end", end);
        MembershipShelf shelf;
        shelf.setInputs(plans(vipPlans), config, "vip", 3);
        QVERIFY(!shelf.showsCountdown());
    }

    // Hours appear only from 3600 seconds on, and minutes are padded only behind them. Days have
    // no field of their own: 3 days and 5 hours make 77 hours, and the remaining 61 seconds give
    // 01:01.
    void timerText_data()
    {
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("seconds") << qint64(9) << "0:09";
        QTest::newRow("minutes") << qint64(3599) << "59:59";
        QTest::newRow("an hour") << qint64(3600) << "1:00:00";
        QTest::newRow("days") << qint64(3 * 86400 + 5 * 3600 + 61) << "77:01:01";
    }

    void timerText()
    {
        QFETCH(qint64, seconds);
        QFETCH(QString, text);
        QCOMPARE(MembershipShelf::timerText(seconds), text);
    }

    void benefitFilter_data()
    {
        QTest::addColumn<qint64>("selection");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("plan 3") << qint64(3) << QStringList{"all", "empty", "3 or 5", "malformed", "text ids", ""};
        QTest::newRow("plan 5") << qint64(5) << QStringList{"all", "empty", "3 or 5", "malformed", "text ids", "", "5 only", "5 or huge"};
    }

    // A benefit without plan_ids, or with an empty list, applies to every plan. So does a list
    // holding a fraction or a text, such as [3.5] or ["7"], because it is not taken as a list of
    // ids. A list of whole numbers shows its benefit only for the plans it names. The entry {}
    // passes too and gives the empty title.
    void benefitFilter()
    {
        QFETCH(qint64, selection);
        QFETCH(QStringList, shown);
        const QJsonObject config = object(R"({"title":"会员权益","benefits":[
            {"title":"all","icon":"crown"},
            {"title":"empty","plan_ids":[],"icon":"diamond"},
            {"title":"3 or 5","plan_ids":[3,5]},
            {"title":"malformed","plan_ids":[3.5]},
            {"title":"text ids","plan_ids":["7"]},
            {},
            {"title":"5 only","plan_ids":[5]},
            {"title":"7 only","plan_ids":[7]},
            {"title":"5 or huge","plan_ids":[-1e300,5]}]})");
        QStringList filtered;
        for (const QJsonObject &benefit : MembershipShelf::benefitsForSelection(config, selection))
            filtered.append(benefit.value("title").toString());
        QCOMPARE(filtered, shown);

        MembershipShelf shelf;
        // The same config goes through the shelf as well, so the cells must match the static
        // filter in content and order.
        shelf.setInputs(plans(vipPlans), config, "vip", selection);
        QVERIFY(shelf.showsBenefits());
        QCOMPARE(benefitFields(shelf, "title"), shown);
        // Four cells to a row, rounded up: 6 benefits give (6 + 3) / 4 = 2 rows, and 8 give 11 / 4
        // = 2.
        QCOMPARE(shelf.benefitRows()->count(), (shown.size() + 3) / 4);
        QCOMPARE(shelf.benefitsTitle(), QStringLiteral("会员权益"));
        // The icon table; anything else is a star.
        QCOMPARE(benefitFields(shelf, "symbol").at(0), QStringLiteral("crown"));
        QCOMPARE(benefitFields(shelf, "symbol").at(1), QStringLiteral("star"));
    }

    // Whole numbers beyond 64 bits name no plan, not even one at either end
    // of the range; beside a real id they leave the list a list of ids.
    void benefitIdsBeyond64Bits_data()
    {
        QTest::addColumn<qint64>("selection");
        QTest::addColumn<QStringList>("shown");
        // The two ends of the range are the ids that a clamping conversion would produce from
        // -1e300, 1e300 or 2^63. Selecting them proves that such numbers are dropped, not clamped.
        QTest::newRow("smallest plan") << std::numeric_limits<qint64>::min() << QStringList{"fraction"};
        QTest::newRow("largest plan") << std::numeric_limits<qint64>::max() << QStringList{"fraction"};
        QTest::newRow("plan 5") << qint64(5) << QStringList{"fraction", "5 or huge"};
    }
    void benefitIdsBeyond64Bits()
    {
        QFETCH(qint64, selection);
        QFETCH(QStringList, shown);
        // A list with nothing but oversized numbers matches no plan, and it is not treated like an
        // empty list, which would match all. In the fraction entry 0.5 spoils the list, so that
        // benefit is shown for every selection.
        const QJsonObject config = object(R"({"benefits":[
            {"title":"huge","plan_ids":[1e300]},
            {"title":"-huge","plan_ids":[-1e300]},
            {"title":"2^63","plan_ids":[9223372036854775808]},
            {"title":"fraction","plan_ids":[1e300,0.5]},
            {"title":"5 or huge","plan_ids":[-1e300,5]}]})");
        QStringList filtered;
        for (const QJsonObject &benefit : MembershipShelf::benefitsForSelection(config, selection))
            filtered.append(benefit.value("title").toString());
        QCOMPARE(filtered, shown);
    }

    void coinShelfHasNoMembershipBlock()
    {
        MembershipShelf shelf;
        const QJsonObject config = object(R"({"show_member_count":true,"countdown_end":1800000090,
                                               "benefits":[{"title":"a"}],"cards":[{"plan_id":3,"badge":"b","poster":"/p.jpg"}]})");
        // The selection is valid and the card entry matches plan 3, with a poster that is not
        // empty. The kind alone keeps the block, the badge and the poster away.
        shelf.setInputs(plans(R"([{"id":3,"total":600,"price":600}])"), config, "coin", 3);
        QVERIFY(!shelf.showsMembershipBlock());
        QVERIFY(!shelf.showsMemberCount());
        QVERIFY(!shelf.showsCountdown());
        QVERIFY(!shelf.showsBenefits());
        QCOMPARE(field(shelf.cards(), 0, "badge"), QString());
        QCOMPARE(field(shelf.cards(), 0, "poster"), QString());
    }

    void symbols_data()
    {
        QTest::addColumn<QString>("icon");
        QTest::addColumn<QString>("symbol");
        QTest::newRow("coin") << "coin" << "dollarsign.circle";
        QTest::newRow("ad") << "ad" << "eye.slash";
        QTest::newRow("ai") << "ai" << "sparkles";
        QTest::newRow("unknown") << "diamond" << "star";
        QTest::newRow("missing") << "" << "star";
        // The lookup is case-sensitive: crown has a symbol of its own, but Crown falls back to the
        // star.
        QTest::newRow("case") << "Crown" << "star";
    }

    void symbols()
    {
        QFETCH(QString, icon);
        QFETCH(QString, symbol);
        QCOMPARE(MembershipShelf::symbolFor(icon), symbol);
    }
};

// The macro supplies main and the application object that the timer test needs for its event loop.
// The moc output is included below because the Q_OBJECT class is declared in a source file and not
// in a header.
QTEST_MAIN(TestMembershipShelf)
#include "tst_membership_shelf.moc"
