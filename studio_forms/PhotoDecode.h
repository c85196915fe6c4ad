#pragma once
#include <QByteArray>
#include <QImage>

// Picked photo bytes to a picture: orientation applied, at most 1800 px on
// the longer side. Fails with APIError "这张图片无法读取".
QImage decodePickedPhoto(const QByteArray &bytes);
