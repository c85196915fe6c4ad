#include "MediaPlayer.h"

#include <QAudioOutput>
#include <QScopedValueRollback>
#include <QTimer>
#include <QVideoFrame>
#include <QVideoSink>

#include <cmath>
#include <limits>

MediaPlayer::MediaPlayer(QObject *parent)
    : Player(parent), m_player(new QMediaPlayer(this)), m_audio(new QAudioOutput(this))
{
    m_player->setAudioOutput(m_audio);
    m_player->setVideoSink(videoSink());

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
    // The picture's size comes with the first frame.
    connect(videoSink(), &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame &frame) {
        if (frame.isValid() && currentItem())
            reportPresentationSize(currentItem(), QSizeF(frame.size()));
    });
}

MediaPlayer::~MediaPlayer()
{
    // The back end must not call into a half-destroyed player.
    disconnect(m_player, nullptr, this, nullptr);
    disconnect(videoSink(), nullptr, this, nullptr);
}

bool MediaPlayer::isAvailable() const
{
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
    return double(m_player->position()) / 1000.0;
}

void MediaPlayer::applyItem(PlayerItem *item)
{
    m_atEnd = false;
    m_seekPending = false;
    {
        // What the back end says while it leaves the old source is not about
        // the new item.
        const QScopedValueRollback switching(m_switching, true);
        m_player->stop();
        m_player->setSource(item ? item->url() : QUrl());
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
    } else if (m_player->playbackState() == QMediaPlayer::PlayingState) {
        m_player->pause();
    }
    updateTimers();
}

void MediaPlayer::applyMuted(bool muted)
{
    m_audio->setMuted(muted);
}

void MediaPlayer::applySeek(double seconds, SeekMode)
{
    // The back end has no tolerances: both kinds of seek go to the position.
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
        && m_player->playbackState() == QMediaPlayer::PlayingState;
    for (QTimer *timer : std::as_const(m_timers)) {
        if (running && !timer->isActive())
            timer->start();
        else if (!running)
            timer->stop();
    }
}
