// The watch screen's model against the local service and a fake player.
#include "API.h"
#include "Defaults.h"
#include "FakePlayer.h"
#include "Playback.h"
#include "SessionKey.h"
#include "TaskRunner.h"
#include "TestService.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QUrlQuery>
#include <QtTest>

#include <limits>
#include <memory>

using namespace std::chrono_literals;
using Fault = LocalService::Fault;
using FaultKind = LocalService::FaultKind;

using namespace Replies;

namespace {
// A body that is not a JSON object comes out as an empty object, so a comparison fails with both
// sides printed.
QJsonObject bodyOf(const LocalService::RecordedRequest &request)
{
    return QJsonDocument::fromJson(request.body).object();
}

// Names and values are fully decoded, so Chinese search text compares as written. The map sorts
// its keys, which is why expected key lists are alphabetical, and a repeated name keeps its last
// value.
QMap<QString, QString> queryOf(const LocalService::RecordedRequest &request)
{
    QMap<QString, QString> query;
    for (const auto &[name, value] : QUrlQuery(QString::fromUtf8(request.rawQuery)).queryItems(QUrl::FullyDecoded))
        query.insert(name, value);
    return query;
}

// Episodes written as "1f 2u 3l 4x": free, unlocked, locked, not online.
QJsonArray episodesFrom(const QString &written)
{
    QJsonArray eps;
    // Skipping empty parts turns an empty string into an empty list instead of one word without a
    // last character.
    for (const QString &word : written.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        // The last character is the kind and the rest the number: "12l" gives episode 12 with free
        // and unlocked false and playable true. Locked is thus the absence of both flags, not a
        // flag of its own.
        const QChar kind = word.back();
        // Order and repeats are kept as written, so tests can serve unsorted or doubled lists.
        eps.append(QJsonObject{
            {"ep", word.chopped(1).toLongLong()},
            {"free", kind == QLatin1Char('f')},
            {"unlocked", kind == QLatin1Char('u')},
            {"playable", kind != QLatin1Char('x')},
        });
    }
    return eps;
}

// The film is always marked as a favourite, which the favourite tests take as their starting
// state. The default price of 50 is the one in the expected unlock texts.
void serveFilm(qint64 id, const QString &eps, qint64 price = 50)
{
    serve(QStringLiteral("/video/%1").arg(id),
          QJsonObject{{"video", QJsonObject{{"id", id},
                                            {"title", QStringLiteral("剧 %1").arg(id)},
                                            {"eps", episodesFrom(eps)},
                                            {"description", "简介"},
                                            {"ep_price", price},
                                            {"favorite", true}}}});
}

// Only the id is set, so title, episodes and the rest have to come from the film request.
Film filmWithID(qint64 id)
{
    Film film;
    film.id = id;
    return film;
}

// Ids count up from `first`. With a count of 1 nothing is added to it, so even the largest 64-bit
// id can be used.
QJsonArray filmItems(qint64 first, int count)
{
    QJsonArray items;
    for (int i = 0; i < count; ++i)
        items.append(QJsonObject{{"id", first + i}, {"title", QStringLiteral("剧 %1").arg(first + i)}});
    return items;
}

// A short feed wait keeps the tests quick, while a frame timeout of a minute keeps the slow-start
// hint out of tests that are not about it.
PlaybackTimings fastTimings()
{
    PlaybackTimings timings;
    timings.feedWait = 20ms;
    timings.frameTimeout = 60000ms;
    return timings;
}

// The feed's pauses, ended when the test opens them; a cancelled one ends
// at once. Counts how each ended.
class FeedPauses : public QObject {
    Q_OBJECT
public:
    // Pauses begun and not yet over. Each one that ends while this object lives moves from here to
    // one of the two counters below.
    int running = 0;
    int cancelled = 0;
    int opened = 0;
    // The callback holds a guarded pointer, because a Playback can outlive this object and may
    // then still ask for a pause.
    PlaybackTimings timings()
    {
        PlaybackTimings timings = fastTimings();
        timings.feedPause = [self = QPointer(this)](CancelToken token) { return pause(self, std::move(token)); };
        return timings;
    }
    // Ends the pauses waiting at this moment. One that starts later waits for the next call.
    void open() { emit opening(); }

signals:
    void opening();

private:
    // Static, with its arguments by value: they live in the coroutine's own frame, so it can be
    // resumed after this object is gone.
    static QCoro::Task<void> pause(QPointer<FeedPauses> self, CancelToken token)
    {
        if (!self)
            throw CancelledError();
        // Checked before the count goes up, so a pause cancelled before it began is not counted
        // anywhere.
        token.throwIfCancelled();
        ++self->running;
        // Ends when opened or cancelled, whichever comes first.
        CancelSource end;
        // Context object for both connections. It dies with the coroutine, which disconnects the
        // lambdas.
        QObject scope;
        connect(self, &FeedPauses::opening, &scope, [end]() mutable { end.cancel(); });
        connect(token.notifier(), &CancelState::cancelled, &scope, [end]() mutable { end.cancel(); });
        try {
            // The hour is not meant to run out. Both signals end the sleep by cancelling it, so
            // the exception is the normal way out and says nothing yet about which of them came.
            co_await sleepFor(std::chrono::hours(1), end.token());
        } catch (const CancelledError &) {
        }
        // The object may have been destroyed during the sleep; its counters must not be touched
        // then.
        if (!self)
            throw CancelledError();
        --self->running;
        // The caller's token decides: a pause both opened and cancelled counts as cancelled.
        ++(token.isCancelled() ? self->cancelled : self->opened);
        // Passes a real cancellation on to the caller, while an opened pause returns normally.
        token.throwIfCancelled();
    }
};

// Keeps the playback's order and any repeats, so it can show both sorting and doubled episodes.
QList<qint64> episodeIDs(const Playback &playback)
{
    QList<qint64> ids;
    for (const Episode &episode : playback.episodes())
        ids.append(episode.id);
    return ids;
}
}

// A test first sets the service's replies, then builds a Playback with make() and activates it.
// Replies arrive through the event loop, so results are awaited with QTRY checks, and the requests
// the service recorded show what was asked. The fake player changes state only when a test tells
// it to load, advance, fail or end. init() and cleanup() put back the service, session and
// settings that the tests share.
class TestPlayback : public QObject {
    Q_OBJECT

    std::chrono::milliseconds m_idleTimeout{};
    // Replaced by each make() and handed to the Playback; nothing here deletes it. Use it only
    // while that Playback lives.
    FakePlayer *m_player = nullptr;
    std::unique_ptr<Playback> m_playback;
    // The time the Playback sees. It stands still until a test sets it, so save periods need no
    // real waiting.
    std::chrono::milliseconds m_clock{0};

