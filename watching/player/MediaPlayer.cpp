#include "MediaPlayer.h"

#include <QAudioOutput>
#include <QCoreApplication>
#include <QFile>
#include <QLibraryInfo>
#include <QScopedValueRollback>
#include <QSet>
#include <QThreadPool>
#include <QThread>
#include <QTimer>
#include <QVideoFrame>
#include <QVideoSink>

#include <cmath>
#include <limits>
#include <mutex>

#include <dlfcn.h>

namespace {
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
        // Mapping the back end's plugin with its libraries and reading the
        // GStreamer registry are most of the framework's start; both are
        // safe on any thread. Qt later finds the library loaded and GStreamer
        // set up. Nothing is unloaded: the app keeps using both.
        const QByteArray plugin = QFile::encodeName(QLibraryInfo::path(QLibraryInfo::PluginsPath)
                                                    + QStringLiteral("/multimedia/libgstreamermediaplugin.so"));
        // The global pool, which the application waits for before it goes.
        QThreadPool::globalInstance()->start([plugin] {
            if (!dlopen(plugin.constData(), RTLD_LAZY | RTLD_LOCAL))
                return;
            void *gstreamer = dlopen("libgstreamer-1.0.so.0", RTLD_LAZY | RTLD_LOCAL | RTLD_NOLOAD);
            if (!gstreamer)
                return;
            using Init = int (*)(int *, char ***, void **);
            using Load = void *(*)(const char *);
            using Unref = void (*)(void *);
            const auto init = reinterpret_cast<Init>(dlsym(gstreamer, "gst_init_check"));
            const auto load = reinterpret_cast<Load>(dlsym(gstreamer, "gst_plugin_load_by_name"));
            const auto unref = reinterpret_cast<Unref>(dlsym(gstreamer, "gst_object_unref"));
            if (!init || !load || !unref || !init(nullptr, nullptr, nullptr))
                return;
            // What the first episode's pipeline and the device probes load.
            for (const char *name : {"coreelements", "playback", "typefindfunctions", "soup", "isomp4", "libav",
                                     "videoconvertscale", "audioparsers", "pulseaudio", "video4linux2"}) {
                if (void *loaded = load(name))
                    unref(loaded);
            }
            // Qt's side of the framework lives on the main thread: it is made
            // there next, while the feed still waits.
            // The players already made (the feed's) get their back end too.
            QMetaObject::invokeMethod(
                qApp,
                [] {
                    delete new QVideoSink;
                    for (MediaPlayer *player : std::as_const(livePlayers()))
                        player->ensureBackEnd();
                },
                Qt::QueuedConnection);
        });
    });
}

void MediaPlayer::ensureBackEnd()
{
    if (m_player)
        return;
    m_frameThread = new QThread(this);
    m_frameThread->setObjectName(QStringLiteral("MediaPlayer frames"));
    m_frameThread->start();
    {
        // The sink's frame hand-over happens on the thread the sink is made on.
        QObject anchor;
        anchor.moveToThread(m_frameThread);
        QMetaObject::invokeMethod(&anchor, [this] { m_backEndSink = new QVideoSink; }, Qt::BlockingQueuedConnection);
    }
    makeBackEnd();
    // Runs on the frame thread; the epoch is read there, when the frame comes.
    connect(
        m_backEndSink, &QVideoSink::videoFrameChanged, m_backEndSink,
        [this](const QVideoFrame &frame) {
            const quint64 epoch = m_epoch.load();
            QMetaObject::invokeMethod(
                this,
                [this, epoch, frame] {
                    if (epoch == m_epoch.load() && currentItem())
                        videoSink()->setVideoFrame(frame);
                },
                Qt::QueuedConnection);
        },
        Qt::DirectConnection);

    // The picture's size comes with the first frame.
    connect(videoSink(), &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame &frame) {
        if (frame.isValid() && currentItem())
            reportPresentationSize(currentItem(), QSizeF(frame.size()));
    });
}

MediaPlayer::~MediaPlayer()
{
    livePlayers().remove(this);
    if (!m_player)
        return;
    // The back end must not call into a half-destroyed player.
    disconnect(m_player, nullptr, this, nullptr);
    disconnect(videoSink(), nullptr, this, nullptr);
    disconnect(m_backEndSink, nullptr, nullptr, nullptr);
    // The pipeline may still hand a frame over while it goes, so the frame
    // thread runs until the back end is gone.
    delete m_player;
    m_frameThread->quit();
    m_frameThread->wait();
    delete m_backEndSink;
}

