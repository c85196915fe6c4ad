/*
 * Keeps the state a player shares with its back end: current item, rate, muting, frame sink and
 * time observers. Requests store the new state, pass it to a virtual apply method, then signal;
 * reports come back from the back end and change an item only while it is current.
 */
#include "Player.h"

#include "FrameSink.h"

#include <cmath>

Player::Player(QObject *parent) : QObject(parent) {}

Player::~Player() = default;

FrameSink *Player::frameSink() const
{
    // Parented to the player, which therefore deletes it; the cast is needed because this getter
    // is const.
    if (!m_sink)
        m_sink = new FrameSink(const_cast<Player *>(this));
    return m_sink;
}

void Player::replaceCurrentItem(PlayerItem *item)
{
    if (item == m_current)
        return;
    PlayerItem *previous = m_current;
    m_current = item;
    if (item)
        item->setParent(this);
    // m_current is already the new item, so a report the back end makes about it from inside this
    // call passes isCurrent.
    applyItem(item);
    // The picture of the previous item must not pass for the new one's.
    if (m_sink && !m_sink->frame().isNull())
        m_sink->setFrame(QImage());
    if (previous)
        previous->deleteLater();
    emit currentItemChanged();
}

void Player::setRate(double rate)
{
    if (rate == m_rate)
        return;
    m_rate = rate;
    applyRate(rate);
    emit rateChanged();
    if (m_current)
        fireTimeObservers();
}

void Player::reportStopped()
{
    if (m_rate == 0.0)
        return;
    // Set directly, not through setRate, so applyRate is not called on a back end that has already
    // stopped.
    m_rate = 0.0;
    emit rateChanged();
    if (m_current)
        fireTimeObservers();
}

void Player::setMuted(bool muted)
{
    if (muted == m_muted)
        return;
    m_muted = muted;
    applyMuted(muted);
    emit mutedChanged();
}

void Player::seek(double seconds, SeekMode mode)
{
    if (!m_current || !std::isfinite(seconds))
        return;
    applySeek(seconds, mode);
}

Player::TimeObserver Player::addPeriodicTimeObserver(double intervalSeconds, QObject *context,
                                                     std::function<void(double)> callback)
{
    Q_ASSERT(context);
    Q_ASSERT(intervalSeconds > 0);
    const TimeObserver id = m_nextObserver++;
    m_observers.append(Observer{id, intervalSeconds, context, std::move(callback)});
    // One connection serves all observers of a context: three observers on one object connect
    // once. The entry outlives removeTimeObserver, so adding again reuses the connection.
    if (!m_watchedContexts.contains(context)) {
        m_watchedContexts.insert(context);
        connect(context, &QObject::destroyed, this, [this, context] {
            m_watchedContexts.remove(context);
            dropObserversOf(context);
        });
    }
    timeObserversChanged();
    return id;
}

void Player::removeTimeObserver(TimeObserver observer)
{
    const auto removed = m_observers.removeIf([observer](const Observer &o) { return o.id == observer; });
    if (removed)
        timeObserversChanged();
}

void Player::dropObserversOf(QObject *context)
{
    // QObject clears its QPointers before it emits destroyed, so by then the null test is what
    // matches.
    const auto removed = m_observers.removeIf([context](const Observer &o) { return o.context.isNull() || o.context == context; });
    if (removed)
        timeObserversChanged();
}

bool Player::hasTimeObserver(TimeObserver id) const
{
    return std::any_of(m_observers.cbegin(), m_observers.cend(), [id](const Observer &o) { return o.id == id; });
}

void Player::fireTimeObserver(TimeObserver id)
{
    for (const Observer &observer : std::as_const(m_observers)) {
        if (observer.id != id)
            continue;
        if (observer.context.isNull())
            return;
        // A copy: the callback may remove its own observer.
        const auto callback = observer.callback;
        callback(currentTime());
        // The callback may have changed m_observers, so the loop must not go on to another
        // element.
        return;
    }
}

void Player::fireTimeObservers()
{
    // Ids are collected first because callbacks may add or remove observers; one added during this
    // round waits for the next.
    QList<TimeObserver> ids;
    for (const Observer &observer : std::as_const(m_observers))
        ids.append(observer.id);
    // An observer removed by an earlier callback is skipped.
    for (TimeObserver id : ids)
        fireTimeObserver(id);
}

void Player::reportStatus(PlayerItem *item, PlayerItem::Status status, const QString &error)
{
    if (isCurrent(item))
        item->setStatus(status, error);
}

void Player::reportDuration(PlayerItem *item, double seconds)
{
    if (isCurrent(item))
        item->setDuration(seconds);
}

void Player::reportPresentationSize(PlayerItem *item, const QSizeF &size)
{
    if (isCurrent(item))
        item->setPresentationSize(size);
}

void Player::reportPlayedToEnd(PlayerItem *item)
{
    if (!isCurrent(item))
        return;
    // This runs rateChanged handlers and time observers, which may replace the item, hence the
    // second check before the end is announced.
    reportStopped();
    if (isCurrent(item))
        emit itemPlayedToEnd(item);
}

void Player::reportFailedToPlayToEnd(PlayerItem *item, const QString &error)
{
    if (isCurrent(item))
        emit itemFailedToPlayToEnd(item, error);
}
