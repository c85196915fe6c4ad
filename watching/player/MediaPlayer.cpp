#include "MediaPlayer.h"

#include "FrameSink.h"
#include "Module.h"

#include <QCoreApplication>
#include <QScopedValueRollback>
#include <QSet>
#include <QThreadPool>
#include <QThread>
#include <QTimer>

#include <cmath>
#include <condition_variable>
#include <limits>
#include <mutex>


namespace {
void *mediaModule()
{
    static void *module = openProgramModule(POMELARO_MEDIA_NAME, POMELARO_MEDIA_PATH);
    return module;
}

// The framework's start (pomelaro_media_prepare) probes the sound sinks and,
// where none works, retires them for the rest of the run. An audio output
// opened meanwhile probes the sound server at the same moment, and its
// stream then fails once the item plays. So the start runs once, before any
// back end and never beside one: on the warm-up's worker, or else on the
// first back end's own call, which waits while the worker still runs it.
class FrameworkStart {
public:
    // True when this call ran the start and the framework is up.
    bool run()
    {
        std::unique_lock lock(m_mutex);
        if (m_state != State::NotRun) {
            m_over.wait(lock, [this] { return m_state == State::Over; });
            return false;
        }
        m_state = State::Running;
        lock.unlock();
        const auto prepare = moduleFunction<PrepareMediaEngine>(mediaModule(), "pomelaro_media_prepare");
        const bool started = prepare && prepare();
        lock.lock();
        m_state = State::Over;
        m_over.notify_all();
        return started;
    }

private:
    enum class State { NotRun, Running, Over };
    std::mutex m_mutex;
    std::condition_variable m_over;
    State m_state = State::NotRun;
};

FrameworkStart &frameworkStart()
{
    static FrameworkStart start;
    return start;
}

// Main thread only.
QSet<MediaPlayer *> &livePlayers()
{
    static QSet<MediaPlayer *> players;
    return players;
}
}

MediaPlayer::MediaPlayer(QObject *parent) : Player(parent)
{
    livePlayers().insert(this);
}


void MediaPlayer::warmUp()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // Beside it, what the first stream's connection would set up (see there).
        QThreadPool::globalInstance()->start([] {
            if (const auto prepare = moduleFunction<PrepareConnections>(mediaModule(), "pomelaro_media_prepare_connections"))
                prepare();
        });
        // The global pool, which the application waits for before it goes.
        QThreadPool::globalInstance()->start([] {
            // Not when a back end came first and ran it itself.
            if (!frameworkStart().run())
                return;
            // Qt's side of the framework lives on the main thread: it is made
            // there next, while the feed still waits.
            // The players already made (the feed's) get their back end too.
            QMetaObject::invokeMethod(
                qApp,
                [] {
                    if (const auto warm = moduleFunction<WarmUpMediaEngine>(mediaModule(), "pomelaro_media_warm_up"))
                        warm();
                    for (MediaPlayer *player : std::as_const(livePlayers()))
                        player->ensureBackEnd();
                },
                Qt::QueuedConnection);
        });
    });
}

void MediaPlayer::ensureBackEnd()
{
    if (m_engineTried)
        return;
    m_engineTried = true;
    frameworkStart().run();
    const auto make = moduleFunction<MakeMediaEngine>(mediaModule(), "pomelaro_media_engine");
    if (!make)
        return;
    MediaEngine::Events events;
    events.status = [this](MediaEngine::Status status) { onMediaStatus(status); };
    events.error = [this](const QString &text) { onError(text); };
    events.state = [this](MediaEngine::State state) { onPlaybackState(state); };
    events.duration = [this](qint64 ms) {
        if (ms > 0)
            reportDuration(currentItem(), double(ms) / 1000.0);
    };
    events.position = [this] {
        // A seek is over once the position moved; observers hear of the jump.
        if (m_seekPending) {
            m_seekPending = false;
            fireTimeObservers();
        }
    };
    // Runs on the frame thread; the epoch is read there, when the frame comes.
    events.frame = [this](const QImage &frame) {
        const quint64 epoch = m_epoch.load();
        QMetaObject::invokeMethod(
            this,
            [this, epoch, frame] {
                if (epoch == m_epoch.load() && currentItem())
                    frameSink()->setFrame(frame);
            },
            Qt::QueuedConnection);
    };
    m_engine.reset(make(std::move(events)));
    // Made ahead of the first item (the warm-up makes the back end while the
    // feed waits), the audio output is not part of that item's start.
    if (!isMuted())
        m_engine->attachAudio(false);

    // The picture's size comes with the first frame.
    connect(frameSink(), &FrameSink::frameChanged, this, [this](const QImage &frame) {
        if (!frame.isNull() && currentItem())
            reportPresentationSize(currentItem(), QSizeF(frame.size()));
    });
}

MediaPlayer::~MediaPlayer()
{
    livePlayers().remove(this);
    if (m_engine)
        disconnect(frameSink(), nullptr, this, nullptr);
    m_engine.reset();
}

bool MediaPlayer::isAvailable()
{
    ensureBackEnd();
    return m_engine && m_engine->isAvailable();
}

bool MediaPlayer::isBackEndPlaying() const
{
    return m_engine && m_engine->state() == MediaEngine::State::Playing;
}

