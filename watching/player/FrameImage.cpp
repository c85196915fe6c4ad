/*
 * Turns a mapped video frame into an RGB picture without a graphics context where it can.
 * toImage() sorts frames three ways: image layouts are wrapped as they are, four 4:2:0 layouts go
 * through convert420() with the coefficients from matrixOf(), and the rest fall back to Qt. The
 * plane sizes are checked before any 4:2:0 pixel is read, and the frame stays mapped while its
 * planes are in use. Bottom-up pictures are flipped last.
 */
#include "FrameImage.h"

#include <QVideoFrame>
#include <QVideoFrameFormat>

#include <algorithm>

namespace {
// Fixed-point (1 << 16) coefficients of one YCbCr matrix and range.
struct Matrix {
    // yOffset is in plain luma steps, the other values in 1/65536 units. gu and gv are negative,
    // so convert420() only ever adds.
    int yScale, yOffset;
    int rv, gu, gv, bu;
};

Matrix matrixOf(const QVideoFrameFormat &format)
{
    // Frames that say nothing follow the usual rule: HD pictures BT.709,
    // smaller ones BT.601.
    QVideoFrameFormat::ColorSpace space = format.colorSpace();
    // A 576-row frame still counts as BT.601, a 720-row one as BT.709.
    if (space == QVideoFrameFormat::ColorSpace_Undefined)
        space = format.frameHeight() > 576 ? QVideoFrameFormat::ColorSpace_BT709 : QVideoFrameFormat::ColorSpace_BT601;
    // These are the BT.601 weights; they also stay in force for any colour space not named below.
    double kr = 0.299, kb = 0.114;
    if (space == QVideoFrameFormat::ColorSpace_BT709)
        kr = 0.2126, kb = 0.0722;
    else if (space == QVideoFrameFormat::ColorSpace_BT2020)
        kr = 0.2627, kb = 0.0593;
    const double kg = 1.0 - kr - kb;
    // A range the frame leaves unspecified counts as limited: luma 16 to 235 and chroma 16 to 240
    // are stretched to the full 8 bits.
    const bool full = format.colorRange() == QVideoFrameFormat::ColorRange_Full;
    const double ys = full ? 1.0 : 255.0 / 219.0;
    const double cs = full ? 1.0 : 255.0 / 224.0;
    // int() cuts towards zero, so the half is added away from zero to round negative values
    // properly too. For example, 255/219 becomes 76309.
    auto fixed = [](double v) { return int(v * 65536.0 + (v < 0 ? -0.5 : 0.5)); };
    return {fixed(ys), full ? 0 : 16,
            fixed(2.0 * (1.0 - kr) * cs),
            fixed(-2.0 * (1.0 - kb) * kb / kg * cs),
            fixed(-2.0 * (1.0 - kr) * kr / kg * cs),
            fixed(2.0 * (1.0 - kb) * cs)};
}

inline uchar clamp8(int v)
{
    // Needed because valid YCbCr triples can lie outside the RGB cube, and the bare cast would
    // wrap 256 to 0.
    return uchar(std::clamp(v, 0, 255));
}

// Rows of 4:2:0 frames: `u` and `v` step by `chromaStep` bytes per pair of
// pixels (1 for planar, 2 for interleaved).
// `chromaRows` is what the buffer holds: an odd last row may have none of
// its own.
void convert420(QImage &image, const Matrix &m, const uchar *yPlane, int yStride, const uchar *uPlane,
                const uchar *vPlane, int chromaStride, int chromaStep, int chromaRows)
{
    const int width = image.width();
    for (int row = 0; row < image.height(); ++row) {
        // Two picture rows share one chroma row. In a 5-row picture with 2 chroma rows, row 4
        // would ask for chroma row 2 and gets row 1 again instead of reading past the plane.
        const int chromaRow = std::min(row / 2, chromaRows - 1);
        const uchar *y = yPlane + qsizetype(row) * yStride;
        const uchar *u = uPlane + qsizetype(chromaRow) * chromaStride;
        const uchar *v = vPlane + qsizetype(chromaRow) * chromaStride;
        auto *out = reinterpret_cast<QRgb *>(image.scanLine(row));
        for (int x = 0; x < width; ++x) {
            // Pixels 4 and 5 both give 2 when planar and 4 when interleaved.
            const int c = (x / 2) * chromaStep;
            // The added 1 << 15 is one half, so the later shift by 16 rounds. In limited range,
            // luma 235 gives 219 * 76309 plus the half, which shifts down to 255.
            const int luma = (y[x] - m.yOffset) * m.yScale + (1 << 15);
            const int cb = u[c] - 128;
            const int cr = v[c] - 128;
            out[x] = qRgb(clamp8((luma + m.rv * cr) >> 16), clamp8((luma + m.gu * cb + m.gv * cr) >> 16),
                          clamp8((luma + m.bu * cb) >> 16));
        }
    }
}
}

