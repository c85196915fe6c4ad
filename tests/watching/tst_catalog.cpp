// The film list screen against the in-process local service: the requests it
// makes per source and chip, paging, staleness, errors, reappearance, the
// theater's channels and featured film, and search.
#include "API.h"
#include "Catalog.h"
#include "HotWordLines.h"
#include "Navigation.h"
#include "Platform.h"
#include "SessionKey.h"
#include "TestService.h"

#include <QFontMetricsF>
#include <QJsonArray>
#include <QJsonDocument>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/QQmlExtensionPlugin>
#include <QSignalSpy>
#include <QUrlQuery>
#include <QtTest>

#include <memory>

// The QML modules are linked in statically. These references keep them in the program, so that the
// engine in pageCreatesOnlyVisibleCards can find the page's types.
Q_IMPORT_QML_PLUGIN(Pomelaro_CorePlugin)
Q_IMPORT_QML_PLUGIN(Pomelaro_ResourcesPlugin)
Q_IMPORT_QML_PLUGIN(Pomelaro_WatchingPlugin)

using Fault = LocalService::Fault;
using FaultKind = LocalService::FaultKind;
using Pairs = QMap<QString, QString>;

namespace {
// Milliseconds. A wait returns as soon as its condition holds, so the full time is spent just when
// a test is about to fail.
constexpr int settle = 20000; // a hang guard, not a speed check

LocalService &service()
{
    return TestService::instance()->service();
}

// The query pairs of every request to the API path, oldest first.
QList<Pairs> requestsTo(const QString &path)
{
    QList<Pairs> list;
    for (const LocalService::RecordedRequest &request : service().requests()) {
        // Tests name paths without the /api prefix that the recorded ones carry. The match is
        // exact, so a longer path below the same one is not counted.
        if (request.path != QStringLiteral("/api") + path)
            continue;
        // A map, so the order of the parameters in the query does not matter to a comparison,
        // while a missing or an extra one makes it fail. A repeated name keeps its last value.
        Pairs pairs;
        for (const auto &[name, value] : QUrlQuery(QString::fromUtf8(request.rawQuery)).queryItems(QUrl::FullyDecoded))
            pairs.insert(name, value);
        list.append(pairs);
    }
    return list;
}

// With no request yet, the result is a marker pair instead of a failed last() on an empty list, so
// a comparison fails with a readable difference.
Pairs lastRequestTo(const QString &path)
{
    const QList<Pairs> list = requestsTo(path);
    return list.isEmpty() ? Pairs{{"<none>", ""}} : list.last();
}

// Answers the path with this body and status 200 in place of the service's own data. A second call
// for the path replaces the first, which the tests use to change a reply while a screen is up.
void replyWith(const QString &path, const QJsonObject &body)
{
    Fault fault;
    fault.kind = FaultKind::RawBody;
    fault.status = 200;
    fault.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
    service().setFault(path, fault);
}

// The detail is the server's own message, which errors() expects on screen unchanged; without one
// it expects a fixed text.
void failWith(const QString &path, int status, std::optional<QString> detail = std::nullopt)
{
    Fault fault;
    fault.kind = FaultKind::Status;
    fault.status = status;
    fault.detail = std::move(detail);
    service().setFault(path, fault);
}

void stall(const QString &path)
{
    Fault fault;
    fault.kind = FaultKind::Stall;
    service().setFault(path, fault);
}

// There is no "ep" or "position" here, so a card made from it opens at episode 1, position 0.
// Tests that need saved progress insert both keys themselves.
QJsonObject filmJson(int id, int episodes = 12)
{
    return {{"id", id}, {"title", QStringLiteral("片%1").arg(id)}, {"cover", ""}, {"ep_count", episodes}};
}

// Ids run upward from firstId: films(3) holds 1, 2 and 3. They stay distinct within one reply.
QJsonArray films(int count, int firstId = 1)
{
    QJsonArray list;
    for (int i = 0; i < count; ++i)
        list.append(filmJson(firstId + i));
    return list;
}

// Keeps the order of the list, so comparing the result checks the order of the films as well as
// which ones are there.
QList<qint64> ids(const Catalog &catalog)
{
    QList<qint64> list;
    for (const Film &film : catalog.films()->films())
        list.append(film.id);
    return list;
}

QStringList channelIds(const QList<TheaterChannel> &channels)
{
    QStringList list;
    for (const TheaterChannel &channel : channels)
        list.append(channel.id);
    return list;
}

// The same as channelIds, for the lists of maps the screen gives out as QVariant values.
QStringList idsOf(const QVariantList &channels)
{
    QStringList list;
    for (const QVariant &channel : channels)
        list.append(channel.toMap().value("id").toString());
    return list;
}

// A screen on a tab's stack, shown.
struct Shown {
    // Declared before the catalog, which is given its address: members are destroyed in reverse
    // order, so the stack outlives the screen that points to it.
    Navigation nav;
    std::unique_ptr<Catalog> catalog;

    // The stack is set before the screen appears, because appearing starts the first load at once.
    // Pass false for appear to look at a screen that has not begun any work.
    Shown(const QString &title, const QString &source, bool appear = true)
        : catalog(std::make_unique<Catalog>(nullptr, title, source))
    {
        catalog->setNavigation(&nav);
        if (appear)
            catalog->appear();
    }
    // Lets a test write shown->films() for the screen and shown.nav for the stack it pushes on.
    Catalog *operator->() { return catalog.get(); }
    Catalog &operator*() { return *catalog; }
};
}

