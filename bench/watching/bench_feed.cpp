// The home feed on the real player against the in-process local service:
//  1. start: a fresh feed Playback to its first picture, with the production
//     timings (the feed's own 180 ms wait included, and subtracted to show
//     what the rest of the road costs); the first run is the launch's, with
//     the media framework warming up beside it as the app does;
//  2. swipe: move(1) to the next film's first picture;
//  3. soak: many moves in a row, resident memory early and at the end.
// A picture counts once the player's sink holds a valid frame of an item made
// after the measured step began. Films the feed cannot play (locked, not
// online) are counted apart, not timed. Every wait is bounded and a watchdog
// ends the process, so a stuck back end never hangs a run.
#include "BenchSupport.h"
#include "MediaGenerator.h"
#include "MediaPlayer.h"
#include "Playback.h"
#include "TestService.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QStandardPaths>
#include <QTimer>
#include "FrameSink.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace {
constexpr std::chrono::milliseconds overallCap = 6min;
constexpr std::chrono::milliseconds feedWait = 180ms;
// Defaults; `bench_feed [starts [swipes [soak moves]]]` shortens a run.
int startRuns = 5;
int swipes = 20;
int soakMoves = 200;
constexpr int soakEarly = 10;

QElapsedTimer sinceLaunch;

std::chrono::milliseconds remaining()
{
    return std::max(0ms, overallCap - std::chrono::milliseconds(sinceLaunch.elapsed()));
}

bool pastCap()
{
    return remaining() == 0ms;
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

struct Outcome {
    enum Kind { Frame, NoVideo, TimedOut } kind = TimedOut;
    double ms = 0;
    // When the item to show became current: the address is known from then on.
    double itemMs = -1;
    // How long the call that started the step held the main thread.
    double callMs = 0;
    QString status;
};

// Starts its clock when made; wait() returns at the first valid frame of an
// item that became current after that, at a status that means no picture is
// coming, or at the limit.
class FirstFrame {
public:
    explicit FirstFrame(Player *player)
        : m_player(player)
    {
        QObject::connect(player, &Player::currentItemChanged, &m_context, [this] {
            if (m_player->currentItem() && !m_armed) {
                m_armed = true;
                m_outcome.itemMs = double(m_clock.nsecsElapsed()) / 1e6;
            }
        });
        // The sink may be fed from the decoder's thread; the context queues
        // the frame to this thread as a surface would see it.
        QObject::connect(player->frameSink(), &FrameSink::frameChanged, &m_context,
                         [this](const QImage &frame) {
                             if (m_armed && !frame.isNull() && m_player->currentItem())
                                 finish(Outcome::Frame);
                         });
        m_clock.start();
    }

    void watch(Playback *playback)
    {
        m_playback = playback;
        QObject::connect(playback, &Playback::statusChanged, &m_context, [this] {
            const QString status = m_playback->status();
            if (!status.isEmpty() && status != m_playback->slowStartHint())
                finish(Outcome::NoVideo);
        });
    }

    Outcome wait(std::chrono::milliseconds limit)
    {
        if (!m_done) {
            QTimer::singleShot(std::min(limit, remaining()), &m_context, [this] { finish(Outcome::TimedOut); });
            m_loop.exec();
        }
        return m_outcome;
    }

private:
    void finish(Outcome::Kind kind)
    {
        if (m_done)
            return;
        m_done = true;
        m_outcome.kind = kind;
        m_outcome.ms = double(m_clock.nsecsElapsed()) / 1e6;
        if (m_playback)
            m_outcome.status = m_playback->status();
        m_loop.quit();
    }

    Player *m_player;
    Playback *m_playback = nullptr;
    QEventLoop m_loop;
    QElapsedTimer m_clock;
    Outcome m_outcome;
    bool m_armed = false;
    bool m_done = false;
    // Last, so its connections and timer go before the state they touch.
    QObject m_context;
};

struct Feed {
    std::unique_ptr<Playback> playback;
    Outcome start;
};

// A feed screen as the app makes it: its own muted player, production timings.
Feed openFeed(std::chrono::milliseconds limit)
{
    auto *player = new MediaPlayer;
    player->setMuted(true);
    Feed feed;
    FirstFrame frame(player);
    feed.playback = std::make_unique<Playback>(std::nullopt, 1, 0, player);
    frame.watch(feed.playback.get());
    feed.playback->activate(false);
    feed.start = frame.wait(limit);
    return feed;
}

void closeFeed(Feed &feed)
{
    if (!feed.playback)
        return;
    feed.playback->deactivate();
    feed.playback.reset();
    settle(100ms); // the replaced items and the pipeline go on later turns
}

// One step through the feed, turning back at either end of the whole list.
Outcome step(Playback *playback, int &direction, std::chrono::milliseconds limit)
{
    const QList<Film> &films = playback->films();
    qsizetype index = -1;
    if (playback->film())
        for (qsizetype i = 0; i < films.size(); ++i)
            if (films[i].id == playback->film()->id)
                index = i;
    if (direction > 0 && index + 1 >= films.size() && films.size() >= playback->total())
        direction = -1;
    else if (direction < 0 && index <= 0)
        direction = 1;
    FirstFrame frame(playback->player());
    frame.watch(playback);
    QElapsedTimer call;
    call.start();
    playback->move(direction);
    const double callMs = double(call.nsecsElapsed()) / 1e6;
    Outcome outcome = frame.wait(limit);
    outcome.callMs = callMs;
    return outcome;
}

// The service makes each clip with ffmpeg on first request; make them all
// beforehand so that no timing includes an encode.
bool prepareClips(LocalService &service)
{
    MediaGenerator generator(service.mediaFolder());
    QObject context;
    int pending = 0, failed = 0;
    QEventLoop loop;
    for (const auto &[width, height] : {std::pair{180, 320}, std::pair{320, 180}})
        for (int seconds = 1; seconds <= 4; ++seconds) {
            MediaGenerator::Clip clip;
            clip.width = width;
            clip.height = height;
            clip.seconds = seconds;
            ++pending;
            generator.obtain(clip, &context, [&](const QString &path) {
                if (path.isEmpty())
                    ++failed;
                if (--pending == 0)
                    loop.quit();
            });
        }
    if (pending > 0) {
        QTimer::singleShot(std::min<std::chrono::milliseconds>(120s, remaining()), &loop, &QEventLoop::quit);
        loop.exec();
    }
    return pending == 0 && failed == 0;
}

const char *describe(const Outcome &outcome)
{
    switch (outcome.kind) {
    case Outcome::Frame:
        return "frame";
    case Outcome::NoVideo:
        return "no video";
    case Outcome::TimedOut:
        return "timed out";
    }
    return "?";
}
}

