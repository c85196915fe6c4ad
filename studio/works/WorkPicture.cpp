/*
 * Reads a picture in setPath(), on the calling thread, and paints it scaled into the item. The
 * image and failure text change together before pictureChanged(), and the implicit height is
 * worked out again after a new picture or width.
 */
#include "WorkPicture.h"

#include "StudioDisplayImage.h"
#include "StudioWork.h"

#include <QImageReader>
#include <QPainter>

WorkPicture::WorkPicture(QQuickItem *parent) : QQuickPaintedItem(parent)
{
}

void WorkPicture::setPath(const QString &path)
{
    // The same path again does not reread the file, even if its content has changed.
    if (path == m_path)
        return;
    m_path = path;
    emit pathChanged();
    m_image = path.isEmpty() ? QImage() : read(path);
    m_failure = path.isEmpty() || !m_image.isNull() ? QString() : StudioWork::unreadableText;
    emit pictureChanged();
    updateImplicitHeight();
    update();
}

QImage WorkPicture::read(const QString &path)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    // The limit is in megabytes, and 0 means none: 256 becomes 268435456 bytes.
    const qint64 limit = qint64(QImageReader::allocationLimit()) << 20;
    if (size.isValid() && limit > 0) {
        // The reader's own check, made before it decodes (and complains).
        const QImage::Format format = reader.imageFormat();
        const int depth = format == QImage::Format_Invalid ? 32 : QImage::toPixelFormat(format).bitsPerPixel();
        // Lines are padded to 4 bytes: 101 pixels of 24 bits take 304 bytes, not 303.
        const qint64 bytesPerLine = (qint64(size.width()) * depth + 31) / 32 * 4;
        if (bytesPerLine * size.height() > limit)
            return {};
    }
    return reader.read();
}

void WorkPicture::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
    // Reacting to width alone keeps the height set here from calling back endlessly.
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
