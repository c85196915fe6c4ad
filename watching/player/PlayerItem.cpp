/*
 * Holds what is known of one item: status, error, duration and picture size. Setters signal only
 * real changes, so repeated reports from a player stay silent.
 */
#include "PlayerItem.h"

#include <cmath>

PlayerItem::PlayerItem(QUrl url, QObject *parent) : QObject(parent), m_url(std::move(url)) {}

PlayerItem::Observation PlayerItem::observeStatus(QObject *context, std::function<void(Status)> handler)
{
    handler(m_status);
    return Observation(connect(this, &PlayerItem::statusChanged, context, [handler](Status status) { handler(status); }));
}

void PlayerItem::setStatus(Status status, const QString &error)
{
    // A status never goes back to unknown, and a failure is final.
    if (status == m_status || status == Status::Unknown || m_status == Status::Failed)
        return;
    m_status = status;
    // The text is stored before the signal, so handlers of a failure can already read it.
    m_error = status == Status::Failed ? error : QString();
    emit statusChanged(m_status);
}

void PlayerItem::setDuration(double seconds)
{
    // NaN never equals itself: without the second test, an unknown duration reported twice would
    // signal a change.
    if (seconds == m_duration || (std::isnan(seconds) && std::isnan(m_duration)))
        return;
    m_duration = seconds;
    emit durationChanged();
}

void PlayerItem::setPresentationSize(const QSizeF &size)
{
    if (size == m_presentationSize)
        return;
    m_presentationSize = size;
    emit presentationSizeChanged();
}
