#pragma once
#include <QImage>
#include <QMutex>
#include <QObject>

// Where a player's pictures go: the latest one, as an image (null: none).
// A frame may be set from any thread; frameChanged is sent on the thread
// that set it, so receivers connect with a context object of their own.
class FrameSink : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    QImage frame() const;
    // Sent every time, also for the same picture or a second null one.
    void setFrame(const QImage &frame);

signals:
    void frameChanged(const QImage &frame);

private:
    mutable QMutex m_mutex;
    QImage m_frame;
};
