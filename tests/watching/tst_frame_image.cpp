// Video frames to pictures on the CPU: every 4:2:0 layout, both ranges and
// matrices, odd sizes and padded rows, against known colours and against
// Qt's own conversion.
#include "FrameImage.h"

#include <QTest>
#include <QVideoFrame>
#include <QVideoFrameFormat>

namespace {
// The samples are ints so that values fetched from the data table go in without narrowing. The
// fills cut them to one byte, so they have to stay within 0 to 255.
struct Yuv {
    int y, u, v;
};

// A frame of `pixels` layout whose every pixel is `colour`; rows padded.
QVideoFrame filledFrame(QVideoFrameFormat::PixelFormat pixels, QSize size, Yuv colour,
                        QVideoFrameFormat::ColorSpace space, QVideoFrameFormat::ColorRange range)
{
    // Returns an invalid frame when the new one cannot be mapped, so the caller has to check
    // isValid() before converting.
    QVideoFrameFormat format(size, pixels);
    // Space and range go into the format before the frame is built from it. They only say how the
    // samples are to be read; the bytes written below do not depend on them.
    format.setColorSpace(space);
    format.setColorRange(range);
    QVideoFrame frame(format);
    if (!frame.map(QVideoFrame::WriteOnly))
        return {};
    // Qt's own frames hold height / 2 rows of chroma.
    const int chromaRows = frame.mappedBytes(1) / frame.bytesPerLine(1);
    // The stride rather than the width sets the length, so the padding after the last pixel of a
    // row holds the colour as well.
    std::memset(frame.bits(0), colour.y, size_t(frame.bytesPerLine(0)) * size.height());
    if (frame.planeCount() == 3) {
        // YV12 stores V in plane 1 and U in plane 2. For the red row (81, 90, 240) plane 1 gets
        // 240 in YV12 and 90 in YUV420P.
        const bool swapped = pixels == QVideoFrameFormat::Format_YV12;
        std::memset(frame.bits(swapped ? 2 : 1), colour.u, size_t(frame.bytesPerLine(1)) * chromaRows);
        std::memset(frame.bits(swapped ? 1 : 2), colour.v, size_t(frame.bytesPerLine(2)) * chromaRows);
    } else {
        // NV21 has V first in each pair, NV12 has U first.
        const bool swapped = pixels == QVideoFrameFormat::Format_NV21;
        for (int row = 0; row < chromaRows; ++row) {
            uchar *line = frame.bits(1) + qsizetype(row) * frame.bytesPerLine(1);
            // Writes whole pairs across the stride; the bound on x + 1 keeps the second byte of a
            // pair inside the row.
            for (int x = 0; x + 1 < frame.bytesPerLine(1); x += 2) {
                line[x] = uchar(swapped ? colour.v : colour.u);
                line[x + 1] = uchar(swapped ? colour.u : colour.v);
            }
        }
    }
    // A frame mapped for writing cannot be mapped again, so it is released before a reader gets
    // it.
    frame.unmap();
    return frame;
}

// Compares channel by channel and leaves alpha out. With a tolerance of 2, a red of 253 passes for
// 255 and 252 does not.
bool near(QRgb a, QRgb b, int tolerance)
{
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance
        && std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}
}

class TestFrameImage : public QObject {
    Q_OBJECT
private slots:
    // Four layouts times seven colours give 28 rows. Enums travel as ints and are cast back in the
    // test.
    void knownColours_data()
    {
        QTest::addColumn<int>("pixels");
        QTest::addColumn<int>("space");
        QTest::addColumn<int>("range");
        QTest::addColumn<int>("y");
        QTest::addColumn<int>("u");
        QTest::addColumn<int>("v");
        QTest::addColumn<QRgb>("expected");
        using F = QVideoFrameFormat;
        const int limited = F::ColorRange_Video, full = F::ColorRange_Full;
        for (int pixels : {F::Format_YUV420P, F::Format_YV12, F::Format_NV12, F::Format_NV21}) {
            const QByteArray name = QByteArray::number(pixels);
            QTest::newRow(name + " black, limited") << pixels << int(F::ColorSpace_BT601) << limited << 16 << 128 << 128 << qRgb(0, 0, 0);
            QTest::newRow(name + " white, limited") << pixels << int(F::ColorSpace_BT601) << limited << 235 << 128 << 128 << qRgb(255, 255, 255);
            // BT.601 limited red and BT.709 limited green, as encoders write them.
            QTest::newRow(name + " red, 601") << pixels << int(F::ColorSpace_BT601) << limited << 81 << 90 << 240 << qRgb(255, 0, 0);
            // Tells the matrices apart: BT.709 gives a red near 0 here, while BT.601 would give
            // 1.164 * 157 - 1.596 * 102, about 20, far outside the tolerance.
            QTest::newRow(name + " green, 709") << pixels << int(F::ColorSpace_BT709) << limited << 173 << 42 << 26 << qRgb(0, 255, 0);
            // Full range uses luma as it is: blue is 29 + 1.772 * 127, about 254, which is why the
            // comparison needs some tolerance.
            QTest::newRow(name + " blue, 601 full") << pixels << int(F::ColorSpace_BT601) << full << 29 << 255 << 107 << qRgb(0, 0, 255);
            // Below black and above white clip instead of wrapping.
            QTest::newRow(name + " under black") << pixels << int(F::ColorSpace_BT601) << limited << 0 << 128 << 128 << qRgb(0, 0, 0);
            // Unclipped, this would be (255 - 16) * 255 / 219, about 278, and would wrap to a dark
            // value in a byte.
            QTest::newRow(name + " over white") << pixels << int(F::ColorSpace_BT601) << limited << 255 << 128 << 128 << qRgb(255, 255, 255);
        }
    }

