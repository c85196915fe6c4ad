// The watch screen's model against broken replies and unplayable addresses
// (fake player), and against episode transfers that break or stall on the way
// (real player, the local service's media listener). Each case ends with a
// retry that plays, so no failure leaves the model stuck.
#include "API.h"
#include "Defaults.h"
#include "FakePlayer.h"
#include "MediaPlayer.h"
#include "Playback.h"
#include "SessionKey.h"
#include "TestService.h"
#include "VideoPane.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

#include <memory>

using namespace std::chrono_literals;
using Fault = LocalService::Fault;
using FaultKind = LocalService::FaultKind;

using namespace Replies;

namespace {
// Guards a wait on the media back end against a hang; not a speed goal.
constexpr int mediaWait = 15000;

// These constants are built at program start in the order they are written, so the suffix has to
// stay above the texts that append it.
const QString retrySuffix = QStringLiteral(" · 点击重试");
const QString noFilmText = QStringLiteral("剧集加载失败") + retrySuffix;
const QString noSourceText = QStringLiteral("片源暂不可用") + retrySuffix;
const QString failedText = QStringLiteral("播放失败") + retrySuffix;
const QString interruptedText = QStringLiteral("播放中断") + retrySuffix;

void serveRaw(const QString &path, const QByteArray &body, int status = 200)
{
    Fault fault{FaultKind::RawBody, status, std::nullopt, body};
    fault.contentType = body.startsWith('<') ? "text/html; charset=utf-8" : "application/json";
    service().setFault(path, fault);
}

// A film whose episodes 1..count are all free and online.
void serveFilm(qint64 id, int count)
{
    QJsonArray eps;
    for (int ep = 1; ep <= count; ++ep)
        eps.append(QJsonObject{{"ep", ep}, {"free", true}, {"playable", true}});
    serve(QStringLiteral("/video/%1").arg(id),
          QJsonObject{{"video", QJsonObject{{"id", id}, {"title", "剧"}, {"eps", eps}, {"ep_price", 10}}}});
}

void servePlay(const QString &url)
{
    serve("/play", QJsonObject{{"url", url}});
}

// Counts over the recorded requests. Recorded API paths carry the /api prefix that serve() and
// serveRaw() leave out: a reply is set for /video/5 but counted under /api/video/5. Media paths
// are the same in both.
qsizetype requestCount(const QString &path)
{
    qsizetype count = 0;
    for (const auto &request : service().requests())
        count += request.path == path ? 1 : 0;
    return count;
}

Film filmWithID(qint64 id)
{
    Film film;
    film.id = id;
    return film;
}
}

class TestPlaybackFaults : public QObject {
    Q_OBJECT

    std::unique_ptr<VideoPane> m_pane;
    std::unique_ptr<Playback> m_playback;

    // The Playback takes the player as its child.
    Playback *make(Player *player, qint64 film, qint64 ep, PlaybackTimings timings = {})
    {
        timings.feedWait = 20ms;
        m_playback = std::make_unique<Playback>(filmWithID(film), ep, 0, player, timings);
        return m_playback.get();
    }

    Playback *makeWithFake(qint64 film, qint64 ep)
    {
        return make(new FakePlayer, film, ep);
    }

    FakePlayer *fake() const
    {
        // Yields null when the model runs on the real MediaPlayer, so this and makeReady() belong
        // to cases started with makeWithFake().
        return qobject_cast<FakePlayer *>(m_playback->player());
    }

    bool makeReady(Playback *playback)
    {
        // The item appears after the replies have come in, and the fake has nothing to make ready
        // before that. A timeout gives false instead of failing here, so the caller's QVERIFY
        // points at the case.
        if (!QTest::qWaitFor([&] { return playback->displayItem() != nullptr; }))
            return false;
        fake()->makeReady(60, QSizeF(720, 1280));
        return QTest::qWaitFor([&] { return playback->isLoaded(); });
    }

