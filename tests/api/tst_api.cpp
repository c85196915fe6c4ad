// The API client over real HTTPS against the local service.
#include "API.h"
#include "MemoryTokenBackend.h"
#include "SessionKey.h"
#include "TestService.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QScopeGuard>
#include <QTimer>
#include <QUrlQuery>
#include <QtTest>

#include <mutex>

using namespace std::chrono_literals;
using Fault = LocalService::Fault;
using FaultKind = LocalService::FaultKind;
using Kind = Failure::Kind;

// addColumn and QFETCH handle values through their meta-type, so the fault types are declared as
// such to serve as data columns.
Q_DECLARE_METATYPE(LocalService::Fault)
Q_DECLARE_METATYPE(LocalService::FaultKind)

namespace {
LocalService &service()
{
    return TestService::instance()->service();
}

LocalService::RecordedRequest lastRequest()
{
    const auto requests = service().requests();
    // With nothing recorded an empty request comes back, so a test fails on its comparison instead
    // of reading past the list.
    return requests.isEmpty() ? LocalService::RecordedRequest{} : requests.last();
}

// application/x-www-form-urlencoded, the way servers read a query: "+" is a space.
QList<std::pair<QString, QString>> formDecode(const QByteArray &raw)
{
    QList<std::pair<QString, QString>> items;
    if (raw.isEmpty())
        return items;
    for (QByteArray part : raw.split('&')) {
        // Pluses turn into spaces before the percent signs are decoded: "a+b" gives "a b", while
        // "a%2Bb" keeps its plus. The other way round both would read "a b".
        part.replace('+', ' ');
        // Splitting comes before decoding too, so an encoded "&" or "=" stays part of its name or
        // value; a part without "=" is a name with an empty value.
        const qsizetype equals = part.indexOf('=');
        const QByteArray name = equals < 0 ? part : part.left(equals);
        const QByteArray value = equals < 0 ? QByteArray() : part.mid(equals + 1);
        items.append({QString::fromUtf8(QByteArray::fromPercentEncoding(name)),
                      QString::fromUtf8(QByteArray::fromPercentEncoding(value))});
    }
    return items;
}

// Warnings from any thread while a WarningCapture lives.
class WarningCapture {
public:
    // The handler is a plain function with no object behind it, which is why the state is static.
    // Captures therefore must not overlap: a second one would take record itself for the previous
    // handler and call it without end.
    WarningCapture() { s_previous = qInstallMessageHandler(record); }
    ~WarningCapture() { qInstallMessageHandler(s_previous); }
    QStringList warnings() const
    {
        std::lock_guard lock(s_mutex);
        return s_warnings;
    }

private:
    static void record(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        if (type == QtWarningMsg || type == QtCriticalMsg) {
            // Messages may come from another thread while the test reads the list. The lock ends
            // before the message is passed on, so the previous handler runs without it.
            std::lock_guard lock(s_mutex);
            s_warnings << message;
        }
        s_previous(type, context, message);
    }
    static inline std::mutex s_mutex;
    static inline QStringList s_warnings;
    static inline QtMessageHandler s_previous = nullptr;
};

// A store that says when it is first asked, then waits for its gate.
class AskedTokenBackend : public GatedTokenBackend {
public:
    AskedTokenBackend(QByteArray data, std::shared_ptr<QSemaphore> gate, std::shared_ptr<QSemaphore> asked)
        : GatedTokenBackend(std::move(data), std::move(gate)), m_asked(std::move(asked))
    {
    }
    std::optional<QByteArray> find() override
    {
        // Signalled before the wait: a test that holds the gate back learns here that the asking
        // thread has reached the store. After the base call the signal would come once the gate
        // was open, too late for that.
        m_asked->release();
        return GatedTokenBackend::find();
    }

private:
    std::shared_ptr<QSemaphore> m_asked;
};

API::Query toQuery(const QList<std::pair<QString, QString>> &items)
{
    API::Query query;
    for (const auto &[name, value] : items)
        query.insert(name, value);
    return query;
}

Fault rawFault(int status, const QByteArray &body, const QByteArray &contentType = "application/json")
{
    Fault fault;
    fault.kind = FaultKind::RawBody;
    fault.status = status;
    fault.body = body;
    fault.contentType = contentType;
    return fault;
}

Fault statusFault(int status, std::optional<QString> detail)
{
    Fault fault;
    fault.kind = FaultKind::Status;
    fault.status = status;
    // No detail and an empty detail are different cases: replyMapping expects the general message
    // for the first and an empty message for the second.
    fault.detail = std::move(detail);
    return fault;
}

Fault plainFault(FaultKind kind)
{
    Fault fault;
    fault.kind = kind;
    return fault;
}

// For requests that should succeed: a failure leaves it as an exception. Where a failure is the
// expected outcome, outcomeOf and failureOf turn it into data to compare.
QJsonObject runRequest(const QString &path, const API::Query &query = {}, const QString &method = "GET",
                       std::optional<QJsonObject> body = std::nullopt)
{
    return TaskRunner::run(API::request(path, query, method, std::move(body)));
}

// The reply of a GET, or how it failed.
std::pair<QJsonObject, TaskRunner::FailureInfo> outcomeOf(const QString &path)
{
    QJsonObject result;
    std::exception_ptr error;
    try {
        result = TaskRunner::run(API::request(path));
    } catch (...) {
        // Kept as a pointer and described after the handler. On success it stays null and the
        // described failure has no kind, which is how callers tell the two apart.
        error = std::current_exception();
    }
    return {result, TaskRunner::describe(error)};
}

TaskRunner::FailureInfo failureOf(const QString &path, const QString &method = "GET",
                                  std::optional<QJsonObject> body = std::nullopt)
{
    return TaskRunner::describe(TaskRunner::failureOf(API::request(path, {}, method, std::move(body))));
}
}