void MediaPlayer::makeBackEnd()
{
    m_player = new QMediaPlayer(this);
    m_player->setVideoSink(m_backEndSink);
    connect(m_player, &QMediaPlayer::mediaStatusChanged, this, &MediaPlayer::onMediaStatus);
    connect(m_player, &QMediaPlayer::errorOccurred, this, &MediaPlayer::onError);
    connect(m_player, &QMediaPlayer::playbackStateChanged, this, &MediaPlayer::onPlaybackState);
    connect(m_player, &QMediaPlayer::durationChanged, this, [this](qint64 ms) {
        if (ms > 0)
            reportDuration(currentItem(), double(ms) / 1000.0);
    });
    connect(m_player, &QMediaPlayer::positionChanged, this, [this] {
        // A seek is over once the position moved; observers hear of the jump.
        if (m_seekPending) {
            m_seekPending = false;
            fireTimeObservers();
        }
    });
}

bool MediaPlayer::isAvailable()
{
    ensureBackEnd();
    return m_player->isAvailable();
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
    return m_player ? double(m_player->position()) / 1000.0 : 0.0;
}

void MediaPlayer::applyItem(PlayerItem *item)
{
    if (!item && !m_player)
        return;
    ensureBackEnd();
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
        if (!m_player->source().isEmpty()) {
            QMediaPlayer *old = m_player;
            disconnect(old, nullptr, this, nullptr);
            delete old;
            makeBackEnd();
        }
        // The old source is gone. Whatever it handed to the frame thread
        // before is passed on under the old epoch, and so dropped.
        QMetaObject::invokeMethod(m_backEndSink, [] {}, Qt::BlockingQueuedConnection);
        ++m_epoch;
        if (item) {
            if (!isMuted())
                attachAudio();
            m_player->setSource(item->url());
        }
    }
    if (item && isPlaying())
        m_player->play();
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
        m_player->play();
    } else if (m_player && m_player->playbackState() == QMediaPlayer::PlayingState) {
        m_player->pause();
    }
    updateTimers();
}

void MediaPlayer::applyMuted(bool muted)
{
    // Without a back end there is no item; the next item attaches audio.
    if (!m_player)
        return;
    if (QAudioOutput *audio = m_player->audioOutput())
        audio->setMuted(muted);
    else if (!muted && currentItem())
        attachAudio();
}

void MediaPlayer::attachAudio()
{
    if (m_player->audioOutput())
        return;
    // Belongs to the back end and goes with it.
    auto *audio = new QAudioOutput(m_player);
    audio->setMuted(isMuted());
    m_player->setAudioOutput(audio);
}

void MediaPlayer::applySeek(double seconds, SeekMode)
{
    // The back end has no tolerances: both kinds of seek go to the position.
    if (!m_player)
        return;
    m_atEnd = false;
    m_seekPending = true;
    m_player->setPosition(qint64(std::llround(std::max(0.0, seconds) * 1000.0)));
}

void MediaPlayer::onMediaStatus(QMediaPlayer::MediaStatus status)
{
    if (m_switching)
        return;
    PlayerItem *item = currentItem();
    if (!item)
        return;
    switch (status) {
    case QMediaPlayer::LoadedMedia:
    case QMediaPlayer::BufferingMedia:
    case QMediaPlayer::BufferedMedia:
        reportStatus(item, PlayerItem::Status::ReadyToPlay);
        break;
    case QMediaPlayer::InvalidMedia:
        if (item->status() == PlayerItem::Status::ReadyToPlay)
            reportFailedToPlayToEnd(item, m_player->errorString());
        else
            reportStatus(item, PlayerItem::Status::Failed, m_player->errorString());
        break;
    case QMediaPlayer::EndOfMedia:
        // An end before the item was ever ready is a leftover of the
        // previous source.
        if (item->status() != PlayerItem::Status::ReadyToPlay)
            break;
        m_atEnd = true;
        reportPlayedToEnd(item);
        break;
    default:
        break;
    }
    updateTimers();
}

void MediaPlayer::onError(QMediaPlayer::Error error, const QString &text)
{
    if (m_switching)
        return;
    PlayerItem *item = currentItem();
    if (!item || error == QMediaPlayer::NoError)
        return;
    if (item->status() == PlayerItem::Status::ReadyToPlay)
        reportFailedToPlayToEnd(item, text);
    else
        reportStatus(item, PlayerItem::Status::Failed, text);
    updateTimers();
}

void MediaPlayer::onPlaybackState(QMediaPlayer::PlaybackState state)
{
    if (m_switching)
        return;
    // The back end stops by itself at the end and on errors.
    if (state == QMediaPlayer::StoppedState && currentItem())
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
        && m_player && m_player->playbackState() == QMediaPlayer::PlayingState;
    for (QTimer *timer : std::as_const(m_timers)) {
        if (running && !timer->isActive())
            timer->start();
        else if (!running)
            timer->stop();
    }
}
