#include "PhotoDecode.h"

#include "StudioMedia.h"

QImage decodePickedPhoto(const QByteArray &bytes)
{
    // The studio's decoder keeps QImageReader's allocation limit: a small
    // file declaring a huge picture is refused, not allocated.
    return StudioMedia::loadImage(bytes);
}