class TestAPI : public QObject {
    Q_OBJECT

    std::chrono::milliseconds m_idleTimeout{};

private slots:
    void initTestCase()
    {
        QVERIFY(TestService::instance());
        // Remembered because transportFailures shortens this shared limit; cleanup puts it back.
        m_idleTimeout = API::idleTimeout();
    }

    void init()
    {
        // Every test and data row starts from a reset service and signed out, since an empty token
        // means no Authorization header.
        TestService::instance()->reset();
        SessionKey::save(QString());
    }

    void cleanup()
    {
        // QtTest runs this after a failed check too, so a shortened limit or a leftover fault does
        // not reach the next test.
        API::setIdleTimeout(m_idleTimeout);
        TestService::instance()->reset();
    }

    void urlWithoutQueryHasNoQuestionMark()
    {
        const QUrl url = API::requestURL("/account/profile", {});
        QCOMPARE(url.toString(QUrl::FullyEncoded),
                 TestService::instance()->baseURL().toString() + "/api/account/profile");
        // QUrl tells an empty query from an absent one, so this also refuses an address ending in
        // a bare "?".
        QVERIFY(!url.hasQuery());
    }

    void queryDecodesBackExactly_data()
    {
        QTest::addColumn<API::Query>("query");
        QTest::addColumn<QByteArray>("raw"); // checked when set

        // QByteArray("") is empty but not null, so this row does check that nothing was sent; a
        // default QByteArray() skips the comparison of the raw bytes.
        QTest::newRow("none") << API::Query{} << QByteArray("");
        QTest::newRow("one pair") << API::Query{{"page", "2"}} << QByteArray("page=2");
        QTest::newRow("two pairs") << API::Query{{"page", "2"}, {"kind", "hot"}} << QByteArray();
        // Characters with a meaning of their own inside a query, in names as well as values, plus
        // leading, doubled and trailing spaces that a trimming encoder would lose.
        QTest::newRow("plus, ampersand, equals, space")
            << API::Query{{"a+b", "1+1=2"}, {"x&y", "p&q=r"}, {"with space", " a  b "}} << QByteArray();
        QTest::newRow("percent, hash, question mark") << API::Query{{"p%", "100%#frag?x=1"}} << QByteArray();
        QTest::newRow("chinese") << API::Query{{"关键词", "甜宠 短剧+"}} << QByteArray();
        QTest::newRow("empty value") << API::Query{{"q", ""}} << QByteArray("q=");
    }

