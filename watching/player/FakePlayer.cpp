/*
 * Simulates playback with two clocks: m_time is the position in the current item, while m_played
 * adds up the seconds played and decides when observers are due. The drivers change these clocks
 * or hand reports to the Player base, which tells its listeners. advance() moves both clocks from
 * one due observer to the next, whereas seeks and item changes move only m_time.
 */
#include "FakePlayer.h"

#include "FrameSink.h"

#include <QImage>

#include <cmath>
#include <limits>

FakePlayer::FakePlayer(QObject *parent) : Player(parent) {}

double FakePlayer::currentTime() const
{
    return currentItem() ? m_time : std::numeric_limits<double>::quiet_NaN();
}

void FakePlayer::applyItem(PlayerItem *)
{
    m_time = 0;
}

void FakePlayer::applySeek(double seconds, SeekMode mode)
{
    // The request is recorded as asked, before clamping: with a 60 second item, a seek to 90 is
    // stored as 90 but lands on 60. An item whose duration is not finite has no upper limit.
    m_seeks.append({seconds, mode});
    const double duration = currentItem()->duration();
    m_time = std::max(0.0, std::isfinite(duration) ? std::min(seconds, duration) : seconds);
    fireTimeObservers();
}

void FakePlayer::timeObserversChanged()
{
    QHash<TimeObserver, double> due;
    // Observers already known keep their due time; a new one is first due one interval from now.
    // Rebuilding the hash drops those that were removed.
    for (const Observer &observer : timeObservers())
        due.insert(observer.id, m_due.value(observer.id, m_played + observer.interval));
    m_due = due;
}

bool FakePlayer::timeRuns() const
{
    return isPlaying() && currentItem() && currentItem()->status() == PlayerItem::Status::ReadyToPlay;
}

void FakePlayer::makeReady(double durationSeconds, QSizeF presentationSize, PlayerItem *item)
{
    item = target(item);
    // Duration and size go first, so whoever reacts to the ready status can already read them.
    reportDuration(item, durationSeconds);
    if (!presentationSize.isEmpty())
        reportPresentationSize(item, presentationSize);
    reportStatus(item, PlayerItem::Status::ReadyToPlay);
}

void FakePlayer::makeFailed(const QString &error, PlayerItem *item)
{
    reportStatus(target(item), PlayerItem::Status::Failed, error);
}

void FakePlayer::playToEnd(PlayerItem *item)
{
    item = target(item);
    if (isCurrent(item) && std::isfinite(item->duration()))
        m_time = item->duration();
    reportPlayedToEnd(item);
}

void FakePlayer::interrupt(const QString &error, PlayerItem *item)
{
    reportFailedToPlayToEnd(target(item), error);
}

// With one observer every second, advance(2.5) from a fresh player fires at 1 and 2, then plays
// the last 0.5 and returns. Reaching the item's duration only stops the time; playToEnd() is what
// reports the end.
void FakePlayer::advance(double seconds)
{
    double left = std::max(0.0, seconds);
    while (timeRuns() && left > 0) {
        const double duration = currentItem()->duration();
        if (std::isfinite(duration))
            left = std::min(left, std::max(0.0, duration - m_time));
        // The observer due first within the step; ties go in the order added.
        const Observer *next = nullptr;
        double nextDue = m_played + left;
        for (const Observer &observer : timeObservers()) {
            const double due = m_due.value(observer.id);
            // An observer due exactly at the end of the step still fires, but only a strictly
            // earlier one replaces a candidate already found.
            if (due < nextDue || (!next && due <= nextDue)) {
                next = &observer;
                nextDue = due;
            }
        }
        const double step = std::max(0.0, nextDue - m_played);
        m_played += step;
        m_time += step;
        left -= step;
        if (!next)
            return;
        // The id is copied and the next due time stored before firing, because the callback may
        // change the observers, the item or the playing state. The loop checks timeRuns() again
        // afterwards.
        const TimeObserver id = next->id;
        m_due[id] = nextDue + next->interval;
        fireTimeObserver(id);
    }
}

void FakePlayer::showFrame(QSize size, QColor color)
{
    QImage frame(size, QImage::Format_ARGB32_Premultiplied);
    frame.fill(color);
    frameSink()->setFrame(frame);
}