double MediaPlayer::currentTime() const
{
    PlayerItem *item = currentItem();
    if (!item)
        return std::numeric_limits<double>::quiet_NaN();
    // Stopped at the end, the back end may rewind its position; the item's
    // time is still its end.
    if (m_atEnd && std::isfinite(item->duration()))
        return item->duration();
    return m_engine ? double(m_engine->position()) / 1000.0 : 0.0;
}

void MediaPlayer::applyItem(PlayerItem *item)
{
    if (!item && !m_engine)
        return;
    ensureBackEnd();
    if (!m_engine) {
        if (item)
            reportStatus(item, PlayerItem::Status::Failed, QStringLiteral("播放组件缺失"));
        return;
    }
    m_atEnd = false;
    m_seekPending = false;
    {
        // What the back end says while it leaves the old source is not about
        // the new item.
        const QScopedValueRollback switching(m_switching, true);
        // A back end that has had a source is replaced, not stopped or
        // cleared: both of those wait for its pipeline to pause first, which
        // a paused pipeline may never finish (up to a second's time-out on
        // this thread). Dropping the back end takes it down without that.
        if (m_engine->hasSource())
            m_engine->renew();
        // The old source is gone. Whatever it handed to the frame thread
        // before is passed on under the old epoch, and so dropped.
        m_engine->flushFrames();
        ++m_epoch;
        if (item) {
            // Opening an audio output costs time on every item (and fails
            // where there is no sound server), so it is only done unmuted.
            if (!isMuted())
                m_engine->attachAudio(false);
            m_engine->setSource(item->url());
        }
    }
    if (item && isPlaying())
        m_engine->play();
    updateTimers();
}

void MediaPlayer::applyRate(double rate)
{
    if (rate != 0.0) {
        if (!currentItem())
            return;
        if (m_atEnd) {
            // Playing again from the end starts over, as the back end does.
            m_atEnd = false;
        }
        m_engine->play();
    } else if (isBackEndPlaying()) {
        m_engine->pause();
    }
    updateTimers();
}

void MediaPlayer::applyMuted(bool muted)
{
    // Without a back end there is no item; the next item attaches audio.
    if (!m_engine)
        return;
    if (!m_engine->setMuted(muted) && !muted && currentItem())
        m_engine->attachAudio(false);
}

void MediaPlayer::applySeek(double seconds, SeekMode)
{
    // The back end has no tolerances: both kinds of seek go to the position.
    if (!m_engine)
        return;
    m_atEnd = false;
    m_seekPending = true;
    m_engine->setPosition(qint64(std::llround(std::max(0.0, seconds) * 1000.0)));
}

void MediaPlayer::onMediaStatus(MediaEngine::Status status)
{
    if (m_switching)
        return;
    PlayerItem *item = currentItem();
    if (!item)
        return;
    switch (status) {
    case MediaEngine::Status::Loaded:
        reportStatus(item, PlayerItem::Status::ReadyToPlay);
        break;
    case MediaEngine::Status::Invalid:
        if (item->status() == PlayerItem::Status::ReadyToPlay)
            reportFailedToPlayToEnd(item, m_engine->errorString());
        else
            reportStatus(item, PlayerItem::Status::Failed, m_engine->errorString());
        break;
    case MediaEngine::Status::End:
        // An end before the item was ever ready is a leftover of the
        // previous source.
        if (item->status() != PlayerItem::Status::ReadyToPlay)
            break;
        m_atEnd = true;
        reportPlayedToEnd(item);
        break;
    case MediaEngine::Status::Other:
        break;
    }
    updateTimers();
}

void MediaPlayer::onError(const QString &text)
{
    if (m_switching)
        return;
    PlayerItem *item = currentItem();
    if (!item)
        return;
    if (item->status() == PlayerItem::Status::ReadyToPlay)
        reportFailedToPlayToEnd(item, text);
    else
        reportStatus(item, PlayerItem::Status::Failed, text);
    updateTimers();
}

void MediaPlayer::onPlaybackState(MediaEngine::State state)
{
    if (m_switching)
        return;
    // The back end stops by itself at the end and on errors.
    if (state == MediaEngine::State::Stopped && currentItem())
        reportStopped();
    updateTimers();
}

void MediaPlayer::timeObserversChanged()
{
    for (auto it = m_timers.begin(); it != m_timers.end();) {
        if (!hasTimeObserver(it.key())) {
            delete it.value();
            it = m_timers.erase(it);
        } else {
            ++it;
        }
    }
    for (const Observer &observer : timeObservers()) {
        if (m_timers.contains(observer.id))
            continue;
        auto *timer = new QTimer(this);
        timer->setInterval(int(std::llround(observer.interval * 1000.0)));
        timer->setTimerType(Qt::PreciseTimer);
        const TimeObserver id = observer.id;
        connect(timer, &QTimer::timeout, this, [this, id] { fireTimeObserver(id); });
        m_timers.insert(id, timer);
    }
    updateTimers();
}

void MediaPlayer::updateTimers()
{
    // Time only advances while a ready item really plays.
    const bool running = isPlaying() && currentItem()
        && currentItem()->status() == PlayerItem::Status::ReadyToPlay
        && isBackEndPlaying();
    for (QTimer *timer : std::as_const(m_timers)) {
        if (running && !timer->isActive())
            timer->start();
        else if (!running)
            timer->stop();
    }
}
