// The watching endpoints of the local service, through the app's API client,
// and its plain-http media listener.
#include "API.h"
#include "SessionKey.h"
#include "TestService.h"

#include <QEventLoop>
#include <QImage>
#include <QJsonArray>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSet>
#include <QTcpSocket>
#include <QTimer>
#include <QtTest>

using Fault = LocalService::Fault;
using FaultKind = LocalService::FaultKind;

// Lets a FaultKind be stored in a QVariant, which is how addColumn() and QFETCH carry it in
// mediaTransferBreaksMidway. The macro specializes a Qt template, so it stands at global scope,
// outside the unnamed namespace.
Q_DECLARE_METATYPE(LocalService::FaultKind)

namespace {
LocalService &service()
{
    return TestService::instance()->service();
}

// Runs the client's task to its result before returning, so that a test can state its requests one
// after the other. The body is optional because no body and an empty object are different
// requests.
QJsonObject call(const QString &path, const API::Query &query = {}, const QString &method = "GET",
                 std::optional<QJsonObject> body = std::nullopt)
{
    return TaskRunner::run(API::request(path, query, method, std::move(body)));
}

// The failure text of a request that must fail; empty when it succeeded.
QString failure(const QString &path, const QString &method, const QJsonObject &body)
{
    return TaskRunner::describe(TaskRunner::failureOf(API::request(path, {}, method, body))).message;
}

// Asks the service anew on each call, so a test sees the state left by the request before it. A
// reply without "video" gives an empty object, whose fields read as 0 or false.
QJsonObject video(int id)
{
    return call(QStringLiteral("/video/%1").arg(id)).value("video").toObject();
}

QJsonObject playBody(int film, int ep, bool allowCharge)
{
    return {{"video_id", film}, {"ep", ep}, {"allow_charge", allowCharge}};
}

// Looks the episode up by its number and not by its index, since a film may list its episodes
// backwards (film 8 does).
QJsonObject episode(int film, int ep)
{
    for (const QJsonValue &value : video(film).value("eps").toArray()) {
        if (value["ep"].toInt() == ep)
            return value.toObject();
    }
    return {};
}

// One HTTP/1.1 exchange on a raw socket, read until the body is complete or
// the server closes; `connected` tells whether the connection was still open.
struct RawReply {
    // Stays 0 when no complete head arrived, so a failed connection cannot pass for an HTTP
    // status.
    int status = 0;
    QMap<QByteArray, QByteArray> headers; // lower-case names
    QByteArray body;
    bool connected = false;
};

// Works below the HTTP client so that a test can see broken transfers and the state of the
// connection. It returns when Content-Length is reached, when stopAfterBody bytes have come, when
// the socket closes or fails, or when the hang guard fires. Each line in extraHeaders must bring
// its own CRLF, because only the blank line that ends the head is added here. Only the path of the
// URL is sent, not a query.
RawReply rawGet(const QUrl &url, const QByteArray &extraHeaders = {}, const QByteArray &method = "GET",
                qsizetype stopAfterBody = -1)
{
    QTcpSocket socket;
    QByteArray data;
    RawReply reply;
    // Offset of the blank line after the head, -1 until the whole head has arrived. It also marks
    // the head as parsed, so that check() does this once.
    qsizetype headEnd = -1;
    qint64 length = -1;
    QEventLoop loop;
    // Runs for each batch of bytes. A batch may end anywhere, even inside the head, so everything
    // is gathered in data and the end of the head is sought in the whole of it.
    const auto check = [&] {
        data += socket.readAll();
        if (headEnd < 0 && (headEnd = data.indexOf("\r\n\r\n")) >= 0) {
            const QList<QByteArray> lines = data.left(headEnd).split('\n');
            // "HTTP/1.1 206 Partial Content" split at its spaces has "206" at index 1. value()
            // gives an empty string for a malformed line instead of going out of bounds, and the
            // status is then 0.
            reply.status = lines.value(0).split(' ').value(1).toInt();
            for (qsizetype i = 1; i < lines.size(); ++i) {
                const qsizetype colon = lines[i].indexOf(':');
                // The lines were split at the line feed alone, so each value still ends in a
                // carriage return, which trimmed() takes off.
                reply.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
            }
            // A HEAD reply states the length of a body that it does not send, so waiting for that
            // many bytes would last until the hang guard. Without a Content-Length the value is
            // -1, and only stopAfterBody or the end of the connection stops the reading.
            length = method == "HEAD" ? 0 : reply.headers.value("content-length", "-1").toLongLong();
        }
        // The 4 is the blank line itself: with headEnd at 120 and 228 bytes read, 104 of them are
        // body.
        const qsizetype bodySize = headEnd < 0 ? 0 : data.size() - headEnd - 4;
        if (headEnd >= 0 && ((length >= 0 && bodySize >= length) || (stopAfterBody >= 0 && bodySize >= stopAfterBody)))
            loop.quit();
    };
    QObject::connect(&socket, &QTcpSocket::readyRead, &loop, check);
    QObject::connect(&socket, &QTcpSocket::disconnected, &loop, &QEventLoop::quit);
    QObject::connect(&socket, &QTcpSocket::errorOccurred, &loop, &QEventLoop::quit);
    QTimer::singleShot(TaskRunner::hangGuard, &loop, &QEventLoop::quit); // not a speed check
    socket.connectToHost(url.host(), quint16(url.port()));
    // connectToHost() only starts connecting. The request waits in the socket's buffer and goes
    // out once the event loop below runs.
    socket.write(method + ' ' + url.path(QUrl::FullyEncoded).toUtf8() + " HTTP/1.1\r\nHost: " + url.host().toUtf8()
                 + "\r\n" + extraHeaders + "\r\n");
    loop.exec();
    // Takes bytes that were still in the socket when the loop ended, such as those that came just
    // before the server closed.
    data += socket.readAll();
    if (headEnd >= 0)
        reply.body = data.mid(headEnd + 4);
    // Must be read before the socket goes out of scope, since its destructor closes the
    // connection.
    reply.connected = socket.state() == QAbstractSocket::ConnectedState;
    return reply;
}
}

