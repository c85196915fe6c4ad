/*
 * Loads the image for one URL and paints it fitted into the item. setUrl() drops the old state and
 * marks a load as pending, scheduleLoad() starts it at once or after the next frame, and
 * startLoad() clears the mark and runs load(), which ends in Ready or Failed.
 */
#include "StudioDisplayImage.h"

#include "WatchPosters.h"

#include <QPainter>
#include <QPointer>
#include <QQuickWindow>

StudioDisplayImage::StudioDisplayImage(QQuickItem *parent) : QQuickPaintedItem(parent)
{
}

StudioDisplayImage::~StudioDisplayImage()
{
    m_load.stop();
}

void StudioDisplayImage::setUrl(const QUrl &url)
{
    if (url == m_url)
        return;
    m_url = url;
    emit urlChanged();
    m_load.stop();
    QObject::disconnect(m_afterFrame);
    m_loadPending = false;
    m_image = QImage();
    update();
    if (url.isEmpty()) {
        setStatus(None);
        return;
    }
    setStatus(Loading);
    m_loadPending = true;
    scheduleLoad();
}

void StudioDisplayImage::componentComplete()
{
    QQuickPaintedItem::componentComplete();
    // A URL set during creation was left pending by scheduleLoad(), so it is tried again here.
    scheduleLoad();
}

void StudioDisplayImage::scheduleLoad()
{
    // Bindings set the URL before the item is in its window.
    if (!m_loadPending || !isComponentComplete() || m_afterFrame)
        return;
    QQuickWindow *shown = window();
    // Without an exposed window there may be no frame to wait for.
    if (!shown || !shown->isExposed()) {
        startLoad();
        return;
    }
    // frameSwapped can come from the render thread; the queued connection brings startLoad() to
    // the item's own thread. The update() then requests a frame, as an idle window might not swap
    // one.
    m_afterFrame = connect(shown, &QQuickWindow::frameSwapped, this, &StudioDisplayImage::startLoad, Qt::QueuedConnection);
    shown->update();
}

void StudioDisplayImage::startLoad()
{
    QObject::disconnect(m_afterFrame);
    // A queued call may arrive after setUrl() withdrew the load.
    if (!m_loadPending)
        return;
    m_loadPending = false;
    const QUrl url = m_url;
    m_load.start(url.toString(), [this, url](CancelToken token) { return load(url, token); });
}

void StudioDisplayImage::setAlignTop(bool top)
{
    if (top == m_alignTop)
        return;
    m_alignTop = top;
    emit alignTopChanged();
    update();
}

void StudioDisplayImage::setStatus(Status status)
{
    if (status == m_status)
        return;
    m_status = status;
    emit statusChanged();
}

QCoro::Task<void> StudioDisplayImage::load(QUrl url, CancelToken token)
{
    QPointer<StudioDisplayImage> self(this);
    const QImage image = co_await WatchPosters::shared().image(url);
    if (!self || token.isCancelled())
        co_return;
    if (image.isNull()) {
        self->setStatus(Failed);
        co_return;
    }
    self->m_image = image;
    self->update();
    self->setStatus(Ready);
}

// A 400x200 image in a 100x100 area becomes 100x50, at y 25 when centred and y 0 with alignTop.
QRectF StudioDisplayImage::fittedRect(const QSizeF &imageSize, const QRectF &bounds, bool alignTop)
{
    if (imageSize.isEmpty() || bounds.isEmpty())
        return {};
    const QSizeF size = imageSize.scaled(bounds.size(), Qt::KeepAspectRatio);
    const qreal x = bounds.x() + (bounds.width() - size.width()) / 2;
    const qreal y = alignTop ? bounds.y() : bounds.y() + (bounds.height() - size.height()) / 2;
    return QRectF(QPointF(x, y), size);
}

void StudioDisplayImage::paint(QPainter *painter)
{
    if (m_status != Ready || m_image.isNull())
        return;
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->drawImage(fittedRect(QSizeF(m_image.size()), boundingRect(), m_alignTop), m_image);
}
