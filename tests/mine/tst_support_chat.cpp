// The support chat against the in-process service: visitor ids per account,
// the merge rules, the first poll's "after", the 500-character limit, a
// failed poll, retry, and the 4 s cadence on an injected clock.
#include "Defaults.h"
#include "MineTestSupport.h"
#include "SupportConversation.h"

#include <QJsonArray>
#include <QUuid>
#include <QtTest>

using namespace MineTest;

namespace {
QJsonObject msg(const QJsonValue &id, const QString &content = QString(), const QString &sender = "support")
{
    QJsonObject message{{"sender", sender}, {"content", content}, {"time", "10:00"}};
    if (!id.isUndefined())
        message.insert("id", id);
    return message;
}

QList<QJsonObject> list(std::initializer_list<QJsonObject> items)
{
    return QList<QJsonObject>(items);
}

QStringList contents(const ChatMessages &messages)
{
    QStringList texts;
    for (const QJsonObject &item : messages.items())
        texts << item.value("content").toString();
    return texts;
}

// A sleeper on a clock of its own: each wait moves the clock on and wakes
// on the next turn of the event loop.
struct FakeClock {
    qint64 now = 0;
    QList<qint64> waits;

    SupportConversation::Sleeper sleeper()
    {
        return [this](std::chrono::milliseconds duration, CancelToken token) -> QCoro::Task<void> {
            waits.append(duration.count());
            co_await sleepFor(std::chrono::milliseconds(5), token);
            now += duration.count();
        };
    }
};

// A conversation shown on its page, with the fake clock.
struct Shown {
    FakeClock clock;
    std::unique_ptr<SupportConversation> chat;

    explicit Shown(Session *session) : chat(std::make_unique<SupportConversation>(session))
    {
        chat->setSleeper(clock.sleeper());
    }
    SupportConversation *operator->() { return chat.get(); }
};

QString visitorKey(const QString &suffix)
{
    return SupportConversation::visitorKeyPrefix + suffix;
}
}