    void knownColours()
    {
        QFETCH(int, pixels);
        QFETCH(int, space);
        QFETCH(int, range);
        QFETCH(int, y);
        QFETCH(int, u);
        QFETCH(int, v);
        QFETCH(QRgb, expected);
        // Odd sides: the last column and row take the last chroma sample.
        const QSize size(37, 23);
        const QVideoFrame frame = filledFrame(QVideoFrameFormat::PixelFormat(pixels), size, {y, u, v},
                                              QVideoFrameFormat::ColorSpace(space), QVideoFrameFormat::ColorRange(range));
        QVERIFY(frame.isValid());
        const QImage image = FrameImage::toImage(frame);
        QCOMPARE(image.size(), size);
        // At (36, 22) halving the row gives chroma row 11, but height / 2 rows of a 23-row frame
        // end at row 10, so the conversion must hold on to the last one.
        for (const QPoint at : {QPoint(0, 0), QPoint(36, 22), QPoint(18, 11)})
            QVERIFY2(near(image.pixel(at), expected, 2),
                     qPrintable(QStringLiteral("%1 at %2,%3").arg(image.pixel(at), 8, 16).arg(at.x()).arg(at.y())));
    }

    // A gradient through every layout gives Qt's own conversion of it.
    void matchesQtConversion_data()
    {
        QTest::addColumn<int>("pixels");
        for (int pixels : {QVideoFrameFormat::Format_YUV420P, QVideoFrameFormat::Format_NV12, QVideoFrameFormat::Format_BGRA8888,
                           QVideoFrameFormat::Format_RGBX8888})
            QTest::newRow(QByteArray::number(pixels)) << pixels;
    }

    void matchesQtConversion()
    {
        QFETCH(int, pixels);
        QVideoFrameFormat format(QSize(64, 48), QVideoFrameFormat::PixelFormat(pixels));
        format.setColorSpace(QVideoFrameFormat::ColorSpace_BT601);
        format.setColorRange(QVideoFrameFormat::ColorRange_Video);
        QVideoFrame frame(format);
        QVERIFY(frame.map(QVideoFrame::WriteOnly));
        for (int plane = 0; plane < frame.planeCount(); ++plane) {
            // Chroma planes have half the height. Packed layouts have plane 0 alone and take all
            // 48 rows.
            const int rows = plane == 0 ? 48 : 24;
            // The gradient stays within 40 to 219. Plane 1, row 2, x 10 gives 40 + (30 + 10 + 50)
            // % 180 = 130; the shift of 50 per plane makes mixed-up planes show.
            for (int row = 0; row < rows; ++row)
                for (int x = 0; x < frame.bytesPerLine(plane); ++x)
                    // Opaque where a packed layout keeps alpha.
                    frame.bits(plane)[qsizetype(row) * frame.bytesPerLine(plane) + x] =
                        frame.planeCount() == 1 && x % 4 == 3 ? 255 : uchar(40 + (x * 3 + row * 5 + plane * 50) % 180);
        }
        frame.unmap();
        const QImage ours = FrameImage::toImage(frame);
        const QImage theirs = frame.toImage().convertToFormat(QImage::Format_RGB32);
        // Sizes are compared first so that the loop below reads both images within their bounds.
        QCOMPARE(ours.size(), theirs.size());
        // The two conversions round separately, so up to 3 per channel is accepted.
        for (int row = 0; row < ours.height(); ++row)
            for (int x = 0; x < ours.width(); ++x)
                QVERIFY2(near(ours.pixel(x, row), theirs.pixel(x, row), 3),
                         qPrintable(QStringLiteral("%1 against %2 at %3,%4")
                                        .arg(ours.pixel(x, row), 8, 16).arg(theirs.pixel(x, row), 8, 16).arg(x).arg(row)));
    }

    // A default-constructed frame has nothing to map; the answer has to be a null image.
    void invalidFrameGivesNothing() { QVERIFY(FrameImage::toImage(QVideoFrame()).isNull()); }
};

QTEST_MAIN(TestFrameImage)
#include "tst_frame_image.moc"
