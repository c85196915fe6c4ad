/*
 * Keeps one image and paints it stretched over the whole item, so the item's size decides the
 * proportions; a new image schedules a repaint, and a null one paints nothing.
 */
#include "PosterView.h"

#include <QPainter>

PosterView::PosterView(QQuickItem *parent) : QQuickPaintedItem(parent)
{
}

void PosterView::setImage(const QImage &image)
{
    m_image = image;
    emit imageChanged();
    update();
}

void PosterView::paint(QPainter *painter)
{
    if (m_image.isNull())
        return;
    painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter->drawImage(QRectF(0, 0, width(), height()), m_image);
}