// A typical test prepares the replies, shows a screen, waits until it is no longer busy and then
// compares its state with the requests the service recorded. In these tests rows() grows by one
// with each page that arrives, even an empty one, so waiting for rows() == 1 tells a first page
// that came from one that failed.
class TestCatalog : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Qt Test runs no test function after a failure here, so the others can use the service
        // without checking for it.
        QVERIFY(TestService::instance());
    }

    void init()
    {
        // Runs before each data row too. The service, the saved session key and the scene phase
        // are shared by the whole process, so a signed-in test, or one that stopped while in the
        // background, would otherwise change the next. The tests also count requests from zero.
        TestService::instance()->reset();
        service().resetWatching();
        SessionKey::save(QString());
        ScenePhase::shared().setPhase(ScenePhase::Active);
    }

    void queryPerSourceAndChip_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("chip"); // chosen after the first page; empty for none
        QTest::addColumn<QString>("path");
        QTest::addColumn<Pairs>("query");

        // The whole map is compared, so this also states what must not be sent: no category, no
        // channel and no search word.
        const Pairs hot{{"size", "24"}, {"page", "1"}, {"sort", "hot"}};
        QTest::newRow("library") << "library" << "" << "/catalog" << hot;
        QTest::newRow("library 热门 sends no category") << "library" << "热门" << "/catalog" << hot;
        Pairs ancient = hot;
        ancient.insert("category", "古装");
        QTest::newRow("library category") << "library" << "古装" << "/catalog" << ancient;
        // The theater sends a channel where the others send a sort. With nothing chosen the
        // request still names "discover", although filter() itself stays empty, as
        // theaterChannelList expects.
        QTest::newRow("theater without a choice")
            << "theater" << "" << "/theater" << Pairs{{"size", "24"}, {"page", "1"}, {"channel", "discover"}};
        QTest::newRow("theater channel")
            << "theater" << "rank" << "/theater" << Pairs{{"size", "24"}, {"page", "1"}, {"channel", "rank"}};
        QTest::newRow("history path") << "/history" << "" << "/history" << hot;
        QTest::newRow("purchases path") << "/purchases" << "" << "/purchases" << hot;
    }

    void queryPerSourceAndChip()
    {
        QFETCH(QString, source);
        QFETCH(QString, chip);
        QFETCH(QString, path);
        QFETCH(Pairs, query);

        Shown shown("t", source);
        QTRY_VERIFY_WITH_TIMEOUT(!shown->busy() && !requestsTo(path).isEmpty(), settle);
        if (!chip.isEmpty()) {
            // Counted before the choice, because the first page's request is already in the log.
            // Without waiting for one more, lastRequestTo could return that older request and the
            // row would check the wrong one.
            const int before = int(requestsTo(path).size());
            shown->selectFilter(chip);
            QTRY_VERIFY_WITH_TIMEOUT(!shown->busy() && requestsTo(path).size() == before + 1, settle);
        }
        QCOMPARE(lastRequestTo(path), query);
    }

    void searchSubmitsTrimmedWord()
    {
        Shown shown("搜索", "search");
        QTRY_VERIFY_WITH_TIMEOUT(!shown->words().isEmpty(), settle);
        // Appearing asks for the hot words alone; a search has to wait for a word. The words have
        // arrived by now, so the screen's first work is known to be done.
        QVERIFY(requestsTo("/search").isEmpty());
        QCOMPARE(lastRequestTo("/hotwords"), (Pairs{{"limit", "12"}}));
        QVERIFY(shown->showsHotWords());
        QVERIFY(!shown->showsFoundLine());
        QVERIFY(!shown->showsEmptyLine());

        // Spaces, a tab and a line break surround the word. The query and the "kw" parameter must
        // both hold just the two characters.
        shown->setInput(" \t重生\n ");
        shown->submitSearch();
        QCOMPARE(shown->query(), QStringLiteral("重生"));
        QTRY_VERIFY_WITH_TIMEOUT(!shown->busy() && shown->rows() == 1, settle);
        const Pairs expected{{"size", "24"}, {"page", "1"}, {"sort", "hot"}, {"kw", "重生"}};
        QCOMPARE(lastRequestTo("/search"), expected);
        QVERIFY(shown->films()->count() > 0);
        QVERIFY(!shown->showsHotWords());

        // The same text again is a new search from page 1.
        shown->submitSearch();
        // The query text is the same for both searches, so this count is what sets the second one
        // apart.
        QCOMPARE(shown->searchAttempt(), 2);
        QTRY_VERIFY_WITH_TIMEOUT(requestsTo("/search").size() == 2 && !shown->busy(), settle);
        QCOMPARE(lastRequestTo("/search"), expected);

        // A hot word fills the field and searches at once.
        const QString word = shown->words().last();
        shown->selectHotWord(word);
        QCOMPARE(shown->input(), word);
        QCOMPARE(shown->query(), word);
        QTRY_VERIFY_WITH_TIMEOUT(requestsTo("/search").size() == 3 && !shown->busy(), settle);
        QCOMPARE(lastRequestTo("/search").value("kw"), word);

        // Clearing fetches the hot words again; the results stay, the found line goes.
        const qsizetype hotwordRequests = requestsTo("/hotwords").size();
        const int held = shown->films()->count();
        // Two spaces trim to an empty query, which takes the other branch: one more request for
        // hot words and none for a search.
        shown->setInput("  ");
        shown->submitSearch();
        QTRY_COMPARE_WITH_TIMEOUT(requestsTo("/hotwords").size(), hotwordRequests + 1, settle);
        QCOMPARE(shown->films()->count(), held);
        QVERIFY(!shown->showsFoundLine());
        QVERIFY(shown->showsHotWords());
        // The three are the first search, its repeat and the hot word. Checked after the hot word
        // request was seen, so submitting the empty field has already had its effect.
        QCOMPARE(requestsTo("/search").size(), 3);
    }

    void foundLineTellsTotal()
    {
        // Two films with a total of 30, so a line built from the number of films held would say 2
        // and fail.
        replyWith("/search", {{"items", films(2)}, {"total", 30}});
        Shown shown("搜索", "search");
        shown->setInput("x");
        shown->submitSearch();
        QTRY_VERIFY_WITH_TIMEOUT(!shown->busy() && shown->films()->count() == 2, settle);
        QVERIFY(shown->showsFoundLine());
        QCOMPARE(shown->foundLine(), QStringLiteral("找到 30 部短剧"));
    }

    void hotWordReplies_data()
    {
        QTest::addColumn<bool>("fails");
        QTest::addColumn<QJsonObject>("reply");
        QTest::addColumn<QStringList>("words");

        QTest::newRow("strings") << false << QJsonObject{{"items", QJsonArray{"甜宠", "逆袭"}}}
                                 << QStringList{"甜宠", "逆袭"};
        // One wrong entry spoils the whole list: the good word beside the 3 is not kept. A reply
        // of the wrong shape therefore clears the words, whereas a failed request leaves the old
        // ones.
        QTest::newRow("not all strings empties") << false << QJsonObject{{"items", QJsonArray{"甜宠", 3}}}
                                                 << QStringList{};
        QTest::newRow("not a list empties") << false << QJsonObject{{"items", "甜宠"}} << QStringList{};
        QTest::newRow("failure keeps") << true << QJsonObject{} << QStringList{"旧词"};
    }

    void hotWordReplies()
    {
        QFETCH(bool, fails);
        QFETCH(QJsonObject, reply);
        QFETCH(QStringList, words);

        // The screen starts with a word of its own, so that keeping the old list and emptying it
        // give different results.
        replyWith("/hotwords", {{"items", QJsonArray{"旧词"}}});
        Shown shown("搜索", "search");
        QTRY_COMPARE_WITH_TIMEOUT(shown->words(), QStringList{"旧词"}, settle);
        if (fails)
            failWith("/hotwords", 500, QStringLiteral("坏了"));
        else
            replyWith("/hotwords", reply);
        shown->submitSearch(); // an empty query asks for the words again
        // The failing row expects the words that are already there and would pass without a second
        // request. This wait makes sure one was sent.
        QTRY_COMPARE_WITH_TIMEOUT(requestsTo("/hotwords").size(), 2, settle);
        QTRY_COMPARE_WITH_TIMEOUT(shown->words(), words, settle);
        // Hot words are an extra: their failure must not put an error line on the screen.
        QVERIFY(shown->error().isEmpty());
    }

    // The hot words break into lines as a flow of them would: in order, each
    // line as many words as fit the width, a word too wide alone on its line,
    // no lines before there is a width; a new width breaks them again.
    void hotWordLines()
    {
        HotWordLines lines;
        QFont font;
        font.setPixelSize(15);
        const QFontMetricsF metrics(font);
        const QStringList words{"重生", "甜宠", "战神", "逆袭吧小师妹", "我的锦绣年华", "一个宽到一行也放不下的热词标题"};
        lines.setWords(words);
        lines.setFont(font);
        lines.setSpacing(10);
        // Words, font and spacing are set, but the width is not, so there is nothing to break
        // against yet.
        QCOMPARE(lines.count(), 0);
        // Room for three two-character words, the two gaps between them and 3 pixels to spare. If
        // such a word is 30 pixels wide, this is 90 + 20 + 3 = 113, too little for a fourth word
        // after another gap.
        const qreal width = 3 * std::ceil(metrics.horizontalAdvance("重生")) + 2 * 10 + 3;
        lines.setWidth(width);
        QStringList joined;
        for (int row = 0; row < lines.count(); ++row) {
            const QStringList line = lines.line(row);
            joined << line;
            // Starts one gap below zero because the loop adds a gap before each word, the first
            // included. For three words of 30 pixels: -10 + 40 + 40 + 40 = 110, which fits in 113.
            qreal used = -10;
            for (const QString &word : line)
                used += 10 + metrics.horizontalAdvance(word);
            // A line of one word may be wider than the limit, since a word is not split; longer
            // lines may not.
            QVERIFY2(line.size() == 1 || used <= width, qPrintable(line.join(' ')));
        }
        // The lines put end to end give back the input, so no word was lost, repeated or moved.
        QCOMPARE(joined, words);
        QCOMPARE(lines.line(0), (QStringList{"重生", "甜宠", "战神"}));
        QCOMPARE(lines.line(lines.count() - 1), QStringList{words.last()});
        // The spy is made after the first layout, so it sees the change of width below and nothing
        // earlier. A view must be told of the new lines by a single reset.
        QSignalSpy resets(&lines, &QAbstractItemModel::modelReset);
        lines.setWidth(10000);
        QCOMPARE(resets.count(), 1);
        QCOMPARE(lines.count(), 1);
        QCOMPARE(lines.index(0).data(HotWordLines::WordsRole).toStringList(), words);
    }

    void pagingToTheEnd()
    {
        // The library holds 64 films: 24 + 24 + 16.
        Shown shown("片库", "library");
        QTRY_VERIFY_WITH_TIMEOUT(!shown->busy() && shown->rows() == 1, settle);
        QCOMPARE(shown->films()->count(), 24);
        QCOMPARE(shown->total(), 64);
        QVERIFY(shown->showsLoadMore());

        shown->loadMore();
        // Checked without waiting: loadMore() has to mark the screen busy before it returns, or
        // the second call below would not be refused.
        QVERIFY(shown->busy());
        QVERIFY(!shown->showsLoadMore());
        shown->loadMore(); // refused while the page loads
        QTRY_VERIFY_WITH_TIMEOUT(!shown->busy(), settle);
        // The first page and page 2. Had the second call gone through, there would be a third
        // request here and the count of films would be off.
        QCOMPARE(requestsTo("/catalog").size(), 2);
        QCOMPARE(lastRequestTo("/catalog").value("page"), QStringLiteral("2"));
        QCOMPARE(shown->films()->count(), 48);

        shown->loadMore();
        QTRY_VERIFY_WITH_TIMEOUT(!shown->busy(), settle);
        QCOMPARE(lastRequestTo("/catalog").value("page"), QStringLiteral("3"));
        QCOMPARE(shown->films()->count(), 64);
        QCOMPARE(shown->rows(), 3);
        QVERIFY(!shown->hasMore());
        QVERIFY(!shown->showsLoadMore());
        // A count of 64 could hide a page loaded twice in place of another, so the ids are checked
        // for repeats too.
        const QList<qint64> all = ids(*shown);
        const QSet<qint64> distinct(all.cbegin(), all.cend());
        QCOMPARE(distinct.size(), 64);
    }

    void replyShapes_data()
    {
        QTest::addColumn<QJsonObject>("reply");
        QTest::addColumn<int>("count");
        QTest::addColumn<qint64>("total");
        QTest::addColumn<bool>("emptyLine");

        QTest::newRow("more to come") << QJsonObject{{"items", films(24)}, {"total", 30}} << 24 << qint64(30) << false;
        // A total that is missing or is not a whole number in the 64-bit range counts as unknown.
        // The number of films received takes its place, here 3, and since 3 < 3 is false the list
        // ends instead of offering another page.
        QTest::newRow("no total ends") << QJsonObject{{"items", films(3)}} << 3 << qint64(3) << false;
        QTest::newRow("total as text ends") << QJsonObject{{"items", films(3)}, {"total", "30"}} << 3 << qint64(3)
                                            << false;
        QTest::newRow("fractional total ends") << QJsonObject{{"items", films(3)}, {"total", 30.5}} << 3 << qint64(3)
                                               << false;
        QTest::newRow("total beyond 64 bits ends") << QJsonObject{{"items", films(3)}, {"total", 1e300}} << 3
                                                   << qint64(3) << false;
        QTest::newRow("negative total beyond 64 bits ends")
            << QJsonObject{{"items", films(3)}, {"total", -1e300}} << 3 << qint64(3) << false;
        // The largest value must come through exactly. A double cannot hold 9223372036854775807
        // and rounds it up to one more, which is out of range, so reading the total as a double
        // alone would fail this row.
        QTest::newRow("largest 64-bit total")
            << QJsonObject{{"items", films(3)}, {"total", std::numeric_limits<qint64>::max()}} << 3
            << std::numeric_limits<qint64>::max() << false;
        // An empty page overrides the announced 30 and sets the total to 0. Otherwise the screen
        // would keep offering more films that do not come.
        QTest::newRow("empty page") << QJsonObject{{"items", QJsonArray{}}, {"total", 30}} << 0 << qint64(0) << true;
        QTest::newRow("items not a list") << QJsonObject{{"items", filmJson(1)}, {"total", 30}} << 0 << qint64(0)
                                          << true;
        // One entry of the wrong type discards the page, the valid film 1 included, and it then
        // counts as empty.
        QTest::newRow("items with a non-object")
            << QJsonObject{{"items", QJsonArray{filmJson(1), 2}}, {"total", 30}} << 0 << qint64(0) << true;
    }

    void replyShapes()
    {
        QFETCH(QJsonObject, reply);
        QFETCH(int, count);
        QFETCH(qint64, total);
        QFETCH(bool, emptyLine);

        // The prepared reply takes the place of the service's, so this personal list can be loaded
        // without signing in.
        replyWith("/favorites", reply);
        Shown shown("我的内容", "/favorites");
        QTRY_VERIFY_WITH_TIMEOUT(!shown->busy() && shown->rows() == 1, settle);
        QCOMPARE(shown->films()->count(), count);
        QCOMPARE(shown->total(), total);
        // More can be loaded exactly while fewer films are held than the total: 24 < 30 in the
        // first row, 3 < 3 in most of the others.
        QCOMPARE(shown->showsLoadMore(), count < total);
        QCOMPARE(shown->showsEmptyLine(), emptyLine);
        QVERIFY(shown->error().isEmpty());
    }

    void categoriesFromReplies()
    {
        Shown shown("片库", "library");
        QTRY_VERIFY_WITH_TIMEOUT(!shown->busy() && shown->rows() == 1, settle);
        const QStringList choices = shown->categoryChoices();
        // The screen puts 热门 in front itself. Further down, a reply that lists just 都市 gives the
        // choices 热门 and 都市, and 热门 must not appear twice.
        QCOMPARE(choices.first(), QStringLiteral("热门"));
        QCOMPARE(choices.count(QStringLiteral("热门")), 1);
        QVERIFY(choices.contains(QStringLiteral("古装")));
        QCOMPARE(shown->selectedCategory(), QStringLiteral("热门"));

        // Categories that are not a list of strings keep the last ones.
        replyWith("/catalog", {{"items", films(2)}, {"total", 2}, {"categories", QJsonArray{"都市", 7}}});
        shown->selectFilter("古装");
        QCOMPARE(shown->selectedCategory(), QStringLiteral("古装"));
        // The first page held more than two films, so a count of 2 shows that the new reply has
        // been taken in before the choices are compared.
        QTRY_VERIFY_WITH_TIMEOUT(!shown->busy() && shown->films()->count() == 2, settle);
        QCOMPARE(shown->categoryChoices(), choices);

        replyWith("/catalog", {{"items", films(2)}, {"total", 2}, {"categories", QJsonArray{"都市"}}});
        shown->selectFilter("热门");
        // This reply has two films like the one before it, so the wait looks at the number of
        // choices to recognise it.
        QTRY_VERIFY_WITH_TIMEOUT(!shown->busy() && shown->categoryChoices().size() == 2, settle);
        QCOMPARE(shown->categoryChoices(), (QStringList{"热门", "都市"}));

        // Other sources read categories but show no chips.
        replyWith("/likes", {{"items", films(1)}, {"categories", QJsonArray{"都市"}}});
        Shown likes("我的内容", "/likes");
        QTRY_VERIFY_WITH_TIMEOUT(!likes->busy() && likes->rows() == 1, settle);
        // The list as it came, without the 热门 that the library adds for its chips.
        QCOMPARE(likes->categories(), QStringList{"都市"});
        QVERIFY(likes->categoryChoices().isEmpty());
    }

    void staleReplyChangesNothing()
    {
        // Driven by hand, off screen, so the late page is awaited on its own.
        Catalog catalog(nullptr, "片库", "library");
        // run() returns when the load is finished. Passing true to load() starts over at page 1,
        // false asks for the next page.
        TaskRunner::run(catalog.load(true));
        const QList<qint64> firstPage = ids(catalog);
        QCOMPARE(firstPage.size(), 24);

        // Both loads get under way when they are called, not when they are run: the list is
        // already empty after the second call. From there on page 2 belongs to an older generation
        // and its films must be dropped.
        auto pageTwo = catalog.load(false);
        auto fresh = catalog.load(true);
        QCOMPARE(catalog.films()->count(), 0);
        QVERIFY(catalog.busy());

        // The fresh page is in flight as well, and the order of the two replies is not fixed, so
        // it may also arrive during this run.
        TaskRunner::run(std::move(pageTwo));
        // Whatever arrived so far, page 2 added nothing and left busy to the new generation.
        QVERIFY(catalog.rows() <= 1);
        // If the fresh page is still on its way, rows is 0 and busy is true; if it has arrived,
        // rows is 1 and busy is false. A stale page that cleared busy on its way out would give 0
        // and false, and fail here.
        QCOMPARE(catalog.busy(), catalog.rows() == 0);
        if (catalog.rows() == 1)
            QCOMPARE(ids(catalog), firstPage);
        else
            QCOMPARE(catalog.films()->count(), 0);

        TaskRunner::run(std::move(fresh));
        QCOMPARE(ids(catalog), firstPage);
        QCOMPARE(catalog.rows(), 1);
        QVERIFY(!catalog.busy());
    }

    void chipChangeResetsAtOnce()
    {
        Shown shown("片库", "library");
        QTRY_VERIFY_WITH_TIMEOUT(!shown->busy() && shown->rows() == 1, settle);
        // Names the current generation. It must change when the list starts over, which is how a
        // late reply is told from a current one.
        const QString generation = shown->requestIDText();
        shown->loadMore();
        QVERIFY(shown->busy());
        shown->selectFilter("古装");
        // No waiting here: the old films have to be gone by the time selectFilter() returns, or
        // they would be seen under the new chip.
        QCOMPARE(shown->films()->count(), 0);
        QCOMPARE(shown->rows(), 0);
        QVERIFY(shown->busy());
        QVERIFY(shown->requestIDText() != generation);

        QTRY_VERIFY_WITH_TIMEOUT(!shown->busy() && shown->rows() == 1, settle);
        // Wait for the late page 2 as well; it must have added nothing.
        QTRY_COMPARE_WITH_TIMEOUT(requestsTo("/catalog").size(), 3, settle);
        // The three requests are the first page, page 2 and the new chip's first page. A late page
        // 2 that was accepted would have made a second row.
        QCOMPARE(shown->rows(), 1);
        // The library's films are not all of this kind, so a film left over from the unfiltered
        // pages would show up here by its missing tag.
        for (const Film &film : shown->films()->films())
            QVERIFY2(film.tags.contains(QStringLiteral("古装")), qPrintable(film.title));
        // The total is that of the chip, not the library's 64, and its films fit on one page.
        QCOMPARE(shown->total(), qint64(shown->films()->count()));
    }

    void errors_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("detail");
        QTest::addColumn<QString>("message");

        QTest::newRow("server detail") << 400 << "参数错误" << "参数错误";
        // The test turns the empty text into no detail at all, since an empty message from the
        // server would be a different case.
        QTest::newRow("no detail") << 503 << "" << "服务暂不可用";
    }

    void errors()
    {
        QFETCH(int, status);
        QFETCH(QString, detail);
        QFETCH(QString, message);

        Shown shown("片库", "library");
        QTRY_VERIFY_WITH_TIMEOUT(!shown->busy() && shown->rows() == 1, settle);
        // Two pages are loaded first, so that the failure hits page 3 with 48 films on screen that
        // could be lost.
        shown->loadMore();
        QTRY_VERIFY_WITH_TIMEOUT(!shown->busy() && shown->rows() == 2, settle);

        failWith("/catalog", status, detail.isEmpty() ? std::nullopt : std::optional<QString>(detail));
        shown->loadMore();
        QTRY_VERIFY_WITH_TIMEOUT(!shown->busy(), settle);
        QCOMPARE(shown->error(), message);
        QCOMPARE(shown->errorLine(), message + QStringLiteral(" · 重试"));
        // A failed page takes nothing away. It is not counted as loaded either, which is why the
        // retry below asks for page 3 once more.
        QCOMPARE(shown->films()->count(), 48);
        QCOMPARE(lastRequestTo("/catalog").value("page"), QStringLiteral("3"));

        // Retry asks for page 3 again and clears the line.
        service().clearFaults();
        const QString generation = shown->requestIDText();
        shown->retry();
        // The line goes as soon as the retry begins, before its reply is in.
        QVERIFY(shown->error().isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(!shown->busy(), settle);
        QCOMPARE(lastRequestTo("/catalog").value("page"), QStringLiteral("3"));
        QCOMPARE(shown->films()->count(), 64);
        // The retry carries on in the same generation, because a new one would have emptied the
        // list. A failed first page is handled the other way, see
        // firstPageFailureRetriesWithReset.
        QCOMPARE(shown->requestIDText(), generation);
    }

    void firstPageFailureRetriesWithReset()
    {
        // Signed out, the service refuses the personal list.
        Shown shown("我的内容", "/history");
        // Waits for the error, since a first page that fails adds no row to wait for.
        QTRY_VERIFY_WITH_TIMEOUT(!shown->busy() && !shown->error().isEmpty(), settle);
        QCOMPARE(shown->errorLine(), QStringLiteral("请先登录 · 重试"));
        // An empty list after a failure says nothing about the account, so the line for an empty
        // list must stay away while the error is shown.
        QVERIFY(!shown->showsEmptyLine());

        // Signed in, the retry starts a new generation at page 1.
        SessionKey::save(TestService::instance()->signInDemo());
        const QString generation = shown->requestIDText();
        shown->retry();
        // Compared right after the call: the new generation starts with the retry, not with its
        // reply.
        QVERIFY(shown->requestIDText() != generation);
        QTRY_VERIFY_WITH_TIMEOUT(!shown->busy(), settle);
        QCOMPARE(requestsTo("/history").size(), 2);
        QCOMPARE(lastRequestTo("/history").value("page"), QStringLiteral("1"));
        QVERIFY(shown->error().isEmpty());
        QVERIFY(shown->showsEmptyLine()); // the demo account has watched nothing yet
    }

    void reappearanceReloadsFromPageOne()
    {
        Shown shown("片库", "library");
        QTRY_VERIFY_WITH_TIMEOUT(!shown->busy() && shown->rows() == 1, settle);
        shown->loadMore();
        QTRY_VERIFY_WITH_TIMEOUT(!shown->busy() && shown->rows() == 2, settle);

        // Two pages are on screen when it leaves, so coming back to 24 films shows that it starts
        // over and does not reload what it had.
        shown->disappear();
        shown->appear();
        QCOMPARE(shown->films()->count(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(!shown->busy() && shown->rows() == 1, settle);
        QCOMPARE(shown->films()->count(), 24);
        // The first page, page 2, and page 1 again; the second page is not fetched a second time.
        QCOMPARE(requestsTo("/catalog").size(), 3);
        QCOMPARE(lastRequestTo("/catalog").value("page"), QStringLiteral("1"));
    }

    void leavingDuringFirstPageIsQuiet()
    {
        // Keeps the first load unfinished, so the screen is left while it is still waiting.
        stall("/catalog");
        Shown shown("片库", "library");
        QVERIFY(shown->busy());
        shown->disappear();
        // Leaving must end the load by itself and clear busy, and a load ended this way is no
        // failure to report. If busy stayed set, the list could not be expected to recover on
        // return.
        QTRY_VERIFY_WITH_TIMEOUT(!shown->busy(), settle);
        QVERIFY(shown->error().isEmpty());

        service().clearFaults();
        shown->appear();
        QTRY_VERIFY_WITH_TIMEOUT(!shown->busy() && shown->rows() == 1, settle);
        QCOMPARE(shown->films()->count(), 24);
    }

    void theaterWithoutReplies()
    {
        failWith("/profile/links", 500);
        failWith("/home", 500);
        Shown shown("剧场", "theater");
        QTRY_VERIFY_WITH_TIMEOUT(!shown->busy() && shown->rows() == 1, settle);
        // Appearing already runs this in the background. Running it once more by hand gives a
        // definite point after which both failures have been handled.
        TaskRunner::run(shown->loadTheater());
        QCOMPARE(shown->channels(), Catalog::defaultChannels());
        // The default channels fall into two groups, five pinned and four others, and the order
        // within each group matters.
        QCOMPARE(idsOf(shown->pinnedChannelValues()), (QStringList{"discover", "short", "comic", "vip", "free"}));
        QCOMPARE(idsOf(shown->otherChannelValues()), (QStringList{"original", "new", "rank", "wish"}));
        QCOMPARE(shown->effectiveChannel(), QStringLiteral("discover"));
        QVERIFY(!shown->hasHero());
        QVERIFY(!shown->showsHero());
        // The channel list and the featured film are additions to the film list, so their failure
        // leaves the defaults in place and shows no error.
        QVERIFY(shown->error().isEmpty());
        QCOMPARE(lastRequestTo("/theater").value("channel"), QStringLiteral("discover"));
    }

    void theaterChannelList_data()
    {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QJsonArray>("theater");
        QTest::addColumn<QStringList>("channels");
        QTest::addColumn<QString>("filter");

        // The enabled flag is a plain JSON value, so that rows can also pass a number or a text
        // for it.
        const auto entry = [](const char *key, const char *title, QJsonValue enabled = true) {
            return QJsonObject{{"key", key}, {"title", title}, {"enabled", enabled}};
        };
        const QStringList defaults = channelIds(Catalog::defaultChannels());
        // An empty choice stands for "discover", which this list lacks, so the choice has to move.
        // It goes to the first pinned channel, "short", and not to "rank", which comes first in
        // the list but is not pinned.
        QTest::newRow("replaced, choice moves to first pinned")
            << "" << QJsonArray{entry("rank", "排行榜"), entry("short", "短剧")} << QStringList{"rank", "short"}
            << "short";
        // Neither channel is one of the pinned ones, so there would be nowhere to move the choice.
        // The whole list is dropped and the defaults stay.
        QTest::newRow("no pinned channel ignored")
            << "" << QJsonArray{entry("rank", "排行榜"), entry("wish", "心愿榜")} << defaults << "";
        QTest::newRow("empty list ignored") << "" << QJsonArray{} << defaults << "";
        // Two of the seven entries survive. True and 1 count as enabled; false, 2 and the text
        // "true" do not. The entries without a key or without a title are left out as well.
        QTest::newRow("unusable entries skipped")
            << "" << QJsonArray{entry("discover", "找剧"), entry("short", "短剧", false), entry("comic", "漫剧", 2),
                                entry("vip", "VIP", 1), QJsonObject{{"title", "无键"}, {"enabled", true}},
                                QJsonObject{{"key", "free"}, {"enabled", true}}, entry("new", "新剧", "true")}
            << QStringList{"discover", "vip"} << "";
        QTest::newRow("chosen kept")
            << "rank" << QJsonArray{entry("comic", "漫剧"), entry("rank", "排行榜")} << QStringList{"comic", "rank"}
            << "rank";
        // The list still has "discover", yet the choice moves to "comic": what counts is the first
        // pinned channel in the order of the reply.
        QTest::newRow("chosen gone moves")
            << "rank" << QJsonArray{entry("new", "新剧"), entry("comic", "漫剧"), entry("discover", "找剧")}
            << QStringList{"new", "comic", "discover"} << "comic";
    }

    void theaterChannelList()
    {
        QFETCH(QString, chosen);
        QFETCH(QJsonArray, theater);
        QFETCH(QStringList, channels);
        QFETCH(QString, filter);

        // With the channel list failing, the screen settles on its defaults first. The list under
        // test is then brought in by the loadTheater() call below.
        failWith("/profile/links", 500);
        Shown shown("剧场", "theater");
        QTRY_VERIFY_WITH_TIMEOUT(!shown->busy() && shown->rows() == 1 && shown->hasHero(), settle);
        if (!chosen.isEmpty()) {
            shown->selectFilter(chosen);
            QTRY_VERIFY_WITH_TIMEOUT(!shown->busy() && shown->rows() == 1, settle);
        }
        // Taken after the screen has settled, so that a further request can be put down to the new
        // channel list.
        const qsizetype listRequests = requestsTo("/theater").size();

        replyWith("/profile/links", {{"theater", theater}});
        TaskRunner::run(shown->loadTheater());
        QCOMPARE(channelIds(shown->channels()), channels);
        QCOMPARE(shown->filter(), filter);
        // In the first row the filter goes from empty to "short", so one more list request is due.
        // Where the filter stays as it was, even if the channels changed, the films must not be
        // loaded again.
        const bool moved = filter != (chosen.isEmpty() ? QString() : chosen);
        if (moved) {
            QTRY_VERIFY_WITH_TIMEOUT(requestsTo("/theater").size() == listRequests + 1 && !shown->busy(), settle);
            QCOMPARE(lastRequestTo("/theater").value("channel"), filter);
            QCOMPARE(lastRequestTo("/theater").value("page"), QStringLiteral("1"));
        } else {
            QCOMPARE(requestsTo("/theater").size(), listRequests);
        }
        // The featured film belongs to "discover" alone. It is still held on the other channels,
        // just not shown.
        QCOMPARE(shown->showsHero(), shown->effectiveChannel() == QStringLiteral("discover"));
    }

    void theaterWaitsForActivePhase()
    {
        // Set before the screen appears, so that its first theater load already meets the inactive
        // phase.
        ScenePhase::shared().setPhase(ScenePhase::Background);
        Shown shown("剧场", "theater");
        // The film list does load in the background; the channels and the featured film are what
        // waits. The finished list also gives a wrongly sent request time to be recorded.
        QTRY_VERIFY_WITH_TIMEOUT(!shown->busy() && shown->rows() == 1, settle);
        QVERIFY(requestsTo("/profile/links").isEmpty());
        QVERIFY(requestsTo("/home").isEmpty());

        // Coming back to the foreground runs it.
        ScenePhase::shared().setPhase(ScenePhase::Active);
        QTRY_VERIFY_WITH_TIMEOUT(shown->hasHero(), settle);
        // Once, although both appearing and the change of phase could have started it.
        QCOMPARE(requestsTo("/profile/links").size(), 1);
        // The service's own list holds a switched-off channel, which is left out.
        QCOMPARE(shown->channels(), Catalog::defaultChannels());
    }

    void heroCard()
    {
        // The progress is there to be ignored: unlike a card in a list, the featured film opens at
        // episode 1, position 0. The second film in the reply checks that the first is the one
        // taken.
        QJsonObject heroFilm = filmJson(9);
        heroFilm.insert("ep", 5);
        heroFilm.insert("position", 120);
        replyWith("/home", {{"hero", QJsonArray{heroFilm, filmJson(10)}}});
        Shown shown("剧场", "theater");
        QTRY_VERIFY_WITH_TIMEOUT(shown->hasHero(), settle);
        QCOMPARE(shown->hero()->id, 9);
        QVERIFY(shown->showsHero());

        shown->openHero();
        QCOMPARE(shown.nav.depth(), 1);
        const Route route = shown.nav.path().last();
        QCOMPARE(route.kind(), Route::Watch);
        QCOMPARE(route.film().id, 9);
        QCOMPARE(route.episode(), 1);
        QCOMPARE(route.position(), 0);

        // Choosing the channel that was in effect by default still counts as a choice and loads
        // the list again, while the featured film stays in view.
        shown->selectFilter("discover");
        QVERIFY(shown->showsHero());
        QTRY_VERIFY_WITH_TIMEOUT(!shown->busy() && requestsTo("/theater").size() == 2, settle);
        shown->selectFilter("short");
        QVERIFY(!shown->showsHero());

        // A reply without a usable hero list removes it.
        replyWith("/home", {{"hero", "none"}});
        TaskRunner::run(shown->loadTheater());
        // Having no usable list is an answer too, so the film shown before must not linger.
        QVERIFY(!shown->hasHero());
    }

    void cardsOpenWhereTheListSays_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<bool>("resumes"); // the film carries "ep" 5 and "position" 120
        QTest::addColumn<QString>("caption");
        QTest::addColumn<qint64>("episode");
        QTest::addColumn<qint64>("position");

        // The caption depends on the list: episode reached, episode bought, or the number of
        // episodes. Where the card opens depends on the film's own progress, so a favorite says 12
        // episodes and still opens at the fifth.
        QTest::newRow("history") << "/history" << true << "看到第 5 集" << qint64(5) << qint64(120);
        QTest::newRow("purchases") << "/purchases" << true << "已购第 5 集" << qint64(5) << qint64(120);
        QTest::newRow("favorites") << "/favorites" << true << "全 12 集" << qint64(5) << qint64(120);
        QTest::newRow("library without progress") << "library" << false << "全 12 集" << qint64(1) << qint64(0);
    }

    void cardsOpenWhereTheListSays()
    {
        QFETCH(QString, source);
        QFETCH(bool, resumes);
        QFETCH(QString, caption);
        QFETCH(qint64, episode);
        QFETCH(qint64, position);

        QJsonObject film = filmJson(7, 12);
        if (resumes) {
            film.insert("ep", 5);
            film.insert("position", 120);
        }
        // The personal lists use their path as the source name; the library is the one source here
        // that needs translating.
        replyWith(source == "library" ? "/catalog" : source, {{"items", QJsonArray{film}}, {"total", 1}});
        Shown shown("t", source);
        QTRY_VERIFY_WITH_TIMEOUT(!shown->busy() && shown->films()->count() == 1, settle);
        const QModelIndex first = shown->films()->index(0);
        QCOMPARE(first.data(CatalogFilms::CaptionRole).toString(), caption);
        QCOMPARE(first.data(CatalogFilms::TitleRole).toString(), QStringLiteral("片7"));
        QCOMPARE(first.data(CatalogFilms::FilmRole).value<Film>().id, 7);

        // The argument is the position in the list, not the film's id, which is 7.
        shown->openFilm(0);
        QCOMPARE(shown.nav.depth(), 1);
        const Route route = shown.nav.path().last();
        QCOMPARE(route.kind(), Route::Watch);
        QCOMPARE(route.film().id, 7);
        QCOMPARE(route.episode(), episode);
        QCOMPARE(route.position(), position);
    }

    void searchButtonOpensSearch()
    {
        // Not made to appear, as neither the button nor opening the search depends on loaded
        // films.
        Shown shown("片库", "library", false);
        QVERIFY(shown->showsSearchButton());
        QVERIFY(!shown->showsSearchBar());
        shown->openSearch();
        QCOMPARE(shown.nav.path(), QList<Route>{Route::search()});
    }

    void pageCreatesOnlyVisibleCards_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("path");

        QTest::newRow("theater") << "theater" << "/theater";
        QTest::newRow("library") << "library" << "/catalog";
        QTest::newRow("search") << "search" << "/search";
        QTest::newRow("favorites") << "/favorites" << "/favorites";
    }

    // Every element of the page binds without a warning, and a long list
    // creates only the cards in view.
    void pageCreatesOnlyVisibleCards()
    {
        QFETCH(QString, source);
        QFETCH(QString, path);

        // Any warning from here on fails the test, which is how a broken binding in the page is
        // noticed. It has to be set before the page is created.
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
        // All 200 films come in one page, so the grid has the long list at once and no paging
        // takes part.
        replyWith(path, {{"items", films(200)}, {"total", 200}, {"categories", QJsonArray{"都市", "古装"}}});
        // Declared before the engine, the window and the page, and so destroyed after them: the
        // page's bindings read the screen until they are gone.
        Shown shown("t", source);
        // The page follows the screen from its first state on.
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/"));
        QQmlComponent component(&engine, QUrl(shown->page()));
        QVERIFY2(component.isReady(), qPrintable(component.errorString()));
        QQuickWindow window;
        window.resize(390, 844);
        std::unique_ptr<QObject> object(
            component.createWithInitialProperties({{QStringLiteral("screen"), QVariant::fromValue(&*shown)}}));
        QVERIFY2(object, qPrintable(component.errorString()));
        auto *page = qobject_cast<QQuickItem *>(object.get());
        QVERIFY(page);
        // This makes the window's content the visual parent, without handing over ownership. The
        // unique_ptr still deletes the page, and does so before the window, which was declared
        // earlier.
        page->setParentItem(window.contentItem());
        page->setSize(QSizeF(390, 844));
        window.show();

        // A search screen has no films until a word is submitted, so the prepared reply would not
        // be asked for without this.
        if (source == "search") {
            QTRY_VERIFY_WITH_TIMEOUT(!shown->words().isEmpty(), settle);
            shown->setInput("重生");
            shown->submitSearch();
        }
        QTRY_VERIFY_WITH_TIMEOUT(!shown->busy() && shown->films()->count() == 200, settle);
        // The featured film has bindings of its own, which are checked for warnings just when it
        // is on the page.
        if (source == "theater")
            QTRY_VERIFY_WITH_TIMEOUT(shown->showsHero(), settle);

        auto *grid = page->findChild<QQuickItem *>(QStringLiteral("catalogGrid"));
        QVERIFY(grid);
        // This is the number of films the grid knows of, not of cards it has created; those are
        // counted below.
        QTRY_COMPARE_WITH_TIMEOUT(grid->property("count").toInt(), 200, settle);
        const auto cards = [grid] {
            int count = 0;
            // The engine adds a suffix to the class name of a type written in QML, hence the
            // comparison of the beginning. Other children of the content item, such as a header,
            // are passed over.
            for (QQuickItem *child : grid->property("contentItem").value<QQuickItem *>()->childItems())
                count += QByteArray(child->metaObject()->className()).startsWith("CatalogCard") ? 1 : 0;
            return count;
        };
        // The grid lays out when the window polishes.
        QTRY_VERIFY_WITH_TIMEOUT(cards() > 0, settle);
        // Far fewer than the 200 films. A grid placed so that it grows to its full height would
        // create a card for each film and fail here.
        QVERIFY2(cards() < 24, qPrintable(QString::number(cards())));
    }

    void personalListsOfTheService()
    {
        // Likes and purchases belong to an account, and the service refuses such lists to a
        // signed-out user.
        SessionKey::save(TestService::instance()->signInDemo());
        // Each request is finished before the next begins, so film 20 is surely the later like and
        // the expected order is fixed.
        TaskRunner::run(API::request("/video/12/like", {}, "PUT", QJsonObject{{"liked", true}}));
        TaskRunner::run(API::request("/video/20/like", {}, "PUT", QJsonObject{{"liked", true}}));

        Shown likes("我的内容", "/likes");
        QTRY_VERIFY_WITH_TIMEOUT(!likes->busy() && likes->rows() == 1, settle);
        QCOMPARE(ids(*likes), (QList<qint64>{20, 12})); // latest first

        // The demo account bought episode 4 of film 1.
        Shown purchases("我的内容", "/purchases");
        QTRY_VERIFY_WITH_TIMEOUT(!purchases->busy() && purchases->rows() == 1, settle);
        // The list holds the film, not the episode; which episode was bought shows in the caption
        // alone.
        QCOMPARE(ids(*purchases), QList<qint64>{1});
        QCOMPARE(purchases->films()->index(0).data(CatalogFilms::CaptionRole).toString(), QStringLiteral("已购第 4 集"));
    }
};

// Sets up a GUI application around the tests, which the font metrics and the window need. The
// include after it brings in the meta-object code for the test class, as that class is declared in
// a source file and not in a header.
QTEST_MAIN(TestCatalog)
#include "tst_catalog.moc"