    void queryDecodesBackExactly()
    {
        QFETCH(API::Query, query);
        QFETCH(QByteArray, raw);

        runRequest("/echo", query);
        const auto request = lastRequest();
        QCOMPARE(request.path, QString("/api/echo"));
        if (!raw.isNull())
            QCOMPARE(request.rawQuery, raw);

        const auto formItems = formDecode(request.rawQuery);
        // Sizes are compared on the lists, before toQuery, so an item sent twice shows up.
        QCOMPARE(formItems.size(), query.size());
        QCOMPARE(toQuery(formItems), query);

        // QUrlQuery leaves "+" as it is, unlike formDecode. Both readings give the same query only
        // when a space travels as %20 and a plus as %2B.
        const auto urlItems = QUrlQuery(QString::fromUtf8(request.rawQuery)).queryItems(QUrl::FullyDecoded);
        QCOMPARE(urlItems.size(), query.size());
        QCOMPARE(toQuery(urlItems), query);
    }

    void pathCharactersStayInThePath()
    {
        runRequest("/echo/短剧 #1?x=1");
        const auto request = lastRequest();
        // The recorded path is decoded, so "#" and "?" appear here as typed. Sent unencoded, "#"
        // would have cut the address short and the rest would not have arrived as path.
        QCOMPARE(request.path, QString("/api/echo/短剧 #1?x=1"));
        QVERIFY(request.rawQuery.isEmpty());
    }

    void authorizationFollowsTheStore()
    {
        // Signed out, signed in, signed out again, without a restart in between, so a token held
        // over from an earlier request would show. The middle step also proves the spelling of the
        // header name on which both absence checks depend.
        runRequest("/echo");
        QVERIFY(!lastRequest().headers.contains("authorization"));

        // Stored between two requests: the very next one carries it.
        SessionKey::save("token-1");
        runRequest("/echo");
        QCOMPARE(lastRequest().headers.value("authorization"), QByteArray("Bearer token-1"));
        // Only there: never in the address.
        QVERIFY(!lastRequest().path.contains("token-1"));
        QVERIFY(!lastRequest().rawQuery.contains("token-1"));

        SessionKey::save(QString());
        runRequest("/echo");
        QVERIFY(!lastRequest().headers.contains("authorization"));
    }

    void bodyAndContentType_data()
    {
        QTest::addColumn<QString>("method");
        // Tells "no body" from "an empty object", as the body column holds an empty QJsonObject in
        // both cases.
        QTest::addColumn<bool>("hasBody");
        QTest::addColumn<QJsonObject>("body");
        QTest::addColumn<QByteArray>("exact"); // checked when set

        QTest::newRow("GET without body") << "GET" << false << QJsonObject() << QByteArray();
        QTest::newRow("POST without body") << "POST" << false << QJsonObject() << QByteArray();
        QTest::newRow("POST empty object") << "POST" << true << QJsonObject() << QByteArray("{}");
        QTest::newRow("PATCH chinese")
            << "PATCH" << true << QJsonObject{{"nickname", "新名字"}} << QByteArray();
        QTest::newRow("PUT nested")
            << "PUT" << true
            << QJsonObject{{"ids", QJsonArray{1, 2, 3}}, {"meta", QJsonObject{{"ok", true}, {"none", QJsonValue::Null}}}}
            << QByteArray();
    }

    void bodyAndContentType()
    {
        QFETCH(QString, method);
        QFETCH(bool, hasBody);
        QFETCH(QJsonObject, body);
        QFETCH(QByteArray, exact);

        runRequest("/echo", {}, method, hasBody ? std::optional(body) : std::nullopt);
        const auto request = lastRequest();
        QCOMPARE(request.method, method);
        if (!hasBody) {
            QVERIFY(request.body.isEmpty());
            // Without a body there must be no type either, whatever the method.
            QVERIFY(!request.headers.contains("content-type"));
            return;
        }
        QCOMPARE(request.headers.value("content-type"), QByteArray("application/json"));
        QJsonParseError error{};
        const QJsonDocument sent = QJsonDocument::fromJson(request.body, &error);
        QCOMPARE(error.error, QJsonParseError::NoError);
        // Compared as parsed objects, so key order and spacing are free; the exact bytes are
        // checked just for the empty object.
        QCOMPARE(sent.object(), body);
        if (!exact.isNull())
            QCOMPARE(request.body, exact);
    }