// Returns a null image for an invalid frame or one that cannot be mapped, so callers have to check
// for that.
QImage FrameImage::toImage(const QVideoFrame &source)
{
    if (!source.isValid())
        return {};
    // map() is not const, so it is called on a second handle; QVideoFrame copies share the same
    // underlying buffer.
    QVideoFrame frame(source);
    const QVideoFrameFormat format = frame.surfaceFormat();
    const QVideoFrameFormat::PixelFormat pixels = format.pixelFormat();
    const QImage::Format layout = QVideoFrameFormat::imageFormatFromPixelFormat(pixels);
    const bool yuv420 = pixels == QVideoFrameFormat::Format_YUV420P || pixels == QVideoFrameFormat::Format_YV12
        || pixels == QVideoFrameFormat::Format_NV12 || pixels == QVideoFrameFormat::Format_NV21;
    if ((!yuv420 && layout == QImage::Format_Invalid) || frame.width() < 1 || frame.height() < 1)
        return source.toImage();
    if (!frame.map(QVideoFrame::ReadOnly))
        return {};
    QImage image;
    if (!yuv420) {
        // Already pixels: one copy out of the frame's buffer.
        image = QImage(frame.bits(0), frame.width(), frame.height(), frame.bytesPerLine(0), layout)
                    .convertToFormat(QImage::Format_RGB32);
    } else {
        const int height = frame.height();
        const int width = frame.width();
        // Each row must hold all its samples, with an odd width rounded up: 5 pixels need 3 bytes
        // in each planar chroma row, or 6 when U and V are interleaved.
        const bool planesFit = frame.bytesPerLine(0) >= width
            && (frame.planeCount() == 3 ? frame.bytesPerLine(1) >= (width + 1) / 2 && frame.bytesPerLine(2) >= (width + 1) / 2
                                        : frame.planeCount() == 2 && frame.bytesPerLine(1) >= (width + 1) / 2 * 2);
        // Rows of chroma the mapping holds; Qt's own buffers keep
        // height / 2 of them, GStreamer's (height + 1) / 2.
        int chromaRows = 0;
        if (planesFit) {
            for (int plane = 1; plane < frame.planeCount(); ++plane) {
                // The division cannot be by zero: planesFit has already required at least one byte
                // per chroma row.
                const int rows = frame.mappedBytes(plane) / frame.bytesPerLine(plane);
                // With three planes the shorter one sets the limit, as both are read with the same
                // row index.
                chromaRows = plane == 1 ? rows : std::min(chromaRows, rows);
            }
            // Padding after the picture can make a plane look taller, so the count is capped at
            // what the picture uses, 3 rows for a height of 5.
            chromaRows = std::min(chromaRows, (height + 1) / 2);
        }
        if (chromaRows < 1) {
            // A mapping that does not say its planes' sizes: Qt's way.
            frame.unmap();
            return source.toImage();
        }
        image = QImage(width, height, QImage::Format_RGB32);
        if (!image.isNull() && planesFit) {
            const Matrix m = matrixOf(format);
            switch (pixels) {
            case QVideoFrameFormat::Format_YUV420P:
                convert420(image, m, frame.bits(0), frame.bytesPerLine(0), frame.bits(1), frame.bits(2),
                           frame.bytesPerLine(1), 1, chromaRows);
                break;
            case QVideoFrameFormat::Format_YV12:
                // YV12 stores V before U, so planes 2 and 1 are swapped here.
                convert420(image, m, frame.bits(0), frame.bytesPerLine(0), frame.bits(2), frame.bits(1),
                           frame.bytesPerLine(1), 1, chromaRows);
                break;
            case QVideoFrameFormat::Format_NV12:
                // U and V alternate in plane 1 with U first, so V starts one byte in; NV21 below
                // has them the other way round.
                convert420(image, m, frame.bits(0), frame.bytesPerLine(0), frame.bits(1), frame.bits(1) + 1,
                           frame.bytesPerLine(1), 2, chromaRows);
                break;
            default: // NV21
                convert420(image, m, frame.bits(0), frame.bytesPerLine(0), frame.bits(1) + 1, frame.bits(1),
                           frame.bytesPerLine(1), 2, chromaRows);
                break;
            }
        }
    }
    frame.unmap();
    // The rows were converted in memory order, so a bottom-up frame is upside down until this
    // vertical flip.
    if (format.scanLineDirection() == QVideoFrameFormat::BottomToTop)
        image = std::move(image).mirrored(false, true);
    return image;
}
