// The comments sheet against the in-process local service; every reply shape
// is pinned with a fault so the fixture's own comments do not matter.
#include "CommentsView.h"
#include "FakePlayer.h"
#include "Playback.h"
#include "Session.h"
#include "SessionKey.h"
#include "TaskRunner.h"
#include "TestService.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QUrlQuery>
#include <QtTest>

#include <memory>
#include <optional>

using Fault = LocalService::Fault;
using FaultKind = LocalService::FaultKind;

namespace {
// The number is repeated in commentsPath below. The two must change together, or the views would
// ask a path that no fault is pinned on.
constexpr qint64 filmId = 5;
const QString commentsPath = QStringLiteral("/comments/5");

LocalService &service()
{
    return TestService::instance()->service();
}

// The pinned reply holds until the next setFault on this path, and it answers GET and POST alike.
// A test that posts therefore gets the same body again for the reload that follows, which is why
// such reloads list no rows.
void serveRaw(int status, const QByteArray &body)
{
    service().setFault(commentsPath, Fault{FaultKind::RawBody, status, std::nullopt, body});
}

void serve(const QJsonObject &reply)
{
    serveRaw(200, QJsonDocument(reply).toJson(QJsonDocument::Compact));
}

// The request is still recorded while it hangs, so a test can wait for its arrival and then act on
// a load that is truly under way.
void stall()
{
    service().setFault(commentsPath, Fault{FaultKind::Stall, 200, std::nullopt, {}});
}

// Requests come back in order of arrival, so last() is the newest. Tests compare exact sizes,
// which works because init() resets the service before every test and every data row.
QList<LocalService::RecordedRequest> requests(const QString &method)
{
    return Recorded::to(commentsPath, method);
}

// Returning a map makes comparisons independent of the order in which the view writes its
// parameters. Comparing the whole map also catches an extra or missing parameter. If a name came
// twice, the later value would win.
QMap<QString, QString> queryOf(const LocalService::RecordedRequest &request)
{
    QMap<QString, QString> query;
    for (const auto &[name, value] : QUrlQuery(QString::fromUtf8(request.rawQuery)).queryItems(QUrl::FullyDecoded))
        query.insert(name, value);
    return query;
}

// `count` comments named c<first>, c<first+1>...
QJsonArray comments(int count, int first = 0)
{
    // The id and the number in the content are the same, so pages can be told apart: comments(5,
    // 20) yields c20 to c24, which follow a first page of c0 to c19.
    QJsonArray items;
    for (int i = first; i < first + count; ++i)
        items.append(QJsonObject{{"id", i}, {"nickname", "n"}, {"content", QStringLiteral("c%1").arg(i)}});
    return items;
}

// The total is independent of the number of items, so a reply can claim more than it lists:
// pageReply(20, 25) is a full first page with five comments still to come.
QJsonObject pageReply(int count, qint64 total, int first = 0)
{
    return QJsonObject{{"items", comments(count, first)}, {"total", total}};
}

// The comments' contents, in order (their replies left out).
QStringList contents(const CommentsView &view)
{
    // The model is flat: comments and their replies are lines of the same list, told apart by the
    // "reply" value. Counting lines would therefore overstate the number of comments as soon as
    // one has replies.
    QStringList found;
    for (int line = 0; line < view.lines()->count(); ++line) {
        if (!view.lines()->value(line, "reply").toBool())
            found.append(view.lines()->value(line, "content").toString());
    }
    return found;
}

// Every line as "header|content", a reply's marked with "> ".
QStringList lines(const CommentsView &view)
{
    QStringList found;
    for (int line = 0; line < view.lines()->count(); ++line)
        found.append((view.lines()->value(line, "reply").toBool() ? "> " : "") + view.lines()->value(line, "header").toString()
                     + "|" + view.lines()->value(line, "content").toString());
    return found;
}

// The default id is the film the views are loaded for. That match matters, because a view writes
// its count to the host just while the host shows the same film.
std::unique_ptr<Playback> makeHost(qint64 id = filmId)
{
    Film film;
    film.id = id;
    return std::make_unique<Playback>(film, 1, 0, new FakePlayer);
}
}