    // The surface of the watch screen: a pane per displayed item, reporting
    // its first frame to the model.
    void showFrames(Playback *playback)
    {
        // Connect before activate(), or the change to the first item could pass unseen and no pane
        // would be made. The old pane goes before the new one is built, and a null item leaves no
        // pane at all.
        connect(playback, &Playback::displayItemChanged, this, [this, playback] {
            m_pane.reset();
            if (PlayerItem *item = playback->displayItem()) {
                m_pane = std::make_unique<VideoPane>(playback->player(), item);
                connect(m_pane.get(), &VideoPane::firstFrame, playback, &Playback::markFrameReady);
            }
        });
    }

    static void forgetSettings()
    {
        for (const char *key : {"feedAutoplay", "autoplay"})
            Defaults::standard().remove(QString::fromLatin1(key));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(TestService::instance());
    }

    void init()
    {
        // QtTest calls init() before each data row too. Cases count requests exactly, such as two
        // for the film in oddReplies(), so nothing recorded by an earlier row may remain.
        TestService::instance()->reset();
        SessionKey::save(QString());
        forgetSettings();
    }

    void cleanup()
    {
        // The pane was given the model's player, and the model owns that player, so the pane goes
        // first. Left to the members' own destruction the order would be the reverse: m_playback
        // is declared last and would be destroyed first.
        m_pane.reset();
        m_playback.reset();
        TestService::instance()->reset();
    }

    void oddReplies_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("code");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("status"); // empty: the episode plays
        // Where the model should stand afterwards, not what was asked for: each row asks for
        // episode 1.
        QTest::addColumn<int>("ep");