    // Without a film the Playback is the recommendation feed; with one it is that film's page,
    // opened at `ep` and `position` seconds.
    Playback *make(std::optional<Film> film, qint64 ep = 1, qint64 position = 0, PlaybackTimings timings = fastTimings())
    {
        m_player = new FakePlayer;
        // Reads m_clock on each call, so a later change of the member takes effect. It replaces
        // any clock the caller put into the timings.
        timings.now = [this] { return m_clock; };
        // The new Playback is built before the old one is destroyed. A test that needs the old one
        // gone first resets m_playback itself.
        m_playback = std::make_unique<Playback>(std::move(film), ep, position, m_player, timings);
        return m_playback.get();
    }

    // Plays the loaded item: ready with a length of `seconds`.
    bool makeReady(Playback *playback, double seconds = 300)
    {
        // The player can only be made ready once an item is loaded, and that takes the film and
        // play replies. False means one of the two waits ran out.
        if (!QTest::qWaitFor([&] { return playback->displayItem() != nullptr; }))
            return false;
        m_player->makeReady(seconds, QSizeF(720, 1280));
        return QTest::qWaitFor([&] { return playback->isLoaded(); });
    }

    // These settings outlast a test. A stored opening, for one, would change the "previous" value
    // of the next test's first request.
    static void forgetSettings()
    {
        for (const char *key : {"feedAutoplay", "autoplay", "recommendation_opening"})
            Defaults::standard().remove(QString::fromLatin1(key));
    }

    // After this no queued save is left to go out, so a count of the /progress requests is final.
    void waitForSaves(Playback *playback)
    {
        TaskRunner::run(playback->progressSaves().idle());
    }

private slots:
    void initTestCase()
    {
        QVERIFY(TestService::instance());
        // Remembered because one test shortens it; cleanup() puts it back even when that test
        // fails halfway.
        m_idleTimeout = API::idleTimeout();
    }

    void init()
    {
        TestService::instance()->reset();
        // Each test starts signed out. Those about saved progress sign in themselves.
        SessionKey::save(QString());
        forgetSettings();
        m_clock = 0ms;
    }

    void cleanup()
    {
        // The Playback goes first: while it lives, a late reply could store a recommendation
        // opening after the settings were cleared.
        m_playback.reset();
        forgetSettings();
        API::setIdleTimeout(m_idleTimeout);
        TestService::instance()->reset();
    }

    // A row with a status expects that text and no item; one without expects the chosen episode to
    // play. Feed rows have to request episode 1, since the test builds the feed without passing
    // `requested` on.
    void episodeChoice_data()
    {
        QTest::addColumn<bool>("feed");
        QTest::addColumn<int>("requested");
        QTest::addColumn<QString>("eps");
        QTest::addColumn<int>("chosen");
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("locked");

        // Episodes 1 and 2 are locked and 3 is not online, so 4 is the first that can be watched.
        QTest::newRow("feed skips a locked first episode") << true << 1 << "1l 2l 3x 4f 5f" << 4 << "" << false;
        QTest::newRow("feed takes an unlocked one") << true << 1 << "1l 2u 3f" << 2 << "" << false;
        // With nothing to watch the feed stays on the requested episode and offers the whole film.
        QTest::newRow("feed, all locked") << true << 1 << "1l 2l 3l" << 1 << "观看完整短剧" << true;
        // The requested episode's own state decides the text: 1 is not online, so the result is
        // not "locked" although 2 is.
        QTest::newRow("feed, requested not online, nothing watchable") << true << 1 << "1x 2l" << 1 << "该集暂未上线" << false;
        // A page does not look for another episode, even with 1 and 2 free. The text carries the
        // episode number and the served price.
        QTest::newRow("page keeps a locked episode") << false << 3 << "1f 2f 3l 4l" << 3 << "解锁第 3 集 · 50 金币" << true;
        QTest::newRow("page plays an unlocked episode") << false << 3 << "1f 2l 3u" << 3 << "" << false;
        // 9 is not in the list. The fallback is the lowest number, 1, and not the 2 that the reply
        // names first.
        QTest::newRow("page, missing episode falls back to the first") << false << 9 << "2f 1f" << 1 << "" << false;
        QTest::newRow("page, episode not online") << false << 2 << "3f 2x 1f" << 2 << "该集暂未上线" << false;
        QTest::newRow("no episodes") << false << 1 << "" << 1 << "暂无剧集" << false;
    }

    // Runs the same choice through the feed or the film's page. The chosen episode, the lock and
    // the list are read only after an item or a status has appeared, when the choice is settled.
    void episodeChoice()
    {
        QFETCH(bool, feed);
        QFETCH(int, requested);
        QFETCH(QString, eps);
        QFETCH(int, chosen);
        QFETCH(QString, status);
        QFETCH(bool, locked);

        serveFilm(5, eps);
        serve("/play", QJsonObject{{"url", "/media/5.mp4"}});
        Playback *playback;
        if (feed) {
            serve("/recommendations", QJsonObject{{"items", filmItems(5, 1)}, {"next_cursor", ""}});
            playback = make(std::nullopt);
        } else {
            playback = make(filmWithID(5), requested);
        }
        playback->activate(false);

        if (status.isEmpty()) {
            QTRY_VERIFY(playback->displayItem());
            // The feed's early request for the requested episode may go out too.
            const auto plays = Recorded::to("/play");
            QVERIFY(std::any_of(plays.cbegin(), plays.cend(), [&](const auto &request) {
                return bodyOf(request) == QJsonObject{{"video_id", 5}, {"ep", chosen}, {"allow_charge", false}};
            }));
        } else {
            QTRY_COMPARE(playback->status(), status);
            QVERIFY(!playback->displayItem());
        }
        QCOMPARE(playback->ep(), chosen);
        QCOMPARE(playback->locked(), locked);
        // The list is sorted but not filtered: locked and offline episodes stay in it.
        const QList<qint64> ids = episodeIDs(*playback);
        QVERIFY(std::is_sorted(ids.begin(), ids.end()));
        QCOMPARE(ids.size(), eps.split(' ', Qt::SkipEmptyParts).size());
    }

    void unlockSendsAllowChargeForTheRequestedEpisode()
    {
        // The film goes on listing episode 3 as locked during the whole test, so after the unlock
        // the charge can only come from the flag passed to loadFilm().
        serveFilm(5, "1f 2f 3l", 30);
        serve("/play", QJsonObject{{"url", "/media/5-3.mp4"}});
        Playback *playback = make(filmWithID(5), 3);
        playback->activate(false);
        QTRY_COMPARE(playback->status(), QStringLiteral("解锁第 3 集 · 30 金币"));
        QVERIFY(playback->locked());
        // No request made before the user agreed may allow a charge. The loop also passes when
        // there was no request.
        for (const auto &request : Recorded::to("/play"))
            QCOMPARE(bodyOf(request).value("allow_charge"), QJsonValue(false));

        // Forgets the earlier requests so that the count of 1 below belongs to the unlock alone.
        service().clearRequests();
        playback->loadFilm(true);
        // The lock and its text are gone as soon as loadFilm() returns, before any reply.
        QVERIFY(!playback->locked());
        QCOMPARE(playback->status(), QString());
        QTRY_VERIFY(playback->displayItem());
        const auto plays = Recorded::to("/play");
        QCOMPARE(plays.size(), 1);
        QCOMPARE(bodyOf(plays.first()), (QJsonObject{{"video_id", 5}, {"ep", 3}, {"allow_charge", true}}));
        QCOMPARE(playback->displayItem()->url().path(), QStringLiteral("/media/5-3.mp4"));
    }