    void replyMapping_data()
    {
        QTest::addColumn<Fault>("fault");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QJsonObject>("object");
        QTest::addColumn<QString>("message");

        // The rule behind the rows: a status from 200 to 299 succeeds, and a body that is not an
        // object then gives an empty one; other statuses fail with the body's "detail" if it is a
        // string, or else with this general text.
        const QString unavailable = "服务暂不可用";
        QTest::newRow("204 empty") << rawFault(204, "", "") << true << QJsonObject() << QString();
        QTest::newRow("200 array") << rawFault(200, "[1,2,{\"a\":1}]") << true << QJsonObject() << QString();
        QTest::newRow("200 text") << rawFault(200, "hello", "text/plain") << true << QJsonObject() << QString();
        QTest::newRow("299 object") << rawFault(299, "{\"a\":[1]}") << true << QJsonObject{{"a", QJsonArray{1}}}
                                    << QString();
        QTest::newRow("300 detail") << rawFault(300, "{\"detail\":\"x\"}") << false << QJsonObject() << "x";
        QTest::newRow("400 detail") << statusFault(400, "用户名已存在") << false << QJsonObject() << "用户名已存在";
        // An empty string is still a string, so it is passed on instead of the general text.
        QTest::newRow("400 empty detail") << statusFault(400, "") << false << QJsonObject() << "";
        QTest::newRow("500 HTML") << rawFault(500, "<html><body>Bad Gateway</body></html>", "text/html") << false
                                  << QJsonObject() << unavailable;
        QTest::newRow("422 array detail") << rawFault(422, "{\"detail\":[{\"loc\":[\"body\",\"x\"],\"msg\":\"bad\"}]}")
                                          << false << QJsonObject() << unavailable;
        QTest::newRow("401 number detail") << rawFault(401, "{\"detail\":42}") << false << QJsonObject()
                                           << unavailable;
        QTest::newRow("503 without detail") << statusFault(503, std::nullopt) << false << QJsonObject()
                                            << unavailable;
        QTest::newRow("404 truncated JSON") << rawFault(404, "{\"detail\":\"abc") << false << QJsonObject()
                                            << unavailable;
    }

    void replyMapping()
    {
        QFETCH(Fault, fault);
        QFETCH(bool, ok);
        QFETCH(QJsonObject, object);
        QFETCH(QString, message);

        service().setFault("/echo", fault);
        const auto [result, failure] = outcomeOf("/echo");
        if (ok) {
            QVERIFY2(!failure.kind, qPrintable(failure.message));
            QCOMPARE(result, object);
        } else {
            QCOMPARE(failure.kind, std::optional(Kind::Api));
            QCOMPARE(failure.message, message);
        }
    }

    // Before the store has answered at launch (a keychain waiting on a
    // prompt), requests wait for the token without holding the UI thread,
    // then go out with it; one cancelled meanwhile never goes out.
    void requestsWaitForTheStoreOffTheUIThread()
    {
        auto gate = std::make_shared<QSemaphore>(0);
        SessionKey::setBackend(std::make_unique<GatedTokenBackend>(QByteArray("stored"), gate));
        // Runs on an early return from a failed check as well. The gate opens first, so a thread
        // still waiting in the store can leave it; the plain store then serves the following
        // tests.
        const auto restore = qScopeGuard([gate] {
            gate->release();
            SessionKey::setBackend(std::make_unique<MemoryTokenBackend>());
        });
        // Both requests are made while the gate is shut: one to be dropped during the wait, one to
        // go through afterwards.
        CancelSource dropped;
        auto cancelled = API::request("/echo", {}, "GET", std::nullopt, dropped.token());
        auto waiting = API::request("/echo");

        int ticks = 0;
        QTimer clock;
        connect(&clock, &QTimer::timeout, this, [&ticks] { ++ticks; });
        clock.start(10);
        // The UI thread keeps turning while the store holds the token back.
        QTRY_VERIFY2(ticks >= 5, qPrintable(QString::number(ticks)));
        // The event loop has turned by now, so a request sent without waiting for its token has
        // had its chance to arrive.
        QVERIFY(service().requests().isEmpty());

        // Cancelled before the gate opens; in the other order this request could go out ahead of
        // its cancel.
        dropped.cancel();
        gate->release();
        TaskRunner::run(std::move(waiting));
        QCOMPARE(lastRequest().headers.value("authorization"), QByteArray("Bearer stored"));
        QCOMPARE(TaskRunner::describe(TaskRunner::failureOf(std::move(cancelled))).kind, std::optional(Kind::Cancelled));
        // The one request is the waiting one; the dropped one left no trace at the service.
        QCOMPARE(service().requests().size(), 1);
    }