class TestSupportChat : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(TestService::instance());
    }

    void init()
    {
        TestService::instance()->reset();
        Defaults::standard().remove(visitorKey("guest"));
    }

    // Merging keeps one message per id, ordered by id.
    void merge_data()
    {
        QTest::addColumn<QList<QJsonObject>>("first");
        QTest::addColumn<QList<QJsonObject>>("second");
        QTest::addColumn<QList<qint64>>("ids");
        QTest::addColumn<QStringList>("texts");
        QTest::newRow("append") << list({msg(1, "a"), msg(2, "b")}) << list({msg(3, "c")})
                                << QList<qint64>{1, 2, 3} << QStringList{"a", "b", "c"};
        QTest::newRow("repeat adds nothing") << list({msg(1, "a"), msg(2, "b")}) << list({msg(2, "B"), msg(1, "A")})
                                             << QList<qint64>{1, 2} << QStringList{"a", "b"};
        QTest::newRow("lower ids inserted in order") << list({msg(5, "e"), msg(9, "i")}) << list({msg(7, "g"), msg(1, "a")})
                                                     << QList<qint64>{1, 5, 7, 9} << QStringList{"a", "e", "g", "i"};
        QTest::newRow("first of a batch wins") << list({}) << list({msg(4, "x"), msg(4, "y"), msg(3, "w")})
                                               << QList<qint64>{3, 4} << QStringList{"w", "x"};
        QTest::newRow("one id-less message, first") << list({msg(2, "b")}) << list({msg(QJsonValue(), "n1"), msg(QJsonValue(), "n2")})
                                                    << QList<qint64>{0, 2} << QStringList{"n1", "b"};
        QTest::newRow("text id counts as 0") << list({msg("7", "t")}) << list({msg(0, "z")})
                                             << QList<qint64>{0} << QStringList{"t"};
        // A numeric id that is no whole 64-bit number is skipped: cut or
        // clamped it would shadow a real id or outrank every later one.
        QTest::newRow("fractional id skipped") << list({msg(1.5, "f")}) << list({msg(1, "a")})
                                               << QList<qint64>{1} << QStringList{"a"};
        QTest::newRow("huge id skipped") << list({msg(3, "c"), msg(1e300, "x")}) << list({msg(4, "d")})
                                         << QList<qint64>{3, 4} << QStringList{"c", "d"};
        QTest::newRow("2^63 skipped") << list({msg(9223372036854775808.0, "x"), msg(3, "c")}) << list({msg(4, "d")})
                                      << QList<qint64>{3, 4} << QStringList{"c", "d"};
        QTest::newRow("huge negative id skipped") << list({msg(-1e300, "x")}) << list({msg(0, "z")})
                                                  << QList<qint64>{0} << QStringList{"z"};
        QTest::newRow("largest id kept") << list({msg(3, "c")}) << list({msg(QJsonValue(std::numeric_limits<qint64>::max()), "m")})
                                         << QList<qint64>{3, std::numeric_limits<qint64>::max()} << QStringList{"c", "m"};
        QList<QJsonObject> many;
        for (int id = 200; id > 100; --id)
            many << msg(id, QString::number(id));
        QTest::newRow("a long batch below the held ones") << list({msg(150, "held"), msg(300, "top")}) << many
                                                          << QList<qint64>{} << QStringList{};
    }
    void merge()
    {
        QFETCH(QList<QJsonObject>, first);
        QFETCH(QList<QJsonObject>, second);
        QFETCH(QList<qint64>, ids);
        QFETCH(QStringList, texts);
        SupportConversation chat(nullptr);
        chat.merge(first);
        chat.merge(second);
        const QList<qint64> held = chat.messages()->ids();
        QVERIFY(std::is_sorted(held.cbegin(), held.cend()));
        QCOMPARE(QSet<qint64>(held.cbegin(), held.cend()).size(), held.size());
        if (!ids.isEmpty()) {
            QCOMPARE(held, ids);
            QCOMPARE(contents(*chat.messages()), texts);
        } else {
            QCOMPARE(held.size(), 101);
            QCOMPARE(chat.messages()->items().at(49).value("content").toString(), QStringLiteral("held"));
        }
        QCOMPARE(chat.lastMessageId(), held.isEmpty() ? 0 : held.last());
    }

    // A guest keeps one visitor id; an account has its own under its numeric id.
    void visitorIds()
    {
        Account guest(false);
        QString first;
        {
            Shown page(&guest.session);
            page->start();
            QTRY_VERIFY(page->enabled());
            first = page->visitor();
            QVERIFY(!QUuid::fromString(first).isNull());
            QCOMPARE(Defaults::standard().stringValue(visitorKey("guest")), first);
        }
        {
            Shown page(&guest.session);
            page->start();
            QTRY_VERIFY(page->enabled());
            QCOMPARE(page->visitor(), first);
        }
        Account member(true);
        Shown page(&member.session);
        page->start();
        QTRY_VERIFY(page->enabled());
        const QString key = visitorKey(QString::number(service().profile(LocalService::demoUsername).value("public_id").toInteger()));
        QCOMPARE(Defaults::standard().stringValue(key), page->visitor());
        QVERIFY(page->visitor() != first);
        QCOMPARE(bodyOf(requestsTo("/chat/open").last()).value("visitor").toString(), page->visitor());
        QCOMPARE(bodyOf(requestsTo("/chat/open").last()).value("page").toString(), QStringLiteral("iOS / 帮助客服"));
    }

    // "/auth/me" without a usable id: the chat does not open.
    void accountWithoutID_data()
    {
        QTest::addColumn<QJsonObject>("reply");
        QTest::newRow("id 0") << QJsonObject{{"user", QJsonObject{{"id", 0}}}};
        QTest::newRow("no id") << QJsonObject{{"user", QJsonObject{{"username", "demo"}}}};
        QTest::newRow("id as text") << QJsonObject{{"user", QJsonObject{{"id", "42"}}}};
        QTest::newRow("no user") << QJsonObject{{"id", 42}};
    }
    void accountWithoutID()
    {
        QFETCH(QJsonObject, reply);
        Account member(true);
        Replies::serve("/auth/me", reply);
        Shown page(&member.session);
        page->start();
        QTRY_VERIFY(!page->loading());
        QCOMPARE(page->error(), QStringLiteral("账号信息不可用"));
        QCOMPARE(page->errorLine(), QStringLiteral("账号信息不可用 · 重试"));
        QVERIFY(!page->enabled());
        QCOMPARE(countOf("/chat/open"), 0);
    }

    // The first poll after an empty open sends the number 0; later polls the
    // highest id held, each 4 s after the previous reply.
    void pollingAndCadence()
    {
        Account guest(false);
        Replies::serve("/chat/open", QJsonObject{{"messages", QJsonArray()}});
        Shown page(&guest.session);
        page->start();
        QTRY_VERIFY(countOf("/chat/poll") >= 1);
        const QJsonValue after = bodyOf(requestsTo("/chat/poll").first()).value("after");
        QVERIFY(after.isDouble());
        QCOMPARE(after.toDouble(), 0.0);
        Replies::serve("/chat/poll", QJsonObject{{"messages", QJsonArray{msg(41, "a"), msg(42, "b")}}});
        // Once the reply is held, the next poll asks after its highest id.
        QTRY_COMPARE(bodyOf(requestsTo("/chat/poll").last()).value("after").toDouble(), 42.0);
        page.chat->stop();
        double previous = 0;
        for (const LocalService::RecordedRequest &poll : requestsTo("/chat/poll")) {
            const double sent = bodyOf(poll).value("after").toDouble();
            QVERIFY(sent == 0 || sent == 42);
            QVERIFY(sent >= previous);
            previous = sent;
        }
        // Every wait was the full interval, and each poll after the first
        // came after one wait: 4 s after the previous reply on the clock.
        QVERIFY(!page.clock.waits.isEmpty());
        for (qint64 wait : std::as_const(page.clock.waits))
            QCOMPARE(wait, qint64(4000));
        const qsizetype polls = requestsTo("/chat/poll").size();
        const qsizetype waits = page.clock.waits.size();
        QVERIFY2(polls == waits || polls == waits + 1, qPrintable(QStringLiteral("%1 polls, %2 waits").arg(polls).arg(waits)));
        QVERIFY(page.clock.now >= 4000 * (polls - 1));
    }

    // A poll reply with an id that is no whole 64-bit number neither shows it
    // nor sends it back as "after", and later messages still arrive.
    void badIdNeverBecomesAfter_data()
    {
        QTest::addColumn<QByteArray>("badId");
        QTest::newRow("1e300") << QByteArray("1e300");
        QTest::newRow("2^63") << QByteArray("9223372036854775808");
        QTest::newRow("fraction") << QByteArray("41.5");
        QTest::newRow("-1e300") << QByteArray("-1e300");
    }
    void badIdNeverBecomesAfter()
    {
        QFETCH(QByteArray, badId);
        Account guest(false);
        Replies::serve("/chat/open", QJsonObject{{"messages", QJsonArray()}});
        // Raw text: the id reaches the app exactly as a server would send it.
        serveRaw("/chat/poll", R"({"messages": [{"id": 41, "sender": "support", "content": "a"},
                                   {"id": )" + badId + R"(, "sender": "support", "content": "x"}]})");
        Shown page(&guest.session);
        page->start();
        QTRY_VERIFY(countOf("/chat/poll") >= 1);
        QTRY_COMPARE(bodyOf(requestsTo("/chat/poll").last()).value("after").toDouble(), 41.0);
        QCOMPARE(contents(*page->messages()), QStringList{"a"});
        Replies::serve("/chat/poll", QJsonObject{{"messages", QJsonArray{msg(42, "b")}}});
        QTRY_COMPARE(bodyOf(requestsTo("/chat/poll").last()).value("after").toDouble(), 42.0);
        QCOMPARE(contents(*page->messages()), (QStringList{"a", "b"}));
        for (const LocalService::RecordedRequest &poll : requestsTo("/chat/poll")) {
            const double sent = bodyOf(poll).value("after").toDouble();
            QVERIFY2(sent == 0 || sent == 41 || sent == 42, qPrintable(QString::number(sent)));
        }
    }

    // A failed poll ends the loop; sending still works and clears the error.
    void failedPollThenSend()
    {
        Account guest(false);
        Shown page(&guest.session);
        Replies::fail("/chat/poll", 500, "轮询失败");
        page->start();
        QTRY_COMPARE(page->error(), QStringLiteral("轮询失败"));
        QVERIFY(page->enabled());
        QVERIFY(!page->loading());
        const int polls = countOf("/chat/poll");
        service().clearFaults();
        page->setDraft(QStringLiteral("  我的金币没到账  \n"));
        QVERIFY(page->canSend());
        TaskRunner::run(page->sendTask());
        QVERIFY(page->error().isEmpty());
        QVERIFY(page->draft().isEmpty());
        QCOMPARE(bodyOf(requestsTo("/chat/send").last()).value("content").toString(), QStringLiteral("我的金币没到账"));
        QCOMPARE(contents(*page->messages()).last(), QStringLiteral("我的金币没到账"));
        pump(100);
        // Polling stays stopped.
        QCOMPARE(countOf("/chat/poll"), polls);
    }

    // 500 user-perceived characters go out; 501 are refused, the draft kept.
    void messageLimit_data()
    {
        QTest::addColumn<QString>("unit");
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("sent");
        const QString family = QString::fromUtf8("👨‍👩‍👧");
        const QString flag = QString::fromUtf8("🇨🇳");
        QTest::newRow("500 Chinese") << "字" << 500 << true;
        QTest::newRow("501 Chinese") << "字" << 501 << false;
        QTest::newRow("500 family emoji") << family << 500 << true;
        QTest::newRow("501 family emoji") << family << 501 << false;
        QTest::newRow("500 flags") << flag << 500 << true;
    }
    void messageLimit()
    {
        QFETCH(QString, unit);
        QFETCH(int, count);
        QFETCH(bool, sent);
        Account guest(false);
        Shown page(&guest.session);
        page->start();
        QTRY_VERIFY(page->enabled());
        const QString draft = unit.repeated(count);
        page->setDraft(draft);
        TaskRunner::run(page->sendTask());
        QCOMPARE(countOf("/chat/send"), sent ? 1 : 0);
        QCOMPARE(page->error(), sent ? QString() : QStringLiteral("请输入 500 字以内的问题"));
        QCOMPARE(page->draft(), sent ? QString() : draft);
    }

    // The send button waits for the open, and blank drafts never send.
    void sendEnablement()
    {
        Account guest(false);
        Shown page(&guest.session);
        page->setDraft("你好");
        QVERIFY(!page->canSend());
        Replies::fail("/chat/open", 500, "打不开");
        page->start();
        QTRY_COMPARE(page->error(), QStringLiteral("打不开"));
        QVERIFY(!page->canSend());
        service().clearFaults();
        page->retry();
        QTRY_VERIFY(page->enabled());
        QVERIFY(page->canSend());
        page->setDraft(" \n\t ");
        QVERIFY(!page->canSend());
        TaskRunner::run(page->sendTask());
        QCOMPARE(countOf("/chat/send"), 0);
    }

    // A failed send keeps the draft; retry reopens with an empty list and keeps it too.
    void retryKeepsDraft()
    {
        Account guest(false);
        Shown page(&guest.session);
        page->start();
        QTRY_VERIFY(page->enabled());
        const int opens = countOf("/chat/open");
        page->setDraft("在吗");
        Replies::fail("/chat/send", 502, "发送失败");
        TaskRunner::run(page->sendTask());
        QCOMPARE(page->error(), QStringLiteral("发送失败"));
        QCOMPARE(page->draft(), QStringLiteral("在吗"));
        QVERIFY(!page->sending());
        service().clearFaults();
        Replies::stall("/chat/open");
        page->retry();
        QCOMPARE(page->attempt(), 1);
        QVERIFY(page->loading());
        QCOMPARE(page->messages()->count(), 0);
        QVERIFY(page->error().isEmpty());
        QCOMPARE(page->draft(), QStringLiteral("在吗"));
        QTRY_COMPARE(countOf("/chat/open"), opens + 1);
        service().clearFaults();
    }

    // The desk answers a question on a later poll.
    void answerArrivesByPolling()
    {
        Account guest(false);
        Shown page(&guest.session);
        page->start();
        QTRY_VERIFY(page->enabled());
        page->setDraft("会员什么时候生效？");
        TaskRunner::run(page->sendTask());
        QTRY_VERIFY(page->messages()->count() >= 3);
        const QJsonObject answer = page->messages()->items().last();
        QCOMPARE(answer.value("sender").toString(), QStringLiteral("support"));
        QVERIFY(answer.value("content").toString().contains(QStringLiteral("会员")));
    }

    // A stopped run merges nothing from a reply that comes late.
    void stoppedRunWritesNothing()
    {
        Account guest(false);
        Shown page(&guest.session);
        Replies::stall("/chat/open");
        page->start();
        QTRY_COMPARE(countOf("/chat/open"), 1);
        page.chat->stop();
        service().clearFaults();
        pump(200);
        QVERIFY(!page->enabled());
        QVERIFY(page->error().isEmpty());
        QCOMPARE(page->messages()->count(), 0);
    }
};

QTEST_MAIN(TestSupportChat)
#include "tst_support_chat.moc"