// Qt Test runs the private slots as tests, apart from initTestCase() and init(), and a slot ending
// in _data supplies the rows for the test it is named after. The expected numbers rest on the
// fixed catalog of the service: 64 films, with prices, locked episodes and covers tied to
// particular film ids. A change to that catalog has to be followed here.
class TestServiceWatching : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // QVERIFY leaves the function on failure, so the next line is not reached without an
        // instance.
        QVERIFY(TestService::instance());
        // A fresh folder, so that the episodes are made by this run.
        service().setMediaFolder(TestService::instance()->scratchPath(QStringLiteral("media")));
    }

    // Runs before each test and each data row, because all of them share one service. The empty
    // session key means signed out, so a test that needs an account signs in itself.
    void init()
    {
        TestService::instance()->reset();
        service().resetWatching();
        SessionKey::save(QString());
    }

    void recommendationsPageToTheEnd()
    {
        const API::Query first{{"size", "20"}, {"seed", "12345"}, {"previous", "0"}, {"after", ""}};
        QList<int> ids;
        QList<qsizetype> pages;
        API::Query query = first;
        // The bound ends the test even if the cursor never becomes empty. The list of page sizes
        // would then be too long and the comparison below would fail.
        for (int guard = 0; guard < 10; ++guard) {
            const QJsonObject reply = call("/recommendations", query);
            const QJsonArray items = reply["items"].toArray();
            pages.append(items.size());
            for (const QJsonValue &item : items) {
                QVERIFY(item["title"].isString() && !item["title"].toString().isEmpty());
                QVERIFY(item["ep_count"].toInt() >= 6 && item["ep_count"].toInt() <= 40);
                ids.append(item["id"].toInt());
            }
            const QString cursor = reply["next_cursor"].toString();
            if (cursor.isEmpty())
                break;
            query["after"] = cursor;
        }
        QCOMPARE(pages, (QList<qsizetype>{20, 20, 20, 4}));
        // The pages add up to 64 ids, so 64 distinct ones mean that no film came twice.
        QCOMPARE(QSet<int>(ids.cbegin(), ids.cend()).size(), 64);

        // The same seed gives the same order; the last opening is not repeated.
        QCOMPARE(call("/recommendations", first)["items"][0]["id"].toInt(), ids.first());
        API::Query again = first;
        // Only "previous" changes from the first query; the seed stays. A different opening film
        // therefore comes from "previous" and not from another shuffle.
        again["previous"] = QString::number(ids.first());
        QVERIFY(call("/recommendations", again)["items"][0]["id"].toInt() != ids.first());
    }

    void catalogPages_data()
    {
        QTest::addColumn<API::Query>("query");
        QTest::addColumn<int>("total");
        QTest::addColumn<QString>("everyTag"); // every film carries it when set

        QTest::newRow("new") << API::Query{{"size", "20"}, {"sort", "new"}} << 64 << QString();
        QTest::newRow("animated") << API::Query{{"size", "20"}, {"sort", "hot"}, {"q", "漫剧"}} << 22
                                  << QStringLiteral("漫剧");
    }

    void catalogPages()
    {
        QFETCH(API::Query, query);
        QFETCH(int, total);
        QFETCH(QString, everyTag);
        QSet<int> seen;
        // Five pages go past the end for both rows, so empty pages are checked too, and they must
        // still report the full total.
        for (int page = 1; page <= 5; ++page) {
            query["page"] = QString::number(page);
            const QJsonObject reply = call("/catalog", query);
            QCOMPARE(reply["total"].toInt(), total);
            const QJsonArray items = reply["items"].toArray();
            // For 64 films page 4 expects 64 - 60 = 4 items, and page 5 expects 64 - 80 = -16,
            // raised to 0. For 22 films page 2 expects 2.
            QCOMPARE(items.size(), qBound(0, total - (page - 1) * 20, 20));
            for (const QJsonValue &item : items) {
                QVERIFY(!seen.contains(item["id"].toInt()));
                seen.insert(item["id"].toInt());
                if (!everyTag.isEmpty())
                    QVERIFY(item["tags"].toArray().contains(everyTag));
            }
        }
        // Together with the check for repeats above, this shows that the pages cover the whole
        // list with each film exactly once.
        QCOMPARE(seen.size(), total);
    }

    void filmEpisodes()
    {
        // Film 3: episodes 1-3 locked, 4-6 free, its last two not online.
        const QJsonObject film = video(3);
        const int count = film["ep_count"].toInt();
        const QJsonArray eps = film["eps"].toArray();
        QCOMPARE(eps.size(), count);
        QCOMPARE(film["ep_price"].toInt(), 40);
        for (const QJsonValue &ep : eps) {
            const int n = ep["ep"].toInt();
            // Free episodes lie in the middle here, so a rule that simply frees the first few
            // would fail. "unlocked" stays false even for the free ones, as it tells of purchases.
            QCOMPARE(ep["free"].toBool(), n >= 4 && n <= 6);
            QCOMPARE(ep["playable"].toBool(), n <= count - 2);
            QCOMPARE(ep["unlocked"].toBool(), false);
        }
        // Film 8 lists its episodes backwards; the client sorts them.
        const QJsonArray reversed = video(8).value("eps").toArray();
        QVERIFY(reversed.first()["ep"].toInt() > reversed.last()["ep"].toInt());
        QCOMPARE(failure("/video/999", "GET", {}), QStringLiteral("短剧不存在"));
    }

    void lockedEpisodeUnlocksWithCharge()
    {
        // Signed out, a locked episode cannot be bought.
        QCOMPARE(failure("/play", "POST", playBody(1, 5, true)), QStringLiteral("请先登录"));

        SessionKey::save(TestService::instance()->signInDemo());
        // Without consent to the charge the request fails and names the price, and the balance
        // must stay whole.
        const QString refused = failure("/play", "POST", playBody(1, 5, false));
        QVERIFY2(refused.contains("20"), qPrintable(refused)); // the price of film 1
        QCOMPARE(service().coins(LocalService::demoUsername), LocalService::demoCoins);

        const QJsonObject bought = call("/play", {}, "POST", playBody(1, 5, true));
        const QUrl url(bought["url"].toString());
        QCOMPARE(url.scheme(), QStringLiteral("http"));
        QCOMPARE(url.host(), QStringLiteral("127.0.0.1"));
        QCOMPARE(url.port(), int(service().mediaPort()));
        QCOMPARE(service().coins(LocalService::demoUsername), LocalService::demoCoins - 20);
        QVERIFY(episode(1, 5)["unlocked"].toBool());
        // Bought once: playing it again costs nothing.
        QCOMPARE(call("/play", {}, "POST", playBody(1, 5, true))["charged"].toInt(), 0);
        QCOMPARE(service().coins(LocalService::demoUsername), LocalService::demoCoins - 20);

        // One coin below the price of 20, the nearest balance that must be refused. The refusal
        // may neither take the 19 coins nor unlock the episode.
        service().setCoins(LocalService::demoUsername, 19);
        QCOMPARE(failure("/play", "POST", playBody(1, 6, true)), QStringLiteral("金币不足"));
        QCOMPARE(service().coins(LocalService::demoUsername), 19);
        QVERIFY(!episode(1, 6)["unlocked"].toBool());

        // Free, pre-bought, and not online.
        QVERIFY(!call("/play", {}, "POST", playBody(1, 1, false))["url"].toString().isEmpty());
        QVERIFY(!call("/play", {}, "POST", playBody(1, 4, false))["url"].toString().isEmpty());
        QCOMPARE(failure("/play", "POST", playBody(3, 27, true)), QStringLiteral("该集暂未上线"));
        // "allow_charge" must be a Boolean, as the app sends it.
        QCOMPARE(failure("/play", "POST", {{"video_id", 1}, {"ep", 5}, {"allow_charge", "true"}}),
                 QStringLiteral("请求格式不正确"));
    }

    void progressIsRecordedPerAccount()
    {
        const QJsonObject first{{"video_id", 7}, {"ep", 2}, {"position", 31}};
        QCOMPARE(failure("/progress", "POST", first), QStringLiteral("请先登录"));

        SessionKey::save(TestService::instance()->signInDemo());
        // Drops the refused request from above and the sign-in, so that exactly the two requests
        // below are counted.
        service().clearRequests();
        call("/progress", {}, "POST", first);
        call("/progress", {}, "POST", QJsonObject{{"video_id", 7}, {"ep", 3}, {"position", 5}});
        QList<QJsonObject> sent;
        for (const auto &request : service().requests()) {
            // The service records the full path with its /api prefix, while the client is given
            // the path without it.
            if (request.path == QLatin1String("/api/progress"))
                sent.append(QJsonDocument::fromJson(request.body).object());
        }
        QCOMPARE(sent.size(), 2);
        QCOMPARE(sent[0]["ep"].toInt(), 2);
        QCOMPARE(sent[1]["ep"].toInt(), 3);

        const QJsonObject film = video(7);
        // The later report replaces the earlier one for the film as a whole; progress is not kept
        // side by side for episodes 2 and 3.
        QCOMPARE(film["ep"].toInt(), 3);
        QCOMPARE(film["position"].toInt(), 5);
        // Another account does not see it.
        service().addAccount("viewer", "secret");
        SessionKey::save(service().tokenFor("viewer"));
        QCOMPARE(video(7).value("position").toInt(), 0);
    }

    // A number that is no whole 64-bit value is a malformed request, and the
    // progress held stays as it was.
    void progressRefusesNumbersBeyondRange_data()
    {
        QTest::addColumn<double>("position");
        QTest::newRow("1e300") << 1e300;
        QTest::newRow("-1e300") << -1e300;
        // The largest signed 64-bit value is 9223372036854775807. This is one more, and a double
        // holds it exactly, so it is the smallest positive whole number out of range.
        QTest::newRow("2^63") << 9223372036854775808.0;
        QTest::newRow("fraction") << 7.5;
    }
    void progressRefusesNumbersBeyondRange()
    {
        QFETCH(double, position);
        SessionKey::save(TestService::instance()->signInDemo());
        // Sets a known progress first. The refused requests below name episode 3, so any part of
        // them that was applied would show in the final comparison.
        call("/progress", {}, "POST", QJsonObject{{"video_id", 7}, {"ep", 2}, {"position", 12}});
        QCOMPARE(failure("/progress", "POST", {{"video_id", 7}, {"ep", 3}, {"position", position}}),
                 QStringLiteral("请求格式不正确"));
        QCOMPARE(failure("/progress", "POST", {{"video_id", position}, {"ep", 3}, {"position", 1}}),
                 QStringLiteral("请求格式不正确"));
        const QJsonObject film = video(7);
        QCOMPARE(film["ep"].toInt(), 2);
        QCOMPARE(film["position"].toInt(), 12);
    }

    void likeAndFavoriteToggle()
    {
        SessionKey::save(TestService::instance()->signInDemo());
        // The films come with counts of their own, so later values are compared with these and not
        // with fixed numbers.
        const QJsonObject before = call("/video/7/like");
        QCOMPARE(before["liked"].toBool(), false);
        const int likes = before["likes"].toInt();
        const int favorites = before["favorites"].toInt();

        const QJsonObject liked = call("/video/7/like", {}, "PUT", QJsonObject{{"liked", true}});
        QCOMPARE(liked["liked"].toBool(), true);
        QCOMPARE(liked["likes"].toInt(), likes + 1);
        // Setting the same state twice counts once.
        QCOMPARE(call("/video/7/like", {}, "PUT", QJsonObject{{"liked", true}})["likes"].toInt(), likes + 1);
        QCOMPARE(call("/video/7/like", {}, "PUT", QJsonObject{{"liked", false}})["likes"].toInt(), likes);
        QCOMPARE(failure("/video/7/like", "PUT", {{"liked", "true"}}), QStringLiteral("请求格式不正确"));

        // This request names no wanted state: each POST flips the favorite, so sending it twice
        // undoes it. The like above is a PUT that carries its state and can be repeated without
        // effect.
        QCOMPARE(call("/favorite", {}, "POST", QJsonObject{{"video_id", 7}})["favorite"].toBool(), true);
        QCOMPARE(call("/video/7/like")["favorites"].toInt(), favorites + 1);
        QCOMPARE(video(7).value("favorite").toBool(), true);
        QCOMPARE(call("/favorite", {}, "POST", QJsonObject{{"video_id", 7}})["favorite"].toBool(), false);
        QCOMPARE(call("/video/7/like")["favorites"].toInt(), favorites);
    }

    void personalListsFollowTheAccount()
    {
        const API::Query page{{"size", "24"}, {"page", "1"}, {"sort", "hot"}};
        QCOMPARE(TaskRunner::describe(TaskRunner::failureOf(API::request("/history", page))).message,
                 QStringLiteral("请先登录"));
        SessionKey::save(TestService::instance()->signInDemo());
        call("/progress", {}, "POST", QJsonObject{{"video_id", 7}, {"ep", 5}, {"position", 120}});
        // Film 9 is reported after film 7 and must therefore lead the history, although its
        // position is far smaller.
        call("/progress", {}, "POST", QJsonObject{{"video_id", 9}, {"ep", 1}, {"position", 3}});
        call("/favorite", {}, "POST", QJsonObject{{"video_id", 12}});

        const QJsonArray history = call("/history", page)["items"].toArray();
        QCOMPARE(history.size(), 2);
        QCOMPARE(history[0].toObject().value("id").toInt(), 9); // latest first
        QCOMPARE(history[1].toObject().value("ep").toInt(), 5);
        QCOMPARE(history[1].toObject().value("position").toInt(), 120);
        const QJsonObject favorites = call("/favorites", page);
        QCOMPARE(favorites["total"].toInt(), 1);
        QCOMPARE(favorites["items"].toArray().first().toObject().value("id").toInt(), 12);
    }

    void searchByWord()
    {
        const QJsonObject found = call("/search", {{"size", "24"}, {"page", "1"}, {"sort", "hot"}, {"kw", "豪门千金"}});
        // Eight hits fit on one page of 24, so the loop below looks at all of them.
        QCOMPARE(found["total"].toInt(), 8);
        for (const QJsonValue &item : found["items"].toArray())
            QVERIFY(item.toObject().value("title").toString().contains(QStringLiteral("豪门千金")));
    }

    void commentTotalsAddUp()
    {
        const QJsonObject film = video(7);
        // Episode 0 asks for the comments of the whole film. A page size of 1 is enough because
        // only the totals are compared.
        const QJsonObject whole = call("/comments/7", {{"ep", "0"}, {"size", "1"}});
        QVERIFY(whole["display_total"].toInt() >= whole["total"].toInt());
        QVERIFY(whole["total"].toInt() > 0);
        QCOMPARE(call("/video/7/like")["comments_count"].toInt(), whole["display_total"].toInt());
        int sum = 0;
        for (int ep = 1; ep <= film["ep_count"].toInt(); ++ep)
            sum += call("/comments/7", {{"ep", QString::number(ep)}, {"size", "1"}})["total"].toInt();
        QCOMPARE(sum, whole["total"].toInt());
    }

    void mediaWithLengthAndRanges()
    {
        const QUrl url(call("/play", {}, "POST", playBody(5, 1, false))["url"].toString());
        const RawReply whole = rawGet(url);
        QCOMPARE(whole.status, 200);
        QCOMPARE(whole.headers.value("content-type"), QByteArray("video/mp4"));
        QCOMPARE(whole.headers.value("accept-ranges"), QByteArray("bytes"));
        QCOMPARE(qsizetype(whole.headers.value("content-length").toLongLong()), whole.body.size());
        // An MP4 file begins with a four-byte box size followed by the type "ftyp", so bytes 4 to
        // 7 are known without knowing the rest. The range request below relies on the same four
        // bytes.
        QCOMPARE(whole.body.mid(4, 4), QByteArray("ftyp"));
        const QByteArray size = QByteArray::number(whole.body.size());

        const RawReply head = rawGet(url, {}, "HEAD");
        QCOMPARE(head.headers.value("content-length"), size);
        QVERIFY(head.body.isEmpty());

        // Both ends of a byte range are included, so 4-7 is four bytes.
        const RawReply part = rawGet(url, "Range: bytes=4-7\r\n");
        QCOMPARE(part.status, 206);
        QCOMPARE(part.body, QByteArray("ftyp"));
        QCOMPARE(part.headers.value("content-range"), "bytes 4-7/" + size);
        const RawReply tail = rawGet(url, "Range: bytes=-10\r\n");
        QCOMPARE(tail.body, whole.body.right(10));
        // Offsets start at 0, so a range that starts at the size is the first one with nothing to
        // send. The 416 reply gives the size in place of a range.
        const RawReply beyond = rawGet(url, "Range: bytes=" + size + "-\r\n");
        QCOMPARE(beyond.status, 416);
        QCOMPARE(beyond.headers.value("content-range"), "bytes */" + size);

        QCOMPARE(rawGet(service().mediaBaseURL().resolved(QUrl("/media/3/27.mp4"))).status, 404); // not online
    }

    void mediaTransferBreaksMidway_data()
    {
        QTest::addColumn<FaultKind>("kind");
        QTest::addColumn<bool>("stillOpen");
        QTest::addColumn<int>("readUntil"); // body bytes; -1: until the server closes
        QTest::newRow("drop") << FaultKind::Drop << false << -1;
        // A stalled server neither sends more nor closes, so the reader has to stop by itself at
        // the 100 bytes that the fault lets through. Otherwise it would wait for the hang guard.
        QTest::newRow("stall") << FaultKind::Stall << true << 100;
    }

    void mediaTransferBreaksMidway()
    {
        QFETCH(FaultKind, kind);
        QFETCH(bool, stillOpen);
        QFETCH(int, readUntil);
        const QUrl url = service().mediaBaseURL().resolved(QUrl("/media/1/1.mp4"));
        Fault fault;
        fault.kind = kind;
        fault.partialBytes = 100;
        service().setFault(url.path(), fault);
        const RawReply reply = rawGet(url, {}, "GET", readUntil);
        QCOMPARE(reply.status, 200);
        // The reply must promise more than it delivers; a body of 100 bytes would otherwise be
        // complete and no break would be tested.
        QVERIFY(reply.headers.value("content-length").toLongLong() > 100);
        QCOMPARE(reply.body.size(), qsizetype(100));
        QCOMPARE(reply.connected, stillOpen);
        service().clearFaults();
        // With the fault gone the same URL delivers all the bytes that the broken reply had
        // announced.
        QCOMPARE(rawGet(url).body.size(), qsizetype(reply.headers.value("content-length").toLongLong()));
    }

    void covers()
    {
        // Posters on the API host, as the app fetches them.
        QNetworkReply *reply = API::network()->get(QNetworkRequest(API::baseURL().resolved(QUrl("/covers/12.jpg"))));
        QSignalSpy finished(reply, &QNetworkReply::finished);
        QVERIFY(finished.wait(int(TaskRunner::hangGuard.count())));
        QCOMPARE(reply->error(), QNetworkReply::NoError);
        const QImage poster = QImage::fromData(reply->readAll(), "JPG");
        reply->deleteLater();
        QCOMPARE(poster.size(), QSize(240, 320));

        // Film 13's cover answers with a web page.
        const RawReply html = rawGet(service().mediaBaseURL().resolved(QUrl("/covers/13.jpg")));
        // The status is a success, so only the content type and the failed decoding reveal that
        // this is no picture.
        QCOMPARE(html.status, 200);
        QVERIFY(html.headers.value("content-type").startsWith("text/html"));
        QVERIFY(QImage::fromData(html.body).isNull());
    }
};

// Uses a QCoreApplication, so the test needs no display; QImage works without one.
QTEST_GUILESS_MAIN(TestServiceWatching)
#include "tst_service_watching.moc"