    void cancellationIsNotAnAPIError_data()
    {
        QTest::addColumn<bool>("beforeSending");
        QTest::newRow("while the service stalls") << false;
        QTest::newRow("before sending") << true;
    }

    void cancellationIsNotAnAPIError()
    {
        QFETCH(bool, beforeSending);
        // The stall withholds the answer, so the cancel is what ends the request in both rows.
        service().setFault("/echo", plainFault(FaultKind::Stall));
        CancelSource source;
        if (beforeSending)
            source.cancel();
        auto task = API::request("/echo", {}, "GET", std::nullopt, source.token());
        if (!beforeSending) {
            // Waiting for the service to record the request puts the cancel in mid-flight; sooner,
            // it could overtake the sending and repeat the other row.
            QTRY_VERIFY(!service().requests().isEmpty());
            source.cancel();
        }
        const auto failure = TaskRunner::describe(TaskRunner::failureOf(std::move(task)));
        QCOMPARE(failure.kind, std::optional(Kind::Cancelled));
    }

    void answerQueuedBehindAnEnd_data()
    {
        QTest::addColumn<Fault>("fault");
        QTest::addColumn<bool>("cancel");
        QTest::addColumn<QString>("message");
        // Left to itself this answer would fail with its detail as an API error; the test expects
        // the cancel to win, and compares no message.
        QTest::newRow("cancelled") << statusFault(402, QStringLiteral("本集需要解锁")) << true << QString();
        QTest::newRow("failure over the cap")
            << rawFault(500, QByteArray(API::maxReplyBytes + 1, 'x'), "text/plain") << false << API::tooLargeMessage;
    }

    // A transfer ended on our side (cancelled, or over the cap) while its
    // whole answer, a failure, is already queued from the network thread:
    // the caller hears of the end, and the queued failure is no second error.
    void answerQueuedBehindAnEnd()
    {
        QFETCH(Fault, fault);
        QFETCH(bool, cancel);
        QFETCH(QString, message);
        WarningCapture capture;
        // Over an open connection, as in the app: a new one's handshake
        // would wait for the held thread.
        runRequest("/echo");
        // Forgets the warm-up request, which would otherwise satisfy the wait for a recorded
        // request below at once.
        service().clearRequests();
        service().setFault("/echo", fault);
        CancelSource source;
        auto ended = API::request("/echo", {}, "GET", std::nullopt, source.token());
        // The requests' thread, once it has sent that, is held by a request
        // that waits for the store.
        auto gate = std::make_shared<QSemaphore>(0);
        // Two semaphores: the test waits on asked to know that the thread has reached the store,
        // and the thread waits on gate until the test lets it go.
        auto asked = std::make_shared<QSemaphore>(0);
        // Installed after the request above was made, since with this store in place that request
        // would itself wait for the token.
        SessionKey::setBackend(std::make_unique<AskedTokenBackend>(QByteArray("stored"), gate, asked));
        const auto restore = qScopeGuard([gate] {
            gate->release();
            SessionKey::setBackend(std::make_unique<MemoryTokenBackend>());
        });
        auto held = API::request("/profile");
        // Without this wait the cancel could be handled before the thread is held, and the answer
        // would have nothing to queue behind.
        QVERIFY(asked->tryAcquire(1, 5000));
        if (cancel)
            source.cancel();
        QTRY_VERIFY(!service().requests().isEmpty());
        // The answer reaches the network thread and is queued; nothing
        // tells when, so it is given a moment.
        QTest::qWait(300);
        // From here the thread works through what piled up: the end of the transfer and the answer
        // behind it.
        gate->release();

        const auto failure = TaskRunner::describe(TaskRunner::failureOf(std::move(ended)));
        QCOMPARE(failure.kind, std::optional(cancel ? Kind::Cancelled : Kind::Api));
        if (!cancel)
            QCOMPARE(failure.message, message);
        // Answered (a 404) after whatever the ended reply still had queued.
        TaskRunner::failureOf(std::move(held));
        // Checked last, as a warning may still come until the held request has been answered.
        QVERIFY2(capture.warnings().isEmpty(), qPrintable(capture.warnings().join(u'\n')));
    }

