/*
 * Paints the stored image scaled to the item's current size; setting a new one schedules a
 * repaint.
 */
#include "PictureView.h"

#include <QPainter>

PictureView::PictureView(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void PictureView::setImage(const QImage &image)
{
    m_image = image;
    emit imageChanged();
    update();
}

void PictureView::paint(QPainter *painter)
{
    if (m_image.isNull() || width() <= 0 || height() <= 0)
        return;
    const QSizeF size = QSizeF(m_image.size()).scaled(QSizeF(width(), height()), Qt::KeepAspectRatio);
    // Half the leftover space goes on each side: a 100x50 image in a 200x200 item is drawn
    // 200x100, starting at y 50.
    const QRectF target(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), size);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->drawImage(target, m_image);
}
