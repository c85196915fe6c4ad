/*
 * Drives one player and turns its signals into the playing state and time line that controls show.
 * When the item becomes ready, a video is primed: it runs muted until a frame arrives, then is
 * paused and rewound. m_priming marks that stretch, in which playing() stays false; toggle() and
 * pause() can both end it early, and whoever ends it restores the sound.
 */
#include "WorkPlayback.h"

#include "FrameSink.h"

#include <cmath>
#include <memory>

WorkPlayback::WorkPlayback(Player *player, const QUrl &url, bool showsFirstFrame, QObject *parent)
    : QObject(parent), m_player(player), m_showsFirstFrame(showsFirstFrame)
{
    player->setParent(this);
    connect(player, &Player::rateChanged, this, &WorkPlayback::playingChanged);
    player->addPeriodicTimeObserver(0.25, this, [this](double seconds) {
        if (!std::isfinite(seconds))
            return;
        m_position = seconds;
        emit timeChanged();
    });
    // The item is connected before the player gets it, so no status change caused by the handover
    // is missed.
    auto *item = new PlayerItem(url);
    connect(item, &PlayerItem::durationChanged, this, &WorkPlayback::timeChanged);
    connect(item, &PlayerItem::statusChanged, this, [this](PlayerItem::Status status) {
        if (status == PlayerItem::Status::ReadyToPlay) {
            // Primed before ready() is emitted, so a listener that calls play() takes over the
            // priming run.
            primeFirstFrame();
            emit ready();
        } else if (status == PlayerItem::Status::Failed) {
            emit failed();
        }
    });
    player->replaceCurrentItem(item);
}

QString WorkPlayback::timeLine() const
{
    const PlayerItem *current = item();
    return timeLine(m_position, current ? current->duration() : std::nan(""));
}

QString WorkPlayback::timeLine(double position, double duration)
{
    const auto format = [](double seconds) {
        // Seconds are cut off, not rounded, and hours stay minutes: 75.9 gives "1:15" and 3725
        // gives "62:05".
        const qint64 whole = qint64(seconds);
        return QString::number(whole / 60) + QLatin1Char(':') + QString::number(whole % 60).rightJustified(2, QLatin1Char('0'));
    };
    const QString played = std::isfinite(position) && position > 0 ? format(position) : QStringLiteral("0:00");
    const QString length = std::isfinite(duration) && duration > 0 ? format(duration) : QStringLiteral("--:--");
    return played + QStringLiteral(" / ") + length;
}

// A stopped player shows no picture: a video is started muted and held at
// its first frame, so the view shows the work before it is played.
void WorkPlayback::primeFirstFrame()
{
    if (!m_showsFirstFrame || m_player->isPlaying() || !m_player->frameSink()->frame().isNull())
        return;
    // Set before play(), so a rate change reported from there does not count as playing.
    m_priming = true;
    m_mutedBeforePriming = m_player->isMuted();
    m_player->setMuted(true);
    // Shared with the lambda so that it can disconnect itself at the first real frame.
    auto shown = std::make_shared<QMetaObject::Connection>();
    *shown = connect(m_player->frameSink(), &FrameSink::frameChanged, this, [this, shown](const QImage &frame) {
        if (frame.isNull())
            return;
        disconnect(*shown);
        if (!m_priming)
            return;
        m_priming = false;
        // Paused before the sound returns, so the priming run is not heard.
        m_player->pause();
        m_player->seek(0, Player::SeekMode::Exact);
        m_player->setMuted(m_mutedBeforePriming);
        emit playingChanged();
    });
    m_player->play();
}

void WorkPlayback::toggle()
{
    if (m_priming) {
        // Asked to play before the first frame came: keep playing, with sound.
        m_priming = false;
        m_player->setMuted(m_mutedBeforePriming);
        // The player was already running, so no rate change would announce this.
        emit playingChanged();
        return;
    }
    if (m_player->isPlaying())
        m_player->pause();
    else
        m_player->play();
}

void WorkPlayback::play()
{
    if (!playing())
        toggle();
}

void WorkPlayback::pause()
{
    m_player->pause();
    if (m_priming) {
        m_priming = false;
        m_player->setMuted(m_mutedBeforePriming);
        emit playingChanged();
    }
}