    void transportFailures_data()
    {
        QTest::addColumn<FaultKind>("kind");
        QTest::newRow("idle limit runs out") << FaultKind::Stall;
        QTest::newRow("connection dropped") << FaultKind::Drop;
    }

    void transportFailures()
    {
        QFETCH(FaultKind, kind);
        // Short enough to let the stalled row end soon; the dropped connection does not depend on
        // it.
        API::setIdleTimeout(300ms);
        service().setFault("/echo", plainFault(kind));
        const auto failure = failureOf("/echo");
        QCOMPARE(failure.kind, std::optional(Kind::Transport));
        QVERIFY(!failure.message.isEmpty());
        // Shows that the failure came after the request had arrived, not from a connection that
        // was refused.
        QVERIFY(!service().requests().isEmpty());

        // The client is usable again once the fault is gone.
        service().clearFaults();
        QCOMPARE(runRequest("/echo").value("path").toString(), QString("/api/echo"));
    }

    void hostileRepliesDoNotCrash_data()
    {
        QTest::addColumn<Fault>("fault");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("message");

        // Under the reply cap: three bytes a character.
        const QString huge(1024 * 1024, QChar(u'剧'));
        // 1,048,576 characters of three bytes make 3,145,728 bytes, and the whole text must come
        // back as the message.
        QTest::newRow("huge detail") << statusFault(400, huge) << false << huge;
        QTest::newRow("huge text body") << rawFault(200, QByteArray(API::maxReplyBytes, 'A'), "text/plain") << true
                                        << QString();
        // Four times as long, 12,582,912 bytes: the message is then the cap's, not the service's
        // detail.
        QTest::newRow("detail over the cap") << statusFault(400, QString(4 * 1024 * 1024, QChar(u'剧'))) << false
                                             << API::tooLargeMessage;
        QTest::newRow("text body over the cap") << rawFault(200, QByteArray(8 * 1024 * 1024, 'A'), "text/plain")
                                                << false << API::tooLargeMessage;
        // Brackets that are never closed are not valid JSON, so with a 200 they count as any
        // non-object body, and with a 500 the detail cannot be read and the general text is used.
        QTest::newRow("deep nesting") << rawFault(200, QByteArray(200000, '[')) << true << QString();
        QTest::newRow("deep nesting, failed") << rawFault(500, "{\"detail\":" + QByteArray(200000, '['))
                                              << false << "服务暂不可用";
        QByteArray manyItems = "{\"items\":[{}";
        for (int i = 1; i < 200000; ++i)
            manyItems += ",{}";
        QTest::newRow("200k items") << rawFault(200, manyItems + "]}") << true << QString();
        // The size is given because a QByteArray made from a plain string ends at the first NUL,
        // here the very first byte.
        QTest::newRow("NUL bytes") << rawFault(500, QByteArray("\0\0{\"detail\":\"x\"}", 17)) << false
                                   << "服务暂不可用";
        QTest::newRow("invalid UTF-8 detail") << rawFault(400, "{\"detail\":\"\xff\xfe\xfd\"}") << false
                                              << "服务暂不可用";
    }

    void hostileRepliesDoNotCrash()
    {
        QFETCH(Fault, fault);
        QFETCH(bool, ok);
        QFETCH(QString, message);

        service().setFault("/echo", fault);
        const auto failure = failureOf("/echo");
        if (ok) {
            QVERIFY2(!failure.kind, qPrintable(failure.message.left(200)));
        } else {
            QCOMPARE(failure.kind, std::optional(Kind::Api));
            QVERIFY(failure.message == message); // QCOMPARE would print megabytes
        }
    }