    // Where the service sends a message, the status shows it; otherwise a fixed text for the step
    // that failed. Both end with the hint to tap for a retry.
    void failureTexts_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<Fault>("fault");
        QTest::addColumn<QString>("status");

        QTest::newRow("film request fails") << "/video/5" << Fault{FaultKind::Status, 503, "服务繁忙", {}}
                                            << "服务繁忙 · 点击重试";
        // The reply succeeds but holds an array where the film object belongs, which has to count
        // as a failed load.
        QTest::newRow("no video object") << "/video/5" << Fault{FaultKind::RawBody, 200, std::nullopt, R"({"video":[1]})"}
                                         << "剧集加载失败 · 点击重试";
        // A successful play reply without an address must not become an item that cannot play.
        QTest::newRow("empty url") << "/play" << Fault{FaultKind::RawBody, 200, std::nullopt, R"({"url":""})"}
                                   << "片源暂不可用 · 点击重试";
        QTest::newRow("play refused") << "/play" << Fault{FaultKind::Status, 402, "金币不足", {}} << "金币不足 · 点击重试";
    }

    void failureTexts()
    {
        QFETCH(QString, path);
        QFETCH(Fault, fault);
        QFETCH(QString, status);

        serveFilm(5, "1f 2f");
        serve("/play", QJsonObject{{"url", "/media/5.mp4"}});
        // Set after the normal replies, so it takes the place of just the one under test and the
        // other step still works.
        service().setFault(path, fault);
        Playback *playback = make(filmWithID(5), 2);
        playback->activate(false);
        QTRY_COMPARE(playback->status(), status);
        QVERIFY(!playback->displayItem());
        // Even a refusal for lack of coins is a failure to retry and not a locked episode.
        QVERIFY(!playback->locked());
    }

    void newerLoadOrLeavingDropsTheOlderReply()
    {
        stall("/video/5");
        serve("/play", QJsonObject{{"url", "/media/5.mp4"}});
        // The 40 seconds have to survive two abandoned loads before they are used at the end.
        Playback *playback = make(filmWithID(5), 1, 40);
        playback->activate(false);
        // Leaving has to happen with the request under way, so the test waits until the service
        // has it.
        QTRY_COMPARE(Recorded::to("/video/5").size(), 1);

        // Leaving while the reply is on its way: nothing is shown, nothing plays.
        playback->deactivate();
        serveFilm(5, "1f 2f");
        // That nothing happens cannot be waited for, so the test gives a stray reply some time to
        // do harm.
        QTest::qWait(50);
        QCOMPARE(playback->status(), QString());
        QVERIFY(!playback->displayItem());

        // A newer load replaces one still waiting, without a message for the old one.
        stall("/video/5");
        playback->activate(false);
        // Recorded requests add up over the test, so 2 means one new request.
        QTRY_COMPARE(Recorded::to("/video/5").size(), 2);
        serveFilm(5, "1f 2f");
        playback->loadFilm(false);
        QTRY_VERIFY(playback->displayItem());
        QCOMPARE(playback->status(), QString());

        // Coming back resumes at the last known position.
        QVERIFY(makeReady(playback));
        // The seek belongs to the item that became ready. A second one would mean that a dropped
        // load had a hand in it.
        QCOMPARE(m_player->seeks().size(), 1);
        QCOMPARE(m_player->seeks().first().seconds, 40.0);
        QVERIFY(m_player->isPlaying());
    }

    void feedSwipedWithinTheWaitNeverAsksForAnAddress()
    {
        serve("/recommendations", QJsonObject{{"items", filmItems(1, 2)}, {"next_cursor", ""}});
        serveFilm(1, "1f");
        serveFilm(2, "1f");
        serve("/play", QJsonObject{{"url", "/media/x.mp4"}});
        PlaybackTimings timings = fastTimings();
        // Long enough for the swipe below to fall inside it. With the usual 20 ms the first film's
        // request would already be out.
        timings.feedWait = 1000ms;
        Playback *playback = make(std::nullopt, 1, 0, timings);
        playback->activate(false);
        QTRY_COMPARE(playback->films().size(), 2);
        QCOMPARE(playback->film()->id, 1);
        // Well inside the wait, with the film's own request answered.
        QTRY_COMPARE(Recorded::to("/video/1").size(), 1);
        QTRY_VERIFY(!playback->episodes().isEmpty());
        // Uses up part of the wait, so the swipe comes well after the load began and still before
        // the second is over.
        QTest::qWait(100);
        playback->move(+1);
        QCOMPARE(playback->film()->id, 2);
        QTRY_VERIFY(playback->displayItem());
        const auto plays = Recorded::to("/play");
        // One request in all, and it is for film 2: the first film's pause ended without asking.
        QCOMPARE(plays.size(), 1);
        QCOMPARE(bodyOf(plays.first()).value("video_id").toInteger(), 2);
    }

    // The early request for the requested episode is cancelled once the load
    // knows it will not use it, however early the load is over.
    void feedEarlyRequestLeftUnusedNeverGoesOut_data()
    {
        // 0 stands for a load that plays nothing.
        QTest::addColumn<QString>("eps");
        QTest::addColumn<int>("played");
        QTest::newRow("lands on a locked episode") << "1l 2l 3l" << 0;
        QTest::newRow("plays another episode") << "1l 2f" << 2;
        QTest::newRow("requested episode not online") << "1x 2l" << 0;
    }

    void feedEarlyRequestLeftUnusedNeverGoesOut()
    {
        QFETCH(QString, eps);
        QFETCH(int, played);
        serve("/recommendations", QJsonObject{{"items", filmItems(5, 1)}, {"next_cursor", ""}});
        serveFilm(5, eps);
        serve("/play", QJsonObject{{"url", "/media/5.mp4"}});
        // Destroyed at the end of this function, while the Playback lives on until cleanup(); the
        // guarded pointer in pause() covers the time between.
        FeedPauses pauses;
        Playback *playback = make(std::nullopt, 1, 0, pauses.timings());
        playback->activate(false);
        // The film's reply is in before any pause is over.
        QTRY_VERIFY(!playback->episodes().isEmpty());
        // Episode 2 needs a pause of its own, so the load has one pause cancelled and another
        // running at the same moment; one check covers both.
        if (played) {
            // The early request's pause is over; the wait before asking for
            // the other episode runs.
            QTRY_VERIFY(pauses.cancelled == 1 && pauses.running == 1);
            pauses.open();
            QTRY_VERIFY(playback->displayItem());
        } else {
            QTRY_VERIFY(!playback->status().isEmpty());
            // Whatever pause is still running would end now.
            pauses.open();
            QTRY_COMPARE(pauses.running, 0);
            // One cancelled and none opened: the load ended the early pause itself, and open()
            // found nothing left to release.
            QCOMPARE(pauses.cancelled, 1);
            QCOMPARE(pauses.opened, 0);
        }
        // Collects the episodes in the order asked. For "1l 2f" it has to be just 2; a 1 in it
        // would be the early request.
        QList<int> asked;
        for (const auto &request : Recorded::to("/play"))
            asked.append(bodyOf(request).value("ep").toInt());
        QCOMPARE(asked, played ? QList<int>{played} : QList<int>{});
    }

    // Only a stored boolean false turns autoplay off. A missing value or one of another type, such
    // as the text "false", leaves it on.
    void feedAutoplaySetting_data()
    {
        QTest::addColumn<QJsonValue>("stored");
        QTest::addColumn<bool>("plays");
        QTest::newRow("absent") << QJsonValue(QJsonValue::Undefined) << true;
        QTest::newRow("false") << QJsonValue(false) << false;
        QTest::newRow("true") << QJsonValue(true) << true;
        QTest::newRow("not a boolean") << QJsonValue("false") << true;
    }

    void feedAutoplaySetting()
    {
        QFETCH(QJsonValue, stored);
        QFETCH(bool, plays);
        // The "absent" row must leave the key unset; storing an undefined value would be another
        // case.
        if (!stored.isUndefined())
            Defaults::standard().setValue("feedAutoplay", stored);
        serve("/recommendations", QJsonObject{{"items", filmItems(5, 1)}, {"next_cursor", ""}});
        serveFilm(5, "1f 2f");
        serve("/video/5/like", QJsonObject{{"liked", true}, {"likes", 3}});
        serve("/play", QJsonObject{{"url", "/media/5.mp4"}});
        Playback *playback = make(std::nullopt);
        playback->activate(false);
        // The film's information and like state come either way.
        QTRY_VERIFY(playback->socialReady());
        QCOMPARE(playback->summary(), QStringLiteral("简介"));
        QVERIFY(playback->liked());
        if (plays) {
            QTRY_VERIFY(playback->displayItem());
        } else {
            // Five times the feed wait of 20 ms, so a request that ignored the setting would have
            // gone out by now.
            QTest::qWait(100);
            QVERIFY(!playback->displayItem());
            QVERIFY(Recorded::to("/play").isEmpty());
            // Not playing by choice is no error, so there is no text.
            QCOMPARE(playback->status(), QString());
        }
    }

    // The two rows reach the play request by different ways: with "1f 2f" the early request for
    // episode 1 is the one in use, with "1l 2f" the load moves to 2 and waits anew. The setting
    // has to be looked at after the wait in both.
    void feedAutoplayTurnedOffDuringTheWait_data()
    {
        QTest::addColumn<QString>("eps");
        QTest::newRow("requested episode, early request") << "1f 2f";
        QTest::newRow("another episode, wait then request") << "1l 2f";
    }

    void feedAutoplayTurnedOffDuringTheWait()
    {
        QFETCH(QString, eps);
        serve("/recommendations", QJsonObject{{"items", filmItems(5, 1)}, {"next_cursor", ""}});
        serveFilm(5, eps);
        serve("/play", QJsonObject{{"url", "/media/5.mp4"}});
        PlaybackTimings timings = fastTimings();
        // Leaves time to change the setting between the film's reply and the end of the wait.
        timings.feedWait = 300ms;
        Playback *playback = make(std::nullopt, 1, 0, timings);
        playback->activate(false);
        QTRY_VERIFY(!playback->episodes().isEmpty());
        Defaults::standard().setValue("feedAutoplay", false);
        // Longer than the 300 ms wait, so its end falls inside.
        QTest::qWait(500);
        QVERIFY(Recorded::to("/play").isEmpty());
        QVERIFY(!playback->displayItem());
        QCOMPARE(playback->status(), QString());
    }

    void pageQueryPerChannel()
    {
        // Seven films and a cursor for more: the total checked below is 8, one more than is
        // loaded. Later three films without a cursor give a total of 3.
        serve("/recommendations", QJsonObject{{"items", filmItems(11, 7)}, {"next_cursor", "c2"}});
        serve("/catalog", QJsonObject{{"items", filmItems(31, 20)}, {"total", 45}});
        // Keeps the film's own load waiting, so the page requests are all that moves here.
        stall("/video/11");
        Playback *playback = make(std::nullopt);
        QCOMPARE(playback->channel(), 2);
        playback->activate(false);
        QTRY_COMPARE(playback->films().size(), 7);

        auto recommendations = Recorded::to("/recommendations");
        QCOMPARE(recommendations.size(), 1);
        auto query = queryOf(recommendations.first());
        // The full key list is compared, so an extra parameter would fail as well.
        QCOMPARE(query.keys(), (QStringList{"after", "previous", "seed", "size"}));
        QCOMPARE(query.value("size"), "20");
        // No opening is stored yet, as the settings were cleared before the test, and 0 is sent in
        // its place.
        QCOMPARE(query.value("previous"), "0");
        QCOMPARE(query.value("after"), "");
        bool numeric = false;
        const qint64 seed = query.value("seed").toLongLong(&numeric);
        // The upper end is 2^31 - 2. The flag keeps text that is not a number from passing as 0.
        QVERIFY(numeric && seed >= 0 && seed <= 2147483646);
        QCOMPARE(playback->total(), 8);
        QCOMPARE(playback->film()->id, 11);
        // The first film of the page is stored at once and goes out as "previous" on the next
        // visit.
        QCOMPARE(Defaults::standard().value("recommendation_opening").toInteger(), 11);

        // The same channel again does nothing.
        playback->selectChannel(2);
        QCOMPARE(Recorded::to("/recommendations").size(), 1);
        QCOMPARE(playback->films().size(), 7);

        playback->selectChannel(1);
        // The old channel's films are gone when selectChannel() returns, before the new page is
        // in.
        QVERIFY(!playback->film());
        QVERIFY(playback->films().isEmpty());
        QTRY_COMPARE(Recorded::to("/catalog").size(), 1);
        // The whole query is compared: this channel adds a search word, while channel 0 below
        // sorts by "new" and sends none.
        QCOMPARE(queryOf(Recorded::to("/catalog").last()),
                 (QMap<QString, QString>{{"size", "20"}, {"page", "1"}, {"sort", "hot"}, {"q", "漫剧"}}));
        QTRY_COMPARE(playback->films().size(), 20);
        QCOMPARE(playback->total(), 45);

        playback->selectChannel(0);
        QTRY_COMPARE(Recorded::to("/catalog").size(), 2);
        QCOMPARE(queryOf(Recorded::to("/catalog").last()),
                 (QMap<QString, QString>{{"size", "20"}, {"page", "1"}, {"sort", "new"}}));
        QTRY_COMPARE(playback->films().size(), 20);

        // Back on recommendations: a new seed, the stored opening, no cursor.
        serve("/recommendations", QJsonObject{{"items", filmItems(51, 3)}, {"next_cursor", ""}});
        // Read before the switch, which draws another seed.
        const qint64 firstSeed = playback->recommendationSeed();
        playback->selectChannel(2);
        QTRY_COMPARE(Recorded::to("/recommendations").size(), 2);
        query = queryOf(Recorded::to("/recommendations").last());
        // 11 is the first film of the earlier recommendations; the two catalogue channels in
        // between did not overwrite it.
        QCOMPARE(query.value("previous"), "11");
        QCOMPARE(query.value("after"), "");
        QCOMPARE(query.value("seed"), QString::number(playback->recommendationSeed()));
        QVERIFY(playback->recommendationSeed() != firstSeed);
        QTRY_COMPARE(playback->films().size(), 3);
        QCOMPARE(playback->total(), 3);
    }

    void nextPageNearTheEndAndAdvancePastIt()
    {
        // Without autoplay no play request is made, so none can set a status.
        Defaults::standard().setValue("feedAutoplay", false);
        // The film at index i has id 100 + i, and the total of 45 says that more pages follow the
        // 20 films.
        serve("/catalog", QJsonObject{{"items", filmItems(100, 20)}, {"total", 45}});
        // Film loads never answer here: the status is the page's alone.
        for (int id : {100, 116, 117, 119, 200})
            stall(QStringLiteral("/video/%1").arg(id));
        Playback *playback = make(std::nullopt);
        playback->selectChannel(0);
        playback->activate(false);
        QTRY_COMPARE(playback->films().size(), 20);
        QCOMPARE(Recorded::to("/catalog").size(), 1);

        // Index 16 is the 17th of 20 films, with three more after it: still too early for the next
        // page.
        playback->selectFeedFilm(playback->films().at(16));
        QVERIFY(!playback->isLoadingPage());

        // The 18th film asks for page 2; that page fails and nothing changes.
        fail("/catalog", 500, "忙");
        playback->selectFeedFilm(playback->films().at(17));
        // The request starts inside selectFeedFilm(), so the flag is checked without waiting.
        QVERIFY(playback->isLoadingPage());
        QTRY_COMPARE(Recorded::to("/catalog").size(), 2);
        QCOMPARE(queryOf(Recorded::to("/catalog").last()).value("page"), "2");
        QTRY_VERIFY(!playback->isLoadingPage());
        // A failed page ahead of time is kept quiet, since the user still has films to watch.
        QCOMPARE(playback->films().size(), 20);
        QCOMPARE(playback->status(), QString());

        // Past the last film: the page comes with advance, its first film becomes current.
        playback->selectFeedFilm(playback->films().at(19));
        // The failed page may be asked for again; this third request fails as well.
        QTRY_COMPARE(Recorded::to("/catalog").size(), 3);
        // The failing request has to be over before the good reply is set and move() is called, so
        // that move() makes a request of its own.
        QTRY_VERIFY(!playback->isLoadingPage());
        serve("/catalog", QJsonObject{{"items", filmItems(200, 20)}, {"total", 45}});
        playback->move(+1);
        QTRY_COMPARE(playback->films().size(), 40);
        // Still page 2: the failures did not move the page number on.
        QCOMPARE(queryOf(Recorded::to("/catalog").last()).value("page"), "2");
        QCOMPARE(playback->film()->id, 200);

        // Before the first film there is nothing.
        playback->selectFeedFilm(playback->films().first());
        playback->move(-1);
        QCOMPARE(playback->film()->id, 100);
        // Nothing comes before the first film, so move(-1) above left it in place.
        QCOMPARE(playback->neighbor(-1), std::nullopt);
        QCOMPARE(playback->neighbor(+1)->id, 101);
    }

    // An empty page has a fixed text and a failed one shows the service's message. Unlike the film
    // failures, neither carries the retry hint.
    void emptyOrFailedFirstPage_data()
    {
        QTest::addColumn<Fault>("fault");
        QTest::addColumn<QString>("status");
        QTest::newRow("empty") << Fault{FaultKind::RawBody, 200, std::nullopt, R"({"items":[],"next_cursor":""})"}
                               << "暂无短剧";
        QTest::newRow("failed") << Fault{FaultKind::Status, 500, "推荐暂不可用", {}} << "推荐暂不可用";
    }

    void emptyOrFailedFirstPage()
    {
        QFETCH(Fault, fault);
        QFETCH(QString, status);
        service().setFault("/recommendations", fault);
        Playback *playback = make(std::nullopt);
        playback->activate(false);
        QTRY_COMPARE(playback->status(), status);
        // No films and nothing more to expect, so the total is 0 and there is no current film.
        QCOMPARE(playback->total(), 0);
        QVERIFY(!playback->film());
    }

    void filmPageNeighboursAndEpisodeChanges()
    {
        serveFilm(5, "1f 2f 3x 4f 5f");
        serve("/play", QJsonObject{{"url", "/media/5.mp4"}});
        Playback *playback = make(filmWithID(5), 5, 12);
        playback->activate(false);
        QTRY_VERIFY(playback->displayItem());
        // On a film's page the neighbours are episodes of the same film: 5 is the last, and the
        // one before it belongs to film 5 again.
        QCOMPARE(playback->neighbor(+1), std::nullopt);
        QCOMPARE(playback->neighbor(-1)->id, 5);

        // The current episode or one not online changes nothing.
        const quint64 generation = playback->generation();
        // Index 4 is episode 5, the current one; index 2 is episode 3, which is not online.
        playback->selectEpisode(playback->episodes().at(4));
        playback->selectEpisode(playback->episodes().at(2));
        QCOMPARE(playback->generation(), generation);
        QVERIFY(playback->displayItem());

        // Swiping back lands on 4 from its start, without a seek; 3 is not reachable from 4.
        playback->move(-1);
        QCOMPARE(playback->ep(), 4);
        // The 12 seconds belonged to episode 5 and must not carry over to 4.
        QCOMPARE(playback->position(), 0.0);
        QVERIFY(makeReady(playback));
        QVERIFY(m_player->seeks().isEmpty());
        // Only the number directly below counts. 3 is not online, and the free episode 2 is not
        // offered in its place.
        QCOMPARE(playback->neighbor(-1), std::nullopt);
        playback->move(-1);
        QCOMPARE(playback->ep(), 4);
    }

    // `next` is the episode playback moves to, or 0 when it stays on 2 and ends there.
    void endOfEpisode_data()
    {
        QTest::addColumn<QJsonValue>("autoplay");
        QTest::addColumn<QString>("eps");
        QTest::addColumn<int>("next");
        QTest::newRow("autoplay off") << QJsonValue(false) << "1f 2f 3f" << 0;
        // Unset counts as on, and a locked next episode is still moved to, so that its price is
        // shown.
        QTest::newRow("autoplay unset, next is locked") << QJsonValue(QJsonValue::Undefined) << "1f 2f 3l" << 3;
        // Next means the current number plus one. 3 is missing from the list, so 4 is not taken.
        QTest::newRow("autoplay on, list jumps") << QJsonValue(true) << "1f 2f 4f" << 0;
        QTest::newRow("autoplay on, next not online") << QJsonValue(true) << "1f 2f 3x" << 0;
    }

    void endOfEpisode()
    {
        QFETCH(QJsonValue, autoplay);
        QFETCH(QString, eps);
        QFETCH(int, next);
        if (!autoplay.isUndefined())
            Defaults::standard().setValue("autoplay", autoplay);
        serveFilm(5, eps, 20);
        serve("/play", QJsonObject{{"url", "/media/5.mp4"}});
        Playback *playback = make(filmWithID(5), 2);
        playback->activate(false);
        QVERIFY(makeReady(playback, 120));
        m_player->playToEnd();
        // Having moved on, the Playback has not ended, and the checks on staying and replaying
        // below do not apply.
        if (next) {
            QTRY_COMPARE(playback->ep(), next);
            QTRY_COMPARE(playback->status(), QStringLiteral("解锁第 3 集 · 20 金币"));
            QVERIFY(!playback->ended());
            return;
        }
        // Staying at the end also counts as paused, which is what makes the next tap on the
        // control start playback.
        QTRY_VERIFY(playback->ended());
        QVERIFY(playback->paused());
        QCOMPARE(playback->ep(), 2);
        QVERIFY(!m_player->isPlaying());

        // The play control starts the episode again from its start.
        playback->togglePause();
        QVERIFY(!playback->ended());
        QVERIFY(!playback->paused());
        // Playing on from the last second would end at once, so the replay has to seek to 0 first,
        // and exactly.
        QCOMPARE(m_player->seeks().last().seconds, 0.0);
        QCOMPARE(m_player->seeks().last().mode, Player::SeekMode::Exact);
        QVERIFY(m_player->isPlaying());
    }

    // The last 64-bit episode number has no next one, even when the list
    // holds it twice.
    void lastEpisodeNumberEndsTheFilm()
    {
        // Adding one to this number would overflow, and the entry after it in the list is the same
        // number again. Either way of finding a next episode would go wrong, so the film has to
        // end here.
        const qint64 last = std::numeric_limits<qint64>::max();
        serveFilm(5, "9223372036854775806f 9223372036854775807f 9223372036854775807f", 20);
        serve("/play", QJsonObject{{"url", "/media/5.mp4"}});
        Playback *playback = make(filmWithID(5), last);
        playback->activate(false);
        QVERIFY(makeReady(playback, 120));
        // Both copies stay in the list, and last - 1 stays apart from last, which it would not if
        // the numbers went through a double.
        QCOMPARE(episodeIDs(*playback), (QList<qint64>{last - 1, last, last}));
        m_player->playToEnd();
        QTRY_VERIFY(playback->ended());
        QCOMPARE(playback->ep(), last);
    }

    void storedOpeningKeepsEveryDigit_data()
    {
        QTest::addColumn<qint64>("opening");
        // The first whole number a double cannot hold; it would come back as 9007199254740992.
        QTest::newRow("2^53 + 1") << qint64(9007199254740993);
        QTest::newRow("largest") << std::numeric_limits<qint64>::max();
        // A negative opening goes through storage and the query like any other.
        QTest::newRow("smallest") << std::numeric_limits<qint64>::min();
    }

    // The first film of the last recommendations goes back to the service
    // digit for digit on the next visit.
    void storedOpeningKeepsEveryDigit()
    {
        QFETCH(qint64, opening);
        serve("/recommendations", QJsonObject{{"items", filmItems(opening, 1)}, {"next_cursor", ""}});
        stall(QStringLiteral("/video/%1").arg(opening));
        make(std::nullopt)->activate(false);
        // The value read back from the settings must already be exact, before it is sent anywhere.
        QTRY_COMPARE(Defaults::standard().value("recommendation_opening").toInteger(), opening);
        // Ends the first visit before the second begins, so the second can know the opening only
        // from the settings.
        m_playback.reset();

        Playback *playback = make(std::nullopt);
        playback->activate(false);
        QTRY_COMPARE(Recorded::to("/recommendations").size(), 2);
        // Compared as text, so each digit sent counts.
        QCOMPARE(queryOf(Recorded::to("/recommendations").last()).value("previous"), QString::number(opening));
        QCOMPARE(playback->previousOpening(), opening);
    }

    // Episode 3 is free and autoplay is unset, so without the pause the end of 2 would lead on to
    // 3.
    void pauseAtTheEndMarksEndedWithoutMovingOn()
    {
        serveFilm(5, "1f 2f 3f");
        serve("/play", QJsonObject{{"url", "/media/5.mp4"}});
        Playback *playback = make(filmWithID(5), 2);
        playback->activate(false);
        QVERIFY(makeReady(playback, 120));
        playback->togglePause();
        m_player->playToEnd();
        QTRY_VERIFY(playback->ended());
        QCOMPARE(playback->ep(), 2);

        // 500 lies past the length of 120, so the position stops at 120 and the episode still
        // counts as ended.
        playback->seek(500);
        QCOMPARE(playback->position(), 120.0);
        QVERIFY(playback->ended());
        // Seeking away from the end clears the ended state but does not start playback.
        playback->seek(0);
        QVERIFY(!playback->ended());
        QVERIFY(playback->paused());
    }

    void holdsAndFirstFrame()
    {
        serveFilm(5, "1f");
        serve("/play", QJsonObject{{"url", "/media/5.mp4"}});
        PlaybackTimings timings = fastTimings();
        // Short, so the waits of 80 ms below run well past it.
        timings.frameTimeout = 30ms;
        Playback *playback = make(filmWithID(5), 1, 0, timings);
        // Held from the start: ready does not play, and no slow-start hint.
        playback->activate(true);
        QVERIFY(makeReady(playback));
        QVERIFY(!m_player->isPlaying());
        // While held, the time without a picture must not be counted as a slow start.
        QTest::qWait(80);
        QCOMPARE(playback->status(), QString());

        // Released without a frame: plays, and the hint comes when the frame is late.
        playback->setScenePaused(false);
        // The release starts playback and, with no frame yet, the frame timer as well.
        QVERIFY(m_player->isPlaying());
        QTRY_COMPARE(playback->status(), playback->slowStartHint());
        QCOMPARE(playback->slowStartHint(), QStringLiteral("视频加载较慢 · 点此重试"));
        // Names the item the picture belongs to. The late frame also takes the hint away again.
        playback->markFrameReady(playback->displayItem());
        QVERIFY(playback->hasFrame());
        QCOMPARE(playback->status(), QString());

        // With a frame, a release starts no timer.
        playback->setScenePaused(true);
        QVERIFY(!m_player->isPlaying());
        playback->setScenePaused(false);
        // Time enough for a wrongly started timer to bring the hint back.
        QTest::qWait(80);
        QCOMPARE(playback->status(), QString());
    }

    // The first row fails before the item is ready, the second breaks off while it plays; each has
    // its own text.
    void failedAndInterruptedItems_data()
    {
        QTest::addColumn<bool>("interrupted");
        QTest::addColumn<QString>("status");
        QTest::newRow("failed") << false << "播放失败 · 点击重试";
        QTest::newRow("interrupted") << true << "播放中断 · 点击重试";
    }

    void failedAndInterruptedItems()
    {
        QFETCH(bool, interrupted);
        QFETCH(QString, status);
        serveFilm(5, "1f");
        serve("/play", QJsonObject{{"url", "/media/5.mp4"}});
        Playback *playback = make(filmWithID(5));
        playback->activate(false);
        if (interrupted) {
            QVERIFY(makeReady(playback));
            m_player->interrupt("broken pipe");
        } else {
            QTRY_VERIFY(playback->displayItem());
            m_player->makeFailed("no decoder");
        }
        QTRY_COMPARE(playback->status(), status);
        // The broken item is dropped from both the Playback and the player, so a retry has to load
        // a new one.
        QVERIFY(!playback->displayItem());
        QVERIFY(!m_player->currentItem());
    }

    void savesInOrderAndOutliveThePlayback()
    {
        // Progress is saved only for a signed-in account.
        SessionKey::save(TestService::instance()->signInDemo());
        serveFilm(5, "1f 2f");
        serve("/play", QJsonObject{{"url", "/media/5.mp4"}});
        serve("/progress", QJsonObject{{"ok", true}});
        Playback *playback = make(filmWithID(5), 2);
        playback->activate(false);
        QVERIFY(makeReady(playback));

        // The first tick saves at once; the next ones wait for more than the period.
        m_player->advance(5.7);
        QTRY_COMPARE(Recorded::to("/progress").size(), 1);
        // Exactly 15 seconds after the save at clock 0 is not enough; one millisecond later is.
        m_clock = 15000ms;
        m_player->advance(0.4);
        QTest::qWait(50);
        QCOMPARE(Recorded::to("/progress").size(), 1);
        m_clock = 15001ms;
        m_player->advance(0.4);
        QTRY_COMPARE(Recorded::to("/progress").size(), 2);

        // Leaving saves once more; the save goes out after its Playback is gone.
        ProgressSaves saves = playback->progressSaves();
        // The clock has not moved since the last save, so this tick saves nothing. The third
        // request comes from leaving.
        m_player->advance(3.0);
        playback->deactivate();
        m_playback.reset();
        TaskRunner::run(saves.idle());
        const auto sent = Recorded::to("/progress", "POST");
        QCOMPARE(sent.size(), 3);
        // Positions are cut to whole seconds: 5.7 is sent as 5, 5.7 + 0.4 + 0.4 = 6.5 as 6, and 3
        // more, 9.5, as 9.
        QCOMPARE(bodyOf(sent.at(0)), (QJsonObject{{"video_id", 5}, {"ep", 2}, {"position", 5}}));
        QCOMPARE(bodyOf(sent.at(1)).value("position").toInteger(), 6);
        QCOMPARE(bodyOf(sent.at(2)).value("position").toInteger(), 9);
    }

    void noSaveSignedOut()
    {
        serveFilm(5, "1f");
        serve("/play", QJsonObject{{"url", "/media/5.mp4"}});
        Playback *playback = make(filmWithID(5));
        playback->activate(false);
        QVERIFY(makeReady(playback));
        m_player->advance(4);
        // The tick must have been taken in before the hold and the leaving, or there would be no
        // progress to save and the test would show nothing.
        QTRY_VERIFY(qAbs(playback->position() - 4.0) < 1e-6);
        // A hold and leaving each save for a signed-in user, so both are tried here.
        playback->setScenePaused(true);
        playback->deactivate();
        waitForSaves(playback);
        QTest::qWait(50);
        QVERIFY(Recorded::to("/progress").isEmpty());
    }

    // `sent` counts all the saves that reach the service. The first is always among them, since
    // the account changes only afterwards.
    void queuedSaveChecksTheAccount_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<int>("sent");
        QTest::newRow("same account") << "" << 2;
        QTest::newRow("signed out") << "out" << 1;
        QTest::newRow("another account") << "other" << 1;
    }

    void queuedSaveChecksTheAccount()
    {
        QFETCH(QString, change);
        QFETCH(int, sent);
        const QString token = TestService::instance()->signInDemo();
        SessionKey::save(token);
        serveFilm(5, "1f");
        serve("/play", QJsonObject{{"url", "/media/5.mp4"}});
        // The first save gets no answer and holds up the queue until the idle timeout of 400 ms
        // ends it.
        stall("/progress");
        API::setIdleTimeout(400ms);
        Playback *playback = make(filmWithID(5));
        playback->activate(false);
        QVERIFY(makeReady(playback));

        m_player->advance(3);
        QTRY_COMPARE(Recorded::to("/progress").size(), 1);
        // No time has passed on the clock, so this tick does not save. The hold on the next line
        // queues the save at 5 seconds.
        m_player->advance(2);
        playback->setScenePaused(true);
        // The second waits for the first to end.
        QTest::qWait(100);
        // Still inside the 400 ms, so the second save is waiting when the account changes below.
        QCOMPARE(Recorded::to("/progress").size(), 1);

        if (change == "out") {
            SessionKey::save(QString());
        } else if (change == "other") {
            service().addAccount("other", "654321");
            SessionKey::save(service().signIn("other"));
        }
        waitForSaves(playback);
        const auto saves = Recorded::to("/progress");
        QCOMPARE(saves.size(), sent);
        // The save already under way went out for the old account and stays as it was.
        QCOMPARE(bodyOf(saves.first()).value("position").toInteger(), 3);
        if (sent == 2) {
            QCOMPARE(bodyOf(saves.at(1)).value("position").toInteger(), 5);
            // The second save goes out under the account that made it.
            QCOMPARE(saves.at(1).headers.value("authorization"), "Bearer " + token.toUtf8());
        }
    }

    // A like state left empty makes the request fail, and -1 stands for no favourites count.
    void likeStateAndCounts_data()
    {
        QTest::addColumn<bool>("feed");
        QTest::addColumn<QByteArray>("likeState");
        QTest::addColumn<bool>("liked");
        QTest::addColumn<int>("likes");
        QTest::addColumn<int>("favorites"); // -1: none
        QTest::addColumn<int>("comments");
        QTest::addColumn<bool>("ready");

        const QByteArray full = R"({"liked":true,"likes":12,"favorites_count":3,"comments_count":7})";
        QTest::newRow("feed") << true << full << true << 12 << 3 << 7 << true;
        // On a page the count comes from the episode's comment list: its total of 42, not the 7 of
        // the like state or the display total of 99.
        QTest::newRow("page counts comments of the episode") << false << full << true << 12 << 3 << 42 << true;
        // When both counts are there, "favorites" is used. Missing fields read as not liked and 0.
        QTest::newRow("favorites wins") << true << QByteArray(R"({"favorites":5,"favorites_count":3})") << false << 0 << 5 << 0 << true;
        QTest::newRow("no count") << true << QByteArray(R"({"liked":false,"likes":1})") << false << 1 << -1 << 0 << true;
        // A "favorites" of the wrong type gives no count at all; the 3 in the other field does not
        // step in.
        QTest::newRow("count as text") << true << QByteArray(R"({"favorites":"5","favorites_count":3})") << false << 0 << -1 << 0 << true;
        QTest::newRow("like state fails") << true << QByteArray() << false << 0 << -1 << 0 << false;
    }

    void likeStateAndCounts()
    {
        QFETCH(bool, feed);
        QFETCH(QByteArray, likeState);
        QFETCH(bool, liked);
        QFETCH(int, likes);
        QFETCH(int, favorites);
        QFETCH(int, comments);
        QFETCH(bool, ready);

        Defaults::standard().setValue("feedAutoplay", false);
        serveFilm(5, "1f 2f 3f");
        if (likeState.isEmpty())
            fail("/video/5/like", 500, "x");
        else
            service().setFault("/video/5/like", Fault{FaultKind::RawBody, 200, std::nullopt, likeState});
        serve("/comments/5", QJsonObject{{"total", 42}, {"display_total", 99}});
        serve("/recommendations", QJsonObject{{"items", filmItems(5, 1)}, {"next_cursor", ""}});
        serve("/play", QJsonObject{{"url", "/media/5.mp4"}});
        Playback *playback = feed ? make(std::nullopt) : make(filmWithID(5), 2);
        // None of the rows expects 1, so the wait on the count below proves that the old value was
        // replaced.
        playback->setComments(1);
        playback->activate(false);
        if (ready) {
            QTRY_VERIFY(playback->socialReady());
        } else {
            QTRY_COMPARE(Recorded::to("/video/5/like").size(), 1);
            // The request is recorded before its reply is handled, so the failure gets some time
            // to arrive.
            QTest::qWait(100);
            QVERIFY(!playback->socialReady());
        }
        QTRY_COMPARE(playback->comments(), comments);
        QCOMPARE(playback->liked(), liked);
        QCOMPARE(playback->likes(), likes);
        QCOMPARE(playback->favoritesCount(), favorites < 0 ? std::nullopt : std::optional<qint64>(favorites));
        QVERIFY(playback->favorite()); // from the film object
        // Asks for episode 2 with a page size of 1, since only the total is of use. The feed does
        // not ask at all.
        if (!feed)
            QCOMPARE(queryOf(Recorded::to("/comments/5").first()), (QMap<QString, QString>{{"ep", "2"}, {"size", "1"}}));
        else
            QVERIFY(Recorded::to("/comments/5").isEmpty());

        if (!ready) {
            // Without a like state the toggles send nothing.
            TaskRunner::run(playback->toggleReaction(true));
            TaskRunner::run(playback->toggleReaction(false));
            QVERIFY(Recorded::to("/video/5/like", "PUT").isEmpty());
            QVERIFY(Recorded::to("/favorite").isEmpty());
        }
    }

    void likeToggle()
    {
        serveFilm(5, "1f");
        serve("/play", QJsonObject{{"url", "/media/5.mp4"}});
        serve("/video/5/like", QJsonObject{{"liked", true}, {"likes", 12}});
        Playback *playback = make(filmWithID(5));
        playback->activate(false);
        QTRY_VERIFY(playback->socialReady());
        QVERIFY(playback->liked());

        // The PUT answers from the same path; a second tap while it runs is ignored.
        serve("/video/5/like", QJsonObject{{"liked", false}, {"likes", 11}});
        // The coroutine runs at once up to its request, so busyLike() is already true on the next
        // line. It is kept to be finished after the second tap.
        QCoro::Task<void> first = playback->toggleReaction(true);
        QVERIFY(playback->busyLike());
        // Returns without a request because the first toggle is still busy; the count of one PUT
        // below shows it.
        TaskRunner::run(playback->toggleReaction(true));
        TaskRunner::run(std::move(first));
        const auto puts = Recorded::to("/video/5/like", "PUT");
        QCOMPARE(puts.size(), 1);
        // The toggle sends the state it wants, the opposite of the current one.
        QCOMPARE(bodyOf(puts.first()), (QJsonObject{{"liked", false}}));
        QVERIFY(!playback->liked());
        // The count is the one in the reply.
        QCOMPARE(playback->likes(), 11);
        QVERIFY(!playback->busyLike());

        // A failed toggle is passed on and changes nothing.
        fail("/video/5/like", 500, "点赞失败");
        // The message comes out of the failed task for the caller to show, and the busy flag is
        // cleared so that a later tap works.
        const auto failure = TaskRunner::describe(TaskRunner::failureOf(playback->toggleReaction(true)));
        QCOMPARE(failure.message, QStringLiteral("点赞失败"));
        QVERIFY(!playback->liked());
        QVERIFY(!playback->busyLike());
    }

    // The favourite request answers with the new state alone, so the count has to be read again
    // from the like state.
    void favoriteToggleRereadsTheCount()
    {
        serveFilm(5, "1f");
        serve("/play", QJsonObject{{"url", "/media/5.mp4"}});
        serve("/video/5/like", QJsonObject{{"liked", false}, {"likes", 1}, {"favorites", 2}});
        serve("/favorite", QJsonObject{{"favorite", false}});
        Playback *playback = make(filmWithID(5));
        playback->activate(false);
        QTRY_VERIFY(playback->socialReady());
        QVERIFY(playback->favorite());
        QCOMPARE(playback->favoritesCount(), 2);

        // Takes effect for the re-read after the toggle; the count of 2 was read before.
        serve("/video/5/like", QJsonObject{{"favorites", 1}});
        TaskRunner::run(playback->toggleReaction(false));
        // Only the film is named. The service switches the state and says which it is now.
        QCOMPARE(bodyOf(Recorded::to("/favorite").first()), (QJsonObject{{"video_id", 5}}));
        QVERIFY(!playback->favorite());
        QCOMPARE(playback->favoritesCount(), 1);

        // The re-read fails: the new state stays, the count is none, the error is passed on.
        serve("/favorite", QJsonObject{{"favorite", true}});
        fail("/video/5/like", 500, "稍后再试");
        const auto failure = TaskRunner::describe(TaskRunner::failureOf(playback->toggleReaction(false)));
        QCOMPARE(failure.message, QStringLiteral("稍后再试"));
        QVERIFY(playback->favorite());
        // The old count of 1 would no longer fit the new state, so it is dropped instead of kept.
        QCOMPARE(playback->favoritesCount(), std::nullopt);
        QVERIFY(!playback->busyFavorite());
    }
};

QTEST_MAIN(TestPlayback)
#include "tst_playback.moc"