int main(int argc, char **argv)
{
    sinceLaunch.start();
    // Past the cap plus a margin the process ends whatever the event loop is doing.
    std::thread([] {
        std::this_thread::sleep_for(overallCap + 30s);
        std::fputs("bench_feed: overall time cap passed, stopping\n", stderr);
        std::_Exit(3);
    }).detach();

    qputenv("QT_QPA_PLATFORM", "offscreen");
    QStandardPaths::setTestModeEnabled(true);
    QGuiApplication app(argc, argv);
    {
        const QStringList args = app.arguments().mid(1);
        int *const counts[] = {&startRuns, &swipes, &soakMoves};
        for (qsizetype i = 0; i < args.size() && i < 3; ++i) {
            bool ok = false;
            const int value = args[i].toInt(&ok);
            if (!ok || value < 0) {
                std::fputs("usage: bench_feed [starts [swipes [soak moves]]]\n", stderr);
                return 2;
            }
            *counts[i] = value;
        }
    }

    TestService *testService = TestService::instance();
    if (!testService) {
        std::fputs("bench_feed: the local service did not start\n", stderr);
        return 1;
    }
    if (!prepareClips(testService->service()))
        std::fputs("bench_feed: some clips could not be made beforehand; timings may include ffmpeg\n", stderr);

    // 1. Start. The first run is the one a user sees at launch: the media
    // framework is not loaded yet, and this process has made no request.
    // Both start here together; the app asks for the feed's first page at
    // launch and starts the media framework with its first frame, so there
    // the page is in before the clock that counts (the first frame) starts.
    std::vector<double> starts;
    int startMisses = 0;
    {
        MediaPlayer::warmUp();
        Feed cold = openFeed(20s);
        const double goal = double(feedWait.count()) + 60.0;
        std::printf("Feed start, cold first run (in process, from opening the feed, its first request included;"
                    " launch to the feed's picture in the app is bench_startup's figure): %.1f ms (%s, item set at"
                    " %.1f ms); goal at most %.0f ms"
                    " (the %lld ms feed wait + 60 ms): %.2fx of it\n",
                    cold.start.ms, describe(cold.start), cold.start.itemMs, goal, qint64(feedWait.count()),
                    cold.start.ms / goal);
        if (cold.start.kind == Outcome::Frame) {
            starts.push_back(cold.start.ms);
        } else {
            ++startMisses;
            std::printf("  the cold run showed no picture: %s\n", qPrintable(cold.start.status));
        }
        closeFeed(cold);
    }
    {
        MediaPlayer probe;
        if (!probe.isAvailable()) {
            std::fputs("bench_feed: no media back end\n", stderr);
            return 1;
        }
    }
    for (int run = 0; run < startRuns && !pastCap(); ++run) {
        Feed feed = openFeed(15s);
        if (feed.start.kind == Outcome::Frame) {
            starts.push_back(feed.start.ms);
            std::printf("  run %d: %.1f ms (item set at %.1f ms)\n", run + 1, feed.start.ms, feed.start.itemMs);
        } else {
            ++startMisses;
            std::printf("  run %d: %s after %.1f ms %s\n", run + 1, describe(feed.start), feed.start.ms,
                        qPrintable(feed.start.status));
        }
        closeFeed(feed);
    }
    const double startMedian = median(starts);
    std::printf("1. Feed start (median of %zu, the cold one counted): %.1f ms total, %.1f ms our own beyond the"
                " %lld ms feed wait (goal: 180 ms + under 60 ms)%s\n",
                starts.size(), startMedian, startMedian - double(feedWait.count()), qint64(feedWait.count()),
                startMisses ? qPrintable(QStringLiteral(" [%1 runs without a frame]").arg(startMisses)) : "");
    std::fflush(stdout);

    // 2. Swipe.
    {
        Feed feed = openFeed(15s);
        std::vector<double> times, items, calls;
        int noVideo = 0, timedOut = 0, direction = 1;
        if (feed.start.kind == Outcome::TimedOut)
            std::printf("2. Swipe: the feed showed no first picture; swiping anyway\n");
        for (int i = 0; i < swipes && !pastCap(); ++i) {
            const Outcome outcome = step(feed.playback.get(), direction, 10s);
            if (outcome.kind == Outcome::Frame) {
                times.push_back(outcome.ms);
                items.push_back(outcome.itemMs);
                calls.push_back(outcome.callMs);
            } else if (outcome.kind == Outcome::NoVideo) {
                ++noVideo;
            } else {
                ++timedOut;
            }
        }
        const double maximum = times.empty() ? 0 : *std::max_element(times.begin(), times.end());
        std::printf("2. Swipe (%zu timed of %d): median %.1f ms, max %.1f ms (goal under 300 ms)"
                    " [films without video: %d, timed out: %d]\n",
                    times.size(), swipes, median(times), maximum, noVideo, timedOut);
        const double longestCall = calls.empty() ? 0 : *std::max_element(calls.begin(), calls.end());
        std::printf("   of which until the next item was set (feed wait and requests): median %.1f ms;\n"
                    "   move() itself held the main thread (stopping the previous item): median %.1f ms, max %.1f ms\n",
                    median(items), median(calls), longestCall);
        std::fflush(stdout);
        closeFeed(feed);
    }

    // 3. Soak.
    {
        Feed feed = openFeed(15s);
        int noVideo = 0, timedOut = 0, direction = 1, done = 0;
        qint64 early = 0;
        std::vector<double> times;
        for (; done < soakMoves && !pastCap(); ++done) {
            const Outcome outcome = step(feed.playback.get(), direction, 10s);
            if (outcome.kind == Outcome::Frame)
                times.push_back(outcome.ms);
            else if (outcome.kind == Outcome::NoVideo)
                ++noVideo;
            else
                ++timedOut;
            if (done + 1 == std::min(soakEarly, soakMoves))
                early = residentKB();
        }
        const qint64 late = residentKB();
        std::printf("3. Soak (%d moves): resident %.1f MB after %d, %.1f MB after %d, growth %+.1f MB"
                    " (goal within 30 MB) [frames: %zu, median %.1f ms; films without video: %d, timed out: %d]\n",
                    done, early / 1024.0, std::min(soakEarly, soakMoves), late / 1024.0, done, (late - early) / 1024.0, times.size(),
                    median(times), noVideo, timedOut);
        if (done < soakMoves)
            std::printf("   stopped early at the overall time cap\n");
        std::fflush(stdout);
        closeFeed(feed);
    }
    std::printf("Total run time: %.1f s\n", sinceLaunch.elapsed() / 1000.0);
    return 0;
}