    void replySizeCap_data()
    {
        QTest::addColumn<Fault>("fault");
        QTest::addColumn<bool>("ok");

        // {"pad":"xxx..."} of exactly `size` bytes.
        const auto padded = [](qint64 size) { return "{\"pad\":\"" + QByteArray(size - 10, 'x') + "\"}"; };
        // A chunked reply carries no Content-Length, so the client cannot refuse it up front and
        // has to count the bytes as they arrive.
        const auto chunked = [](Fault fault) {
            fault.chunked = true;
            return fault;
        };
        // 3,495,253 characters of three bytes are 10,485,759 bytes; the film holds the text three
        // times, about 30 MB in all.
        const QString tenMB(10 * 1024 * 1024 / 3, QChar(u'剧'));
        const QByteArray film = QJsonDocument(QJsonObject{{"video", QJsonObject{{"id", 5},
                                                                             {"title", tenMB},
                                                                             {"description", tenMB},
                                                                             {"tags", QJsonArray{tenMB}}}}})
                                    .toJson(QJsonDocument::Compact);
        QTest::newRow("at the cap") << rawFault(200, padded(API::maxReplyBytes)) << true;
        QTest::newRow("one byte over") << rawFault(200, padded(API::maxReplyBytes + 1)) << false;
        QTest::newRow("at the cap, length not announced") << chunked(rawFault(200, padded(API::maxReplyBytes)))
                                                          << true;
        QTest::newRow("one byte over, length not announced")
            << chunked(rawFault(200, padded(API::maxReplyBytes + 1))) << false;
        QTest::newRow("a film of 10 MB strings") << rawFault(200, film) << false;
        QTest::newRow("a film of 10 MB strings, length not announced") << chunked(rawFault(200, film)) << false;
        // The size decides before the status: the cap's message is expected, not the general one
        // of a 500.
        QTest::newRow("failure status over the cap") << rawFault(500, padded(API::maxReplyBytes + 1)) << false;
    }

    // One reply brings a few MB at most; more fails like any bad reply, and
    // the next request is served as usual.
    void replySizeCap()
    {
        QFETCH(Fault, fault);
        QFETCH(bool, ok);
        service().setFault("/echo", fault);
        const auto [result, failure] = outcomeOf("/echo");
        if (ok) {
            QVERIFY2(!failure.kind, qPrintable(failure.message));
            // The frame {"pad":""} takes ten bytes, so a reply of exactly the cap holds a text ten
            // shorter; anything less would mean a cut reply.
            QCOMPARE(result.value("pad").toString().size(), API::maxReplyBytes - 10);
        } else {
            QCOMPARE(failure.kind, std::optional(Kind::Api));
            QCOMPARE(failure.message, API::tooLargeMessage);
        }

        service().clearFaults();
        QCOMPARE(runRequest("/echo").value("path").toString(), QString("/api/echo"));
    }

    void hostileRequestsDoNotCrashTheService()
    {
        // Three fields of 4,194,304 characters make a login body of over 12 million bytes.
        const QString huge(4 * 1024 * 1024, QChar(u'x'));
        const auto failure = failureOf("/auth/login", "POST",
                                       QJsonObject{{"username", huge}, {"password", huge}, {"invite_code", huge}});
        QCOMPARE(failure.kind, std::optional(Kind::Api));
        QCOMPARE(failure.message, QString("账号或密码错误"));
        // The service got as many bytes as the compact JSON has, so the body was neither cut nor
        // refused on the way.
        QCOMPARE(lastRequest().body.size(), QJsonDocument(QJsonObject{{"username", huge}, {"password", huge},
                                                                       {"invite_code", huge}})
                                                .toJson(QJsonDocument::Compact)
                                                .size());

        // Signed out, the wrong type is not even mentioned: the sign-in is checked first. Signed
        // in, the next request fails on the type of its field.
        QCOMPARE(failureOf("/account/profile", "PATCH", QJsonObject{{"nickname", QJsonArray{1}}}).message,
                 QString("请先登录"));
        SessionKey::save(TestService::instance()->signInDemo());
        QCOMPARE(failureOf("/account/profile", "PATCH", QJsonObject{{"bio", QJsonObject{}}}).message,
                 QString("资料格式不正确"));
        QVERIFY(runRequest("/account/profile").value("user").toObject().contains("public_id"));
    }

