#include "WorkPicture.h"

#include "StudioDisplayImage.h"

#include <QImageReader>
#include <QPainter>

WorkPicture::WorkPicture(QQuickItem *parent) : QQuickPaintedItem(parent)
{
}

void WorkPicture::setPath(const QString &path)
{
    if (path == m_path)
        return;
    m_path = path;
    emit pathChanged();
    QImageReader reader(path);
    reader.setAutoTransform(true);
    m_image = path.isEmpty() ? QImage() : reader.read();
    emit pictureChanged();
    updateImplicitHeight();
    update();
}

void WorkPicture::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.width() != oldGeometry.width())
        updateImplicitHeight();
}

void WorkPicture::updateImplicitHeight()
{
    setImplicitHeight(m_image.isNull() || m_image.width() == 0 ? 0 : width() * m_image.height() / m_image.width());
}

void WorkPicture::paint(QPainter *painter)
{
    if (m_image.isNull())
        return;
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->drawImage(StudioDisplayImage::fittedRect(QSizeF(m_image.size()), boundingRect(), false), m_image);
}
