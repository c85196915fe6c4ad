// A decoded video frame as an RGB picture, converted on the CPU.
#pragma once

#include <QImage>

class QVideoFrame;

namespace FrameImage {
// The frame's picture in RGB32. Planar and semi-planar 4:2:0 frames and
// frames already in an image layout are converted here; any other layout
// goes through Qt's own conversion. QVideoFrame::toImage() makes an OpenGL
// context of its own on the calling thread for every layout, which loads
// the GL driver even where the window draws without it.
QImage toImage(const QVideoFrame &frame);
}
