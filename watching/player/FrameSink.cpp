/*
 * Stores the latest picture under a mutex and announces it unlocked, so receivers may call
 * frame().
 */
#include "FrameSink.h"

#include <QMutexLocker>

QImage FrameSink::frame() const
{
    const QMutexLocker lock(&m_mutex);
    return m_frame;
}

void FrameSink::setFrame(const QImage &frame)
{
    {
        const QMutexLocker lock(&m_mutex);
        m_frame = frame;
    }
    emit frameChanged(frame);
}