        const QByteArray page = "<!DOCTYPE html><html><body>维护中</body></html>";
        const QString none = QStringLiteral("暂无剧集");
        QTest::newRow("eps as text") << "/video/5" << 200 << QByteArray(R"({"video":{"id":5,"eps":"1,2"}})") << none << 1;
        // One stray element spoils the list: episode 1 is sound and playable, yet the expected
        // outcome is the same as for no episodes.
        QTest::newRow("eps with a number among objects")
            << "/video/5" << 200 << QByteArray(R"({"video":{"id":5,"eps":[{"ep":1,"free":true,"playable":true},2]}})")
            << none << 1;
        QTest::newRow("empty eps") << "/video/5" << 200 << QByteArray(R"({"video":{"id":5,"eps":[]}})") << none << 1;
        // A number sent as text is expected to read as 0. The episode still plays, and the model
        // ends on episode 0 although 1 was asked for.
        QTest::newRow("episode number as text")
            << "/video/5" << 200 << QByteArray(R"({"video":{"id":5,"eps":[{"ep":"1","free":true,"playable":true}]}})")
            << "" << 0;
        QTest::newRow("flags as text")
            << "/video/5" << 200 << QByteArray(R"({"video":{"id":5,"eps":[{"ep":1,"free":"true","playable":"true"}]}})")
            << QStringLiteral("该集暂未上线") << 1;
        QTest::newRow("film id as text")
            << "/video/5" << 200 << QByteArray(R"({"video":{"id":"5","eps":[{"ep":1,"free":true,"playable":true}]}})")
            << "" << 1;
        QTest::newRow("film without an id")
            << "/video/5" << 200 << QByteArray(R"({"video":{"title":"剧","eps":[{"ep":1,"free":true,"playable":true}]}})")
            << "" << 1;
        QTest::newRow("huge title")
            << "/video/5" << 200
            << QByteArray(R"({"video":{"id":5,"eps":[{"ep":1,"free":true,"playable":true}],"title":")")
                   + QByteArray(3 << 20, 'x') + QByteArray(R"("}})")
            << "" << 1;
        // The title alone fills the cap, so the JSON around it pushes the reply over, and the
        // status names the size instead of a failed film load.
        QTest::newRow("title over the reply cap")
            << "/video/5" << 200
            << QByteArray(R"({"video":{"id":5,"eps":[{"ep":1,"free":true,"playable":true}],"title":")")
                   + QByteArray(API::maxReplyBytes, 'x') + QByteArray(R"("}})")
            << API::tooLargeMessage + retrySuffix << 1;
        QTest::newRow("film reply is an array") << "/video/5" << 200 << QByteArray(R"([{"video":{"id":5}}])") << noFilmText << 1;
        QTest::newRow("film reply is a web page") << "/video/5" << 200 << page << noFilmText << 1;
        QTest::newRow("web page with a server error")
            << "/video/5" << 502 << page << QStringLiteral("服务暂不可用") + retrySuffix << 1;
        QTest::newRow("url a number") << "/play" << 200 << QByteArray(R"({"url":5})") << noSourceText << 1;
        QTest::newRow("url an object") << "/play" << 200 << QByteArray(R"({"url":{"href":"/media/5/1.mp4"}})") << noSourceText << 1;
        QTest::newRow("no url") << "/play" << 200 << QByteArray(R"({"address":"/media/5/1.mp4"})") << noSourceText << 1;
        QTest::newRow("play reply is an array") << "/play" << 200 << QByteArray(R"(["/media/5/1.mp4"])") << noSourceText << 1;
        QTest::newRow("play reply is a web page") << "/play" << 200 << page << noSourceText << 1;
        QTest::newRow("play reply is empty") << "/play" << 200 << QByteArray() << noSourceText << 1;
    }

    void oddReplies()
    {
        QFETCH(QString, path);
        QFETCH(int, code);
        QFETCH(QByteArray, body);
        QFETCH(QString, status);
        QFETCH(int, ep);

        // Both paths get sound replies first, then the odd one replaces one of them. The order
        // matters: serving the film after serveRaw() would wipe out the fault, which is what the
        // retry below relies on.
        serveFilm(5, 2);
        servePlay("/media/5/1.mp4");
        serveRaw(path, body, code);
        Playback *playback = makeWithFake(5, 1);
        playback->activate(false);
        if (status.isEmpty()) {
            QTRY_VERIFY(playback->displayItem());
            QCOMPARE(playback->status(), QString());
        } else {
            QTRY_COMPARE(playback->status(), status);
            QVERIFY(!playback->displayItem());
            QVERIFY(!fake()->currentItem());
        }
        QVERIFY(!playback->locked());
        QCOMPARE(playback->ep(), ep);
        // The page stays on the film it asked for, whatever the reply calls it.
        QCOMPARE(playback->film()->id, 5);

        // With sound replies the retry plays the same film.
        serveFilm(5, 2);
        servePlay("/media/5/1.mp4");
        playback->loadFilm(false);
        QTRY_VERIFY(playback->displayItem());
        QCOMPARE(playback->status(), QString());
        // One film request from activate() and one from the retry; loadFilm() starts over from the
        // film even in the rows where just the /play reply was broken.
        QCOMPARE(requestCount("/api/video/5"), 2);
        QVERIFY(makeReady(playback));
        QVERIFY(fake()->isPlaying());
    }

    void unplayableAddresses_data()
    {
        QTest::addColumn<QString>("url");
        QTest::newRow("ftp") << "ftp://127.0.0.1/media/5/2.mp4";
        QTest::newRow("script") << "javascript:alert(1)";
        QTest::newRow("local file") << "file:///etc/passwd";
        QTest::newRow("scheme in capitals") << "HTTPS://127.0.0.1/media/5/2.mp4";
        QTest::newRow("empty") << "";
        QTest::newRow("no host") << "http://";
        // The bracket of the IPv6 host is not closed, so this does not parse as a URL.
        QTest::newRow("not an address") << "http://[::1/x.mp4";
    }

    // Swiping from a playing episode to one without a usable address.
    void unplayableAddresses()
    {
        QFETCH(QString, url);
        serveFilm(5, 2);
        servePlay("/media/5/1.mp4");
        Playback *playback = makeWithFake(5, 1);
        playback->activate(false);
        // Episode 1 has to be really playing first; otherwise the checks that the player was
        // emptied and stopped would pass without the move having done anything.
        QVERIFY(makeReady(playback));
        QVERIFY(fake()->isPlaying());

        servePlay(url);
        playback->move(+1);
        QTRY_COMPARE(playback->status(), noSourceText);
        // The move counts even though the address is unusable, so the retry asks for episode 2 and
        // not for the one left behind.
        QCOMPARE(playback->ep(), 2);
        QVERIFY(!playback->displayItem());
        QVERIFY(!fake()->currentItem());
        QVERIFY(!fake()->isPlaying());

        servePlay("/media/5/2.mp4");
        playback->loadFilm(false);
        QTRY_VERIFY(playback->displayItem());
        QCOMPARE(playback->displayItem()->url().path(), QStringLiteral("/media/5/2.mp4"));
        QCOMPARE(playback->status(), QString());
        QVERIFY(makeReady(playback));
        QVERIFY(fake()->isPlaying());
    }

    void brokenMediaTransfers_data()
    {
        QTest::addColumn<Fault>("fault");
        // What the model may show; "" stands for playing with a first frame.
        QTest::addColumn<QStringList>("outcomes");

        const QString slow = Playback::slowStartHintText;
        // partialBytes sets how far the transfer gets: -1 stops before the response head, 0 after
        // the head, 2048 after that many bytes of the body.
        const auto broken = [](FaultKind kind, qsizetype partialBytes) {
            Fault fault{kind, 200, std::nullopt, {}};
            fault.partialBytes = partialBytes;
            return fault;
        };
        QTest::newRow("closed before any byte") << broken(FaultKind::Drop, -1) << QStringList{failedText};
        QTest::newRow("closed after the head") << broken(FaultKind::Drop, 0) << QStringList{failedText};
        // Every connection breaks after 2 KiB, but each picks up where the
        // last one broke, so the back end may gather the whole episode.
        QTest::newRow("closed midway, resumable")
            << broken(FaultKind::Drop, 2048) << QStringList{failedText, interruptedText, QString()};
        // A stalled connection reports no error, so the item does not fail and the hint about a
        // slow start is the one outcome allowed.
        QTest::newRow("no answer") << broken(FaultKind::Stall, -1) << QStringList{slow};
        QTest::newRow("stalled midway") << broken(FaultKind::Stall, 2048) << QStringList{slow};
    }

    // The real player on an episode of the local service whose transfer
    // breaks: the item fails or the first frame is late, and once the
    // transfer is mended the retry shows a frame.
    void brokenMediaTransfers()
    {
        QFETCH(Fault, fault);
        QFETCH(QStringList, outcomes);

        // Owned by nobody until make() hands it to the Playback, hence the delete by hand before
        // QSKIP, which returns from the method.
        auto *player = new MediaPlayer;
        if (!player->isAvailable()) {
            delete player;
            QSKIP("no Qt Multimedia back end could be loaded");
        }
        player->setMuted(true);
        const QString media = QStringLiteral("/media/1/1.mp4");
        serveFilm(1, 1);
        servePlay(service().mediaBaseURL().resolved(QUrl(media)).toString());
        service().setFault(media, fault);
        PlaybackTimings timings;
        timings.frameTimeout = 1500ms;
        Playback *playback = make(player, 1, 1, timings);
        showFrames(playback);
        playback->activate(false);

        // An empty status is ambiguous: it is also there while the episode is still loading. It
        // settles the wait just in rows that list the empty text, and once a frame has been shown;
        // other texts have to match the row's list.
        const auto settled = [&] {
            const QString status = playback->status();
            return status.isEmpty() ? outcomes.contains(QString()) && playback->hasFrame() : outcomes.contains(status);
        };
        QTRY_VERIFY2_WITH_TIMEOUT(settled(), qPrintable(playback->status()), mediaWait);
        QVERIFY(requestCount(media) >= 1);
        const QString status = playback->status();
        // Behind the slow start hint the item may yet play, and an empty status means it does
        // play. A failure text, by contrast, requires that item, player and frame flag are
        // cleared.
        if (status != Playback::slowStartHintText && !status.isEmpty()) {
            QVERIFY(!playback->displayItem());
            QVERIFY(!player->currentItem());
            QVERIFY(!playback->hasFrame());
        }

        // A default Fault stands for a healthy transfer and replaces the broken one on the same
        // path. It must be set before the retry, whose new item would otherwise run into the same
        // break.
        service().setFault(media, Fault{});
        playback->loadFilm(false);
        QTRY_VERIFY_WITH_TIMEOUT(playback->displayItem() && playback->hasFrame(), mediaWait);
        QVERIFY(playback->isLoaded());
        QCOMPARE(playback->status(), QString());
    }
};

QTEST_MAIN(TestPlaybackFaults)
#include "tst_playback_faults.moc"
