#include "PhotoDecode.h"

#include "Errors.h"

#include <QBuffer>
#include <QImageReader>

QImage decodePickedPhoto(const QByteArray &bytes)
{
    QByteArray data = bytes;
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    // QImageReader's allocation limit stays in force: a small file that
    // declares a huge picture is refused instead of allocated.
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    QImage image = reader.read();
    if (image.isNull())
        throw APIError(QStringLiteral("这张图片无法读取"));
    constexpr int maxSide = 1800;
    if (image.width() > maxSide || image.height() > maxSide)
        image = image.scaled(maxSide, maxSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}