// A typical test pins a reply, builds a Session and a CommentsView, and drives load() or post() to
// its end with TaskRunner. It then checks three sides: the view's own state, the requests the
// service recorded, and the count written to the Playback host. Tests that call loadMore(), send()
// or appear() get no task back, so they wait on loading() or busy() instead.
class TestComments : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The helpers dereference this pointer without a check. Qt Test skips the test functions
        // when initTestCase() fails, so none of them runs with a null service.
        QVERIFY(TestService::instance());
    }

    // Runs before every test and every data row. The session key must be in place before a test
    // builds its Session, since that is how the Session comes up signed in; a test that needs the
    // opposite overwrites the key first.
    void init()
    {
        TestService::instance()->reset();
        TestService::instance()->useTokenFile("comments-token");
        SessionKey::save(TestService::instance()->signInDemo());
    }

    void firstPageDecidesWhetherMoreExists_data()
    {
        QTest::addColumn<int>("items");
        QTest::addColumn<qint64>("total");
        // An undefined value means the field is left out of the reply altogether, which is a
        // different case from a field that is present with the wrong type.
        QTest::addColumn<QJsonValue>("hasMoreField");
        QTest::addColumn<bool>("hasMore");
        const QJsonValue absent(QJsonValue::Undefined);
        // Without a boolean flag two conditions must both hold: the page is full (20 rows, the
        // size asked for) and the total exceeds the rows held. 20 of 25 passes both, 19 of 25
        // fails the first, and 20 of 20 fails the second.
        QTest::newRow("full page, more listed") << 20 << qint64(25) << absent << true;
        QTest::newRow("short page") << 19 << qint64(25) << absent << false;
        QTest::newRow("full page, all listed") << 20 << qint64(20) << absent << false;
        QTest::newRow("flag false wins") << 20 << qint64(25) << QJsonValue(false) << false;
        // Three rows of three would mean the end by counting, so a true result can come from the
        // flag alone.
        QTest::newRow("flag true wins") << 3 << qint64(3) << QJsonValue(true) << true;
        // The string "true" is not a boolean, so the counting rule applies, and 19 rows make a
        // short page.
        QTest::newRow("flag as text is ignored") << 19 << qint64(25) << QJsonValue("true") << false;
    }

    void firstPageDecidesWhetherMoreExists()
    {
        QFETCH(int, items);
        QFETCH(qint64, total);
        QFETCH(QJsonValue, hasMoreField);
        QFETCH(bool, hasMore);
        QJsonObject reply = pageReply(items, total);
        if (!hasMoreField.isUndefined())
            reply.insert("has_more", hasMoreField);
        serve(reply);
        // Declared before the view on purpose: locals are destroyed in reverse order, so the
        // session outlives the view that was given its address.
        Session session;
        // The third argument is the episode whose comments are listed and goes out as "ep" in the
        // query. The fourth is the episode a new comment is posted to. They can differ: 0 lists
        // the whole drama. A null host means there is nowhere to write the count.
        CommentsView view(&session, filmId, 3, 3, nullptr);
        TaskRunner::run(view.load(true));
        QCOMPARE(view.rowObjects().size(), items);
        QCOMPARE(view.loadedPage(), qint64(1));
        QCOMPARE(view.hasMore(), hasMore);
        QVERIFY(!view.loading());
        const auto sent = requests("GET");
        QCOMPARE(sent.size(), 1);
        QCOMPARE(queryOf(sent.at(0)), (QMap<QString, QString>{{"ep", "3"}, {"page", "1"}, {"size", "20"}}));
    }

    // Walks a list of 25 through both pages: 20 rows, then 5 appended, then a reset. The pinned
    // reply has to be swapped before each load, because the service does not pick a page from the
    // query.
    void nextPageAppendsUntilTheLast()
    {
        Session session;
        CommentsView view(&session, filmId, 0, 2, nullptr);
        serve(pageReply(20, 25));
        TaskRunner::run(view.load(true));
        QVERIFY(view.hasMore());

        serve(pageReply(5, 25, 20));
        QSignalSpy loaded(&view, &CommentsView::loadingChanged);
        // The next page's lines follow those shown: the list keeps its place.
        QSignalSpy resets(view.lines(), &QAbstractItemModel::modelReset);
        // The spy is set after the first page is in, so it sees the append alone. rowsInserted
        // carries parent, first and last; argument 1 is the first new row, which must be 20, right
        // after rows 0 to 19.
        QSignalSpy inserted(view.lines(), &QAbstractItemModel::rowsInserted);
        view.loadMore();
        // loading() has to be true as soon as loadMore() returns, before the event loop turns. The
        // later check that a further loadMore() starts nothing relies on this: a started load
        // would show at once.
        QVERIFY(view.loading());
        QTRY_VERIFY(!view.loading());
        QStringList expected;
        for (int i = 0; i < 25; ++i)
            expected.append(QStringLiteral("c%1").arg(i));
        QCOMPARE(contents(view), expected);
        QCOMPARE(resets.count(), 0);
        QCOMPARE(inserted.count(), 1);
        QCOMPARE(inserted.first().at(1).toInt(), 20);
        QCOMPARE(view.loadedPage(), qint64(2));
        QVERIFY(!view.hasMore());
        QCOMPARE(queryOf(requests("GET").last()), (QMap<QString, QString>{{"ep", "0"}, {"page", "2"}, {"size", "20"}}));

        // No further page: the button's action starts nothing.
        view.loadMore();
        QVERIFY(!view.loading());

        // A reset replaces the rows and starts again from page 1.
        serve(pageReply(2, 2, 100));
        TaskRunner::run(view.load(true));
        QCOMPARE(contents(view), (QStringList{"c100", "c101"}));
        QCOMPARE(view.loadedPage(), qint64(1));
    }

    // The server's "detail" is shown just when the body is JSON and the detail is a string, and
    // its markup stays literal text. An HTML page or a detail that is an object falls back to the
    // general message.
    void failedLoadShowsItsTextAndKeepsThePage_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("message");
        QTest::newRow("detail") << 503 << QByteArray(R"({"detail":"<i>评论维护中</i>"})") << "<i>评论维护中</i>";
        QTest::newRow("html") << 502 << QByteArray("<html>Bad gateway</html>") << "服务暂不可用";
        QTest::newRow("detail not text") << 500 << QByteArray(R"({"detail":{"code":1}})") << "服务暂不可用";
    }

    void failedLoadShowsItsTextAndKeepsThePage()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, message);
        auto host = makeHost();
        Session session;
        CommentsView view(&session, filmId, 1, 1, host.get());
        // The two totals differ, 30 and 31, so a mix-up between available(), displayTotal() and
        // the host's count would show in the checks.
        serve(QJsonObject{{"items", comments(20)}, {"total", 30}, {"display_total", 31}});
        TaskRunner::run(view.load(true));
        QCOMPARE(host->comments(), qint64(30));

        serveRaw(status, body);
        // load(false) asks for the page after loadedPage(), here page 2. The page number moves on
        // success alone; if a failure advanced it, the retry would ask for page 3 and ten comments
        // would be skipped.
        TaskRunner::run(view.load(false));
        QCOMPARE(view.message(), message);
        QVERIFY(!view.loading());
        QCOMPARE(view.loadedPage(), qint64(1));
        QCOMPARE(view.rowObjects().size(), 20);
        QCOMPARE(view.available(), qint64(30));
        QCOMPARE(view.displayTotal(), qint64(31));
        QVERIFY(view.hasMore());
        QCOMPARE(host->comments(), qint64(30));

        // The retry asks for the same page; a successful load keeps the message.
        serve(pageReply(10, 30, 20));
        TaskRunner::run(view.load(false));
        QCOMPARE(queryOf(requests("GET").last()).value("page"), QString("2"));
        QCOMPARE(view.loadedPage(), qint64(2));
        QCOMPARE(view.rowObjects().size(), 30);
        QCOMPARE(view.message(), message);
    }

    // Two rules meet here. The count shown is the display total for the whole drama (ep 0) but the
    // viewable total for one episode. The summary appears just when the display total is larger
    // than the viewable one: 10 against 8 shows it, 8 or 5 against 8 does not.
    void totalsSummaryAndCount_data()
    {
        QTest::addColumn<qint64>("ep");
        QTest::addColumn<QJsonValue>("displayTotalField");
        QTest::addColumn<qint64>("displayTotal");
        QTest::addColumn<QString>("summary");
        QTest::addColumn<qint64>("count");
        QTest::addColumn<QString>("title");
        const QJsonValue absent(QJsonValue::Undefined);
        // "total" is 8 in every row.
        QTest::newRow("episode, hidden comments") << qint64(4) << QJsonValue(10) << qint64(10)
                                                  << "共 10 条评论，当前可查看 8 条" << qint64(8) << "第 4 集评论 · 8";
        QTest::newRow("whole drama, hidden comments") << qint64(0) << QJsonValue(10) << qint64(10)
                                                      << "共 10 条评论，当前可查看 8 条" << qint64(10) << "全剧评论 · 10";
        QTest::newRow("no display_total") << qint64(0) << absent << qint64(8) << "" << qint64(8) << "全剧评论 · 8";
        // A display_total that is not a number is treated as absent, so it falls back to the total
        // of 8 and leaves no summary.
        QTest::newRow("display_total as text") << qint64(4) << QJsonValue("10") << qint64(8) << "" << qint64(8) << "第 4 集评论 · 8";
        // The fraction is cut off, not rounded: 9.9 becomes 9, which still exceeds 8 and so brings
        // up the summary.
        QTest::newRow("fractional display_total") << qint64(0) << QJsonValue(9.9) << qint64(9)
                                                  << "共 9 条评论，当前可查看 8 条" << qint64(9) << "全剧评论 · 9";
        QTest::newRow("display_total below total") << qint64(4) << QJsonValue(5) << qint64(5) << "" << qint64(8) << "第 4 集评论 · 8";
    }

    void totalsSummaryAndCount()
    {
        QFETCH(qint64, ep);
        QFETCH(QJsonValue, displayTotalField);
        QFETCH(qint64, displayTotal);
        QFETCH(QString, summary);
        QFETCH(qint64, count);
        QFETCH(QString, title);
        QJsonObject reply = pageReply(8, 8);
        if (!displayTotalField.isUndefined())
            reply.insert("display_total", displayTotalField);
        serve(reply);
        auto host = makeHost();
        // The host starts at 3, a value no row ends on, so each row must produce a change of
        // count. The view shows the host's number before its own first load.
        host->setComments(3);
        Session session;
        CommentsView view(&session, filmId, ep, 6, host.get());
        QCOMPARE(view.count(), qint64(3));
        QCOMPARE(view.placeholder(), QString("评论第 6 集"));
        QSignalSpy countChanges(&view, &CommentsView::countChanged);
        TaskRunner::run(view.load(true));
        QCOMPARE(view.available(), qint64(8));
        QCOMPARE(view.displayTotal(), displayTotal);
        QCOMPARE(view.summaryVisible(), !summary.isEmpty());
        QCOMPARE(view.summary(), summary);
        QCOMPARE(host->comments(), count);
        QCOMPARE(view.count(), count);
        // One load must notify once, even though several totals are updated along the way.
        QCOMPARE(countChanges.size(), 1);
        QCOMPARE(view.title(), title);
        QCOMPARE(queryOf(requests("GET").at(0)).value("ep"), QString::number(ep));
    }

    // The count goes to the host only while it still shows the film the
    // sheet was loaded for; a load outliving the sheet still writes it.
    void countWriteBack_data()
    {
        QTest::addColumn<QString>("meanwhile");
        QTest::addColumn<qint64>("hostCount");
        QTest::newRow("host unchanged") << "nothing" << qint64(12);
        QTest::newRow("host moved to another film") << "switch" << qint64(77);
        QTest::newRow("sheet destroyed") << "close sheet" << qint64(12);
        // The -1 is a filler: with the host gone there is nothing to compare, and the test skips
        // the check.
        QTest::newRow("host destroyed") << "destroy host" << qint64(-1);
    }

    void countWriteBack()
    {
        QFETCH(QString, meanwhile);
        QFETCH(qint64, hostCount);
        // Another film's own loads fail at once and touch no count.
        service().setFault("/video/999999", Fault{FaultKind::Status, 404, QString("no film"), {}});
        service().setFault("/video/999999/play", Fault{FaultKind::Status, 404, QString("no film"), {}});
        serve(pageReply(12, 12));
        auto host = makeHost();
        Session session;
        auto view = std::make_unique<CommentsView>(&session, filmId, 2, 2, host.get());
        // A QCoro task starts running when it is called, so the request is already on its way
        // here. Holding the task instead of running it opens the gap in which the host or the
        // sheet is changed.
        QCoro::Task<void> load = view->load(true);
        // All of this happens before the reply can arrive.
        if (meanwhile == "switch") {
            Film other;
            other.id = 999999;
            host->selectFeedFilm(other);
            // Set after the switch, so it stands for the new film's count. Were the old film's
            // reply written anyway, the host would show 12.
            host->setComments(77);
        } else if (meanwhile == "close sheet") {
            // The coroutine outlives the object it was started on. It must not touch the view
            // after the reply, yet the host still has to receive the 12.
            view.reset();
        } else if (meanwhile == "destroy host") {
            // The view was given a plain pointer to this host, so it has to notice the destruction
            // by itself before the reply comes in.
            host.reset();
        }
        TaskRunner::run(std::move(load));
        if (host)
            QCOMPARE(host->comments(), hostCount);
        if (view) {
            QCOMPARE(view->rowObjects().size(), 12);
            QCOMPARE(view->available(), qint64(12));
            QVERIFY(!view->loading());
            // The view's count follows the host, not its own reply: 77 after the switch although
            // 12 rows were loaded, and 0 once the host is gone.
            QCOMPARE(view->count(), host ? host->comments() : qint64(0));
        }
    }

    // An empty list has two texts, chosen by the totals: no comments at all, or comments that
    // exist but cannot be shown. The second also covers items that are not objects: they are
    // dropped, and with no display_total the total of 2 still says that comments exist.
    void emptyTexts_data()
    {
        QTest::addColumn<QJsonObject>("reply");
        QTest::addColumn<QString>("emptyText");
        QTest::newRow("none at all") << QJsonObject{{"items", QJsonArray()}, {"total", 0}, {"display_total", 0}}
                                     << "还没有评论";
        QTest::newRow("none listable") << QJsonObject{{"items", QJsonArray()}, {"total", 0}, {"display_total", 3}}
                                       << "暂无可展示的评论正文";
        QTest::newRow("rows") << pageReply(1, 1) << "";
        QTest::newRow("items not objects") << QJsonObject{{"items", QJsonArray{1, "x"}}, {"total", 2}} << "暂无可展示的评论正文";
    }

    void emptyTexts()
    {
        QFETCH(QJsonObject, reply);
        QFETCH(QString, emptyText);
        serve(reply);
        Session session;
        CommentsView view(&session, filmId, 1, 1, nullptr);
        // The task is held so that the text can be read between the start of the load and its
        // reply. Without that check, an empty sheet could claim there are no comments before it
        // knows.
        QCoro::Task<void> load = view.load(true);
        QCOMPARE(view.emptyText(), QString()); // nothing while the page is on its way
        TaskRunner::run(std::move(load));
        QCOMPARE(view.emptyText(), emptyText);
    }

    // Headers join nickname and source. "local" and an empty source both read as this site,
    // "imported" as a general outside source, and another name is shown after the outside label. A
    // missing nickname leaves its side blank but keeps the separator; missing content and replies
    // that are not a list give an empty text and no reply lines.
    void rowsCarryHeadersAndOneLevelOfReplies()
    {
        const QJsonObject nested{{"nickname", "深"}, {"content", "hidden"}};
        serve(QJsonObject{
            {"items", QJsonArray{
                QJsonObject{{"nickname", "小明"}, {"source", "local"}, {"content", "<b>好看</b>"},
                            {"replies", QJsonArray{
                                QJsonObject{{"nickname", "阿红"}, {"source", "imported"}, {"content", "同意"},
                                            {"replies", QJsonArray{nested}}},
                                QJsonObject{{"nickname", "阿蓝"}, {"source", "微博"}, {"content", "+1"}}}}},
                QJsonObject{{"source", ""}, {"content", "无名"}},
                QJsonObject{{"nickname", "x"}, {"source", "douyin"}, {"replies", "not a list"}},
            }},
            {"total", 3}});
        Session session;
        CommentsView view(&session, filmId, 1, 1, nullptr);
        TaskRunner::run(view.load(true));
        // One level of replies only: "hidden" is never a line.
        QCOMPARE(lines(view), (QStringList{"小明  ·  本站|<b>好看</b>", "> 阿红  ·  外部来源|同意", "> 阿蓝  ·  外部 · 微博|+1",
                                           "  ·  本站|无名", "x  ·  外部 · douyin|"}));
    }

    // Lengths count user-perceived characters after trimming.
    void lengthRule_data()
    {
        QTest::addColumn<QString>("text");
        // A null string marks a refused text; a sent one holds the trimmed form expected in the
        // request body.
        QTest::addColumn<QString>("sent"); // null: refused
        const QString thumb = QStringLiteral("👍🏽");                  // two code points
        // QString::size() counts UTF-16 units and would take this single emoji for several
        // characters. It has to count as one, which is below the minimum of two and is refused.
        const QString family = QStringLiteral("👨‍👩‍👧");                // five code points
        const QString accented = QStringLiteral("e\u0301");          // letter + combining mark
        const QString flag = QStringLiteral("🇨🇳");                  // two regional indicators
        QTest::newRow("1 CJK") << "好" << QString();
        QTest::newRow("2 CJK") << "好看" << "好看";
        QTest::newRow("1 family emoji") << family << QString();
        QTest::newRow("2 emoji with skin tone") << thumb + thumb << thumb + thumb;
        QTest::newRow("1 combining") << accented << QString();
        QTest::newRow("2 combining") << accented + accented << accented + accented;
        QTest::newRow("1 flag") << flag << QString();
        QTest::newRow("300 CJK") << QString(300, QChar(0x597D)) << QString(300, QChar(0x597D));
        QTest::newRow("301 CJK") << QString(301, QChar(0x597D)) << QString();
        QTest::newRow("300 emoji") << thumb.repeated(300) << thumb.repeated(300);
        QTest::newRow("301 emoji") << thumb.repeated(301) << QString();
        QTest::newRow("300 combining") << accented.repeated(300) << accented.repeated(300);
        QTest::newRow("301 combining") << accented.repeated(301) << QString();
        // Four characters of different make-up, repeated 75 times, give exactly 300. A count by
        // code units or code points would go over the limit and refuse it.
        QTest::newRow("300 mixed") << (QStringLiteral("好") + thumb + accented + family).repeated(75)
                                   << (QStringLiteral("好") + thumb + accented + family).repeated(75);
        // The ideographic space U+3000 is trimmed like the ASCII ones, so nothing is left to send.
        QTest::newRow("spaces only") << " \n\t\u3000 " << QString();
        QTest::newRow("2 inside spaces") << "  好看 \n\u3000" << "好看";
        QTest::newRow("1 inside spaces") << "\u3000 好 \n" << QString();
        QTest::newRow("300 inside spaces") << "  " + QString(300, QChar(0x597D)) + "\n" << QString(300, QChar(0x597D));
        QTest::newRow("inner line break kept") << "好\n看" << "好\n看";
    }

    void lengthRule()
    {
        QFETCH(QString, text);
        QFETCH(QString, sent);
        serve(QJsonObject{{"pending", true}});
        Session session;
        CommentsView view(&session, filmId, 0, 9, nullptr);
        view.setText(text);
        TaskRunner::run(view.post());
        QVERIFY(!view.busy());
        const auto posts = requests("POST");
        // A refusal happens before any request goes out, and the draft stays as typed, outer
        // spaces included, so the user can go on editing it.
        if (sent.isNull()) {
            QCOMPARE(view.message(), QString("请输入 2 至 300 字"));
            QCOMPARE(view.text(), text);
            QVERIFY(posts.isEmpty());
            QVERIFY(requests("GET").isEmpty());
        } else {
            QCOMPARE(posts.size(), 1);
            // The body carries the trimmed text and episode 9, the one being watched, not the 0
            // the list is filtered by.
            QCOMPARE(QJsonDocument::fromJson(posts.at(0).body).object(), (QJsonObject{{"content", sent}, {"ep", 9}}));
            // An accepted post reloads the list afterwards, so this also shows that the reload
            // leaves the message in place.
            QCOMPARE(view.message(), QString("评论已提交审核"));
        }
    }

    // Any of the 200 replies counts as accepted; just a boolean true in "pending" selects the text
    // about moderation. A refusal shows the server's own detail.
    void postOutcomes_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("pending") << 200 << QByteArray(R"({"pending":true})") << "评论已提交审核" << true;
        QTest::newRow("published") << 200 << QByteArray(R"({"pending":false})") << "评论已发布" << true;
        QTest::newRow("no flag") << 200 << QByteArray(R"({})") << "评论已发布" << true;
        QTest::newRow("flag as text") << 200 << QByteArray(R"({"pending":"true"})") << "评论已发布" << true;
        QTest::newRow("refused") << 400 << QByteArray(R"({"detail":"请输入 2 至 300 字"})") << "请输入 2 至 300 字" << false;
        QTest::newRow("signed out") << 401 << QByteArray(R"({"detail":"请先登录"})") << "请先登录" << false;
    }

    void postOutcomes()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, message);
        QFETCH(bool, accepted);
        // Rows of an earlier load; an accepted post reloads page 1 in their place.
        serve(pageReply(20, 40));
        Session session;
        CommentsView view(&session, filmId, 0, 4, nullptr);
        TaskRunner::run(view.load(true));
        // A second page is loaded first so that both outcomes can be told apart: a refused post
        // leaves page 2 with 40 rows, an accepted one goes back to page 1.
        serve(pageReply(20, 40, 20));
        TaskRunner::run(view.load(false));
        QCOMPARE(view.loadedPage(), qint64(2));

        serveRaw(status, body);
        view.setText(" 很好看 ");
        TaskRunner::run(view.post());
        QCOMPARE(view.message(), message);
        QVERIFY(!view.busy());
        QCOMPARE(requests("POST").size(), 1);
        const auto gets = requests("GET");
        if (accepted) {
            QCOMPARE(view.text(), QString());
            // Two loads from the setup plus one reload. The reload starts at page 1 whatever page
            // was reached before.
            QCOMPARE(gets.size(), 3);
            QCOMPARE(queryOf(gets.last()), (QMap<QString, QString>{{"ep", "0"}, {"page", "1"}, {"size", "20"}}));
            QCOMPARE(view.loadedPage(), qint64(1));
            QCOMPARE(view.rowObjects().size(), 0); // the pinned post reply lists nothing
        } else {
            QCOMPARE(view.text(), QString(" 很好看 "));
            QCOMPARE(gets.size(), 2);
            QCOMPARE(view.loadedPage(), qint64(2));
            QCOMPARE(view.rowObjects().size(), 40);
        }
    }

    void signedOutSendRaisesTheSignInSheet()
    {
        // The key that init() saved has to be cleared before the Session is built, otherwise it
        // would start signed in.
        SessionKey::save("");
        Session session;
        QVERIFY(!session.signedIn());
        CommentsView view(&session, filmId, 1, 1, nullptr);
        view.setText("好看好看");
        QSignalSpy closing(&view, &CommentsView::closeRequested);
        // send() is the button's action and checks the sign-in first, whereas post() goes straight
        // to the length check and the request. The draft must survive, as the user comes back to
        // it after signing in.
        view.send();
        QCOMPARE(closing.size(), 1);
        // The sheet closes first; the sign-in sheet rises a turn later.
        QVERIFY(!session.signIn());
        QTRY_VERIFY(session.signIn());
        QVERIFY(!view.busy());
        QCOMPARE(view.text(), QString("好看好看"));
        QVERIFY(requests("POST").isEmpty());
    }

    void doubleSendPostsOnce()
    {
        Session session;
        QVERIFY(session.signedIn());
        CommentsView view(&session, filmId, 2, 2, nullptr);
        serve(QJsonObject{{"pending", true}});
        view.setText("好看");
        view.send();
        // busy() must be set before send() returns. The second call comes with no turn of the
        // event loop between, so a flag set any later would let a duplicate comment through.
        QVERIFY(view.busy());
        view.send();
        QTRY_VERIFY(!view.busy());
        QCOMPARE(view.message(), QString("评论已提交审核"));
        QCOMPARE(requests("POST").size(), 1);
        QCOMPARE(requests("GET").size(), 1); // the one reload
    }

    // Follows one view through three showings: a load dropped in flight, one that completes, and
    // one that replaces the rows. The same object is reused, so state left over from a dropped
    // load would surface in the next.
    void sheetLoadStartsOnAppearAndIsDroppedOnDisappear()
    {
        stall();
        auto host = makeHost();
        host->setComments(5);
        Session session;
        CommentsView view(&session, filmId, 1, 1, host.get());
        view.appear();
        QVERIFY(view.loading());
        // Waits for the request to reach the service, so that disappear() drops a load that is
        // really waiting for its reply and not one that has yet to be sent.
        QTRY_COMPARE(requests("GET").size(), 1);
        view.disappear();
        QVERIFY(!view.loading());

        serve(pageReply(3, 3, 50));
        view.appear();
        QVERIFY(view.loading());
        QTRY_VERIFY(!view.loading());
        QCOMPARE(contents(view), (QStringList{"c50", "c51", "c52"}));
        QCOMPARE(view.loadedPage(), qint64(1));
        // The dropped load left the host at 5; the first completed one brings it to 3.
        QCOMPARE(host->comments(), qint64(3));
        QCOMPARE(view.title(), QString("第 1 集评论 · 3"));
        QCOMPARE(view.message(), QString()); // a cancelled load shows nothing

        // Shown again: it reloads from page 1 and replaces the rows.
        view.disappear();
        serve(pageReply(1, 1, 70));
        view.appear();
        QTRY_VERIFY(!view.loading());
        QCOMPARE(contents(view), QStringList{"c70"});
        // One GET for each showing: the stalled one, the first that completed and the reload. A
        // dropped load is not retried by itself.
        QCOMPARE(requests("GET").size(), 3);
    }
};

// Supplies the application object and the event loop that the timed waits turn. The class is
// declared in this source file, so the moc output included next has to come after it.
QTEST_MAIN(TestComments)
#include "tst_comments.moc"