    void accountFlow()
    {
        // Gives another name on each run within the process, as a name already registered is
        // refused.
        static int serial = 0;
        const QString name = QString("用户-%1").arg(++serial);
        const QJsonObject registered = runRequest(
            "/auth/register", {}, "POST", QJsonObject{{"username", name}, {"password", "p w"}, {"invite_code", "ABC"}});
        const QString firstToken = registered.value("token").toString();
        QVERIFY(!firstToken.isEmpty());

        SessionKey::save(firstToken);
        const QJsonObject user = runRequest("/account/profile").value("user").toObject();
        QVERIFY(user.value("public_id").isDouble());
        QCOMPARE(user.value("nickname").toString(), name);

        const QJsonObject patched =
            runRequest("/account/profile", {}, "PATCH", QJsonObject{{"nickname", "  新名字  "}, {"bio", "追剧中"}})
                .value("user")
                .toObject();
        // The service trims the nickname, and the id stays as it was.
        QCOMPARE(patched.value("nickname").toString(), QString("新名字"));
        QCOMPARE(patched.value("public_id"), user.value("public_id"));

        // A new sign-in gets a new token; both keep working.
        SessionKey::save(QString());
        const QString secondToken =
            runRequest("/auth/login", {}, "POST", QJsonObject{{"username", name}, {"password", "p w"}, {"invite_code", ""}})
                .value("token")
                .toString();
        QVERIFY(!secondToken.isEmpty());
        QVERIFY(secondToken != firstToken);
        QCOMPARE(service().tokenFor(name), secondToken);
        // Both tokens lead to the same account, with the changes made under the first.
        for (const QString &token : {firstToken, secondToken}) {
            SessionKey::save(token);
            const QJsonObject again = runRequest("/account/profile").value("user").toObject();
            QCOMPARE(again.value("nickname").toString(), QString("新名字"));
            QCOMPARE(again.value("bio").toString(), QString("追剧中"));
        }
    }

    void serviceFailures_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("method");
        QTest::addColumn<QJsonObject>("body");
        QTest::addColumn<QString>("token"); // "demo": a fresh demo token
        QTest::addColumn<QString>("message");

        const auto credentials = [](const QString &name, const QString &password) {
            return QJsonObject{{"username", name}, {"password", password}, {"invite_code", ""}};
        };
        // A wrong password and an unknown name get the same message, so the login reply does not
        // tell whether an account exists.
        QTest::newRow("wrong password") << "/auth/login" << "POST" << credentials("demo", "1234567") << ""
                                        << "账号或密码错误";
        QTest::newRow("unknown account") << "/auth/login" << "POST" << credentials("nobody", "123456") << ""
                                         << "账号或密码错误";
        QTest::newRow("name taken") << "/auth/register" << "POST" << credentials("demo", "x") << ""
                                    << "用户名已存在";
        QTest::newRow("profile signed out") << "/account/profile" << "GET" << QJsonObject() << "" << "请先登录";
        QTest::newRow("unknown token") << "/account/profile" << "GET" << QJsonObject() << "nope" << "请先登录";
        QTest::newRow("nickname of 25")
            << "/account/profile" << "PATCH" << QJsonObject{{"nickname", QString(25, QChar(u'柚'))}} << "demo"
            << "昵称需为1到24个字";
        // Trimmed, the spaces leave nothing, which is under the minimum of 1.
        QTest::newRow("nickname of spaces") << "/account/profile" << "PATCH" << QJsonObject{{"nickname", "   "}}
                                            << "demo" << "昵称需为1到24个字";
    }

    void serviceFailures()
    {
        QFETCH(QString, path);
        QFETCH(QString, method);
        QFETCH(QJsonObject, body);
        QFETCH(QString, token);
        QFETCH(QString, message);

        // The row holds just the word "demo": QtTest fills the table before init resets the
        // service, so the real token is fetched here.
        SessionKey::save(token == "demo" ? TestService::instance()->signInDemo() : token);
        // GET rows carry an empty object as a filler, which must not be sent as a body.
        const auto failure = failureOf(path, method, method == "GET" ? std::nullopt : std::optional(body));
        QCOMPARE(failure.kind, std::optional(Kind::Api));
        QCOMPARE(failure.message, message);
    }

    void demoAccountSignsIn()
    {
        const QString token = runRequest("/auth/login", {}, "POST",
                                         QJsonObject{{"username", LocalService::demoUsername},
                                                     {"password", LocalService::demoPassword},
                                                     {"invite_code", ""}})
                                  .value("token")
                                  .toString();
        QCOMPARE(token, service().tokenFor(LocalService::demoUsername));
        SessionKey::save(token);
        QCOMPARE(runRequest("/account/profile").value("user").toObject().value("public_id"),
                 service().profile(LocalService::demoUsername).value("public_id"));
    }
};

// Runs without a GUI application, yet with the event loop that the requests and QTRY waits need.
QTEST_GUILESS_MAIN(TestAPI)
#include "tst_api.moc"
