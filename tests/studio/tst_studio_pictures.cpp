// Picture works: import, canvases, tones, collage cells, aspect fill, the
// poster band and title, and PNG files.
#include "StudioMedia.h"
#include "StudioTestSupport.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QtTest>

namespace {
// The result of save() is not checked; a format that Qt cannot write shows up as empty or
// incomplete bytes.
QByteArray encoded(const QImage &image, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// A JPEG carrying an EXIF orientation tag (6: shown turned a quarter clockwise).
QByteArray jpegWithOrientation(const QImage &image, quint16 orientation)
{
    QByteArray jpeg = encoded(image, "JPEG");
    // The lengths are given explicitly here and below because the literals contain zero bytes, at
    // which a plain C string would end.
    QByteArray tiff("II*\0\x08\0\0\0", 8);
    tiff += QByteArray("\x01\0", 2);                 // one entry
    tiff += QByteArray("\x12\x01\x03\0\x01\0\0\0", 8); // orientation, SHORT, count 1
    // Low byte first, to match the byte order declared at the start of the block; the segment
    // length further down is high byte first, as JPEG requires.
    tiff += char(orientation & 0xff);
    tiff += char(orientation >> 8);
    tiff += QByteArray("\0\0", 2);
    tiff += QByteArray("\0\0\0\0", 4); // no next IFD
    const QByteArray payload = QByteArray("Exif\0\0", 6) + tiff;
    QByteArray segment("\xff\xe1", 2);
    // A JPEG segment length counts its own two bytes but not the marker. With 6 + 26 bytes of
    // payload it is 34.
    const int length = payload.size() + 2;
    segment += char(length >> 8);
    segment += char(length & 0xff);
    segment += payload;
    // Goes right behind the two-byte start marker, ahead of everything else the encoder wrote.
    jpeg.insert(2, segment);
    return jpeg;
}

// Reads the finished file from disk, so the tests see what was saved and not what was drawn in
// memory. A failed read gives a null image.
QImage stored(const StudioWork &work)
{
    QImageReader reader(work.filePath());
    return reader.read();
}

QColor gradientAt(double x, double y, double w, double h)
{
    // The position along the diagonal from the top left (0) to the bottom right (1). On 900 x 1200
    // the top right corner gives 900 * 900 / 2250000 = 0.36.
    const double t = (x * w + y * h) / (w * w + h * h);
    // No channel gets above about 117 of 255, so the bare gradient cannot be counted by whiteIn().
    return QColor::fromRgbF(0.09 + (0.46 - 0.09) * t, 0.07 + (0.21 - 0.07) * t, 0.12 + (0.09 - 0.12) * t);
}

QColor darkened(QColor c, double alpha = 0.56)
{
    // The result of laying black with this alpha over the colour: at 0.56 each channel keeps 44
    // percent.
    return QColor::fromRgbF(c.redF() * (1 - alpha), c.greenF() * (1 - alpha), c.blueF() * (1 - alpha));
}

// Counts pixels above 200 in all three channels, so faint edges of letters are left out. Both far
// edges of the rectangle are included, and it has to lie inside the image.
int whiteIn(const QImage &image, const QRect &rect)
{
    int count = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            if (qRed(image.pixel(x, y)) > 200 && qGreen(image.pixel(x, y)) > 200 && qBlue(image.pixel(x, y)) > 200)
                ++count;
    return count;
}

// Makes the work through makeNow, as the video tests do, so callers need a ScopedRoot in place
// first.
StudioWork makePicture(StudioTool tool, const QList<QImage> &photos, const QString &style, const QString &layout,
                       const QString &title = QStringLiteral("T"))
{
    return StudioMedia::makeNow(tool, title, {}, photos, style, layout, 3, 0.5f);
}
}

class TestStudioPictures : public QObject {
    Q_OBJECT
private slots:
    void loadImage_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QSize>("size"); // invalid: the import fails
        const QByteArray png = encoded(solid(300, 200, Qt::red), "PNG");
        const QByteArray jpeg = encoded(halves(300, 200, Qt::red, Qt::blue), "JPEG");
        QTest::newRow("text") << QByteArray("hello, not a picture") << QSize();
        QTest::newRow("empty") << QByteArray() << QSize();
        QTest::newRow("truncated PNG") << png.left(png.size() / 2) << QSize();
        QTest::newRow("truncated JPEG header") << jpeg.left(120) << QSize();
        QTest::newRow("truncated JPEG data") << jpeg.left(jpeg.size() * 3 / 4) << QSize();
        // Irregular outside the pixel data, yet whole: accepted.
        QTest::newRow("JPEG without its end marker") << jpeg.left(jpeg.size() - 2) << QSize(300, 200);
        // Two bytes of start marker and two of segment marker precede the length, which counts
        // itself. A length of 16 puts the end of the segment at offset 20. The casts to uchar
        // matter because a negative char would spread its sign bits over the result.
        const int afterFirstSegment = 4 + ((uchar(jpeg[4]) << 8) | uchar(jpeg[5]));
        QTest::newRow("JPEG with stray bytes between segments")
            << QByteArray(jpeg).insert(afterFirstSegment, "\x12\x34", 2) << QSize(300, 200);
        // Pixel data ending early, however little: refused.
        QTest::newRow("JPEG cut in its last scan bytes") << jpeg.left(jpeg.size() - 12) << QSize();
        QTest::newRow("JPEG with bytes after its end") << jpeg + QByteArray(64, 'x') << QSize(300, 200);
        // Uses QImageWriter because QImage::save has no switch for progressive output.
        const QByteArray progressive = [] {
            QByteArray bytes;
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            QImageWriter writer(&buffer, "JPEG");
            writer.setProgressiveScanWrite(true);
            writer.write(halves(300, 200, Qt::red, Qt::blue));
            return bytes;
        }();
        QTest::newRow("progressive JPEG") << progressive << QSize(300, 200);
        QTest::newRow("progressive JPEG truncated") << progressive.left(progressive.size() * 2 / 3) << QSize();
        QTest::newRow("progressive JPEG without its end marker") << progressive.left(progressive.size() - 2)
                                                                << QSize(300, 200);
        const QByteArray bmp = encoded(solid(300, 200, Qt::red), "BMP");
        QTest::newRow("truncated BMP") << bmp.left(bmp.size() / 2) << QSize();
        QTest::newRow("BMP") << bmp << QSize(300, 200);
        QTest::newRow("1 x 1") << encoded(solid(1, 1, Qt::red), "PNG") << QSize(1, 1);
        QTest::newRow("1000 x 800 keeps its size") << encoded(solid(1000, 800, Qt::red), "PNG") << QSize(1000, 800);
        // The longer side is brought down to 1800 and the other follows: 20000 x 100 becomes 1800
        // x 9, and 1200 x 4000 in the next row is scaled by 0.45 to 540 x 1800. Smaller pictures
        // are not enlarged.
        QTest::newRow("20000 x 100") << encoded(solid(20000, 100, Qt::green), "PNG") << QSize(1800, 9);
        QTest::newRow("portrait 1200 x 4000") << encoded(solid(1200, 4000, Qt::green), "JPEG") << QSize(540, 1800);
    }

    void loadImage()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QSize, size);
        QImage image;
        const Thrown thrown = thrownBy([&] { image = StudioMedia::loadImage(bytes); });
        // An invalid size marks the rows that must fail. Each of them expects the same kind and
        // message, whatever is wrong with the bytes.
        if (!size.isValid()) {
            QCOMPARE(thrown.kind, std::optional(Failure::Kind::Api));
            QCOMPARE(thrown.text, QStringLiteral("这张图片无法读取"));
            return;
        }
        QVERIFY2(!thrown.kind, qPrintable(thrown.text));
        QCOMPARE(image.size(), size);
        QCOMPARE(image.devicePixelRatio(), 1.0);
    }

    void loadImageTurnsAPortraitPhotoUpright()
    {
        // Stored 4000 x 3000 with left red and right blue, tagged "turn clockwise":
        // upright it is 1350 x 1800, red on top.
        const QImage image = StudioMedia::loadImage(jpegWithOrientation(halves(4000, 3000, Qt::red, Qt::blue), 6));
        QCOMPARE(image.size(), QSize(1350, 1800));
        // The two samples lie 600 rows from the border between the halves at row 900, so scaling
        // cannot blend them; the wide tolerance allows for JPEG loss.
        QVERIFY(near(image.pixel(675, 300), Qt::red, 40));
        QVERIFY(near(image.pixel(675, 1500), Qt::blue, 40));
    }

    void canvasByLayout_data()
    {
        QTest::addColumn<QString>("layout");
        QTest::addColumn<QSize>("size");
        QTest::newRow("竖幅") << "竖幅" << QSize(900, 1200);
        QTest::newRow("横幅") << "横幅" << QSize(1200, 800);
        QTest::newRow("方形") << "方形" << QSize(1080, 1080);
        QTest::newRow("并排") << "并排" << QSize(1200, 800);
        QTest::newRow("上下") << "上下" << QSize(900, 1200);
        // This layout belongs to the video tool. Together with the empty one it shows that a name
        // without a canvas of its own gets the upright 900 x 1200.
        QTest::newRow("推进") << "推进" << QSize(900, 1200);
        QTest::newRow("empty") << "" << QSize(900, 1200);
    }

    void canvasByLayout()
    {
        QFETCH(QString, layout);
        QFETCH(QSize, size);
        ScopedRoot root;
        // No photo is given, so this also shows that a poster can be made from the gradient alone.
        const StudioWork work = makePicture(StudioTool::poster, {}, "原色", layout);
        QCOMPARE(work.suffix, QStringLiteral("png"));
        QImageReader reader(work.filePath());
        QCOMPARE(reader.format(), QByteArray("png"));
        const QImage image = reader.read();
        QCOMPARE(image.size(), size);
        QVERIFY(!image.hasAlphaChannel());
        // Exactly the media file and info.json, no hidden folder left.
        QCOMPARE(root.entries(), QStringList{work.idText()});
        QCOMPARE(QDir(root.path() + "/" + work.idText()).count(), 4u); // ".", "..", two files
    }

    void posterBandAndTitle_data()
    {
        QTest::addColumn<QString>("layout");
        QTest::newRow("竖幅") << "竖幅";
        QTest::newRow("横幅") << "横幅";
        QTest::newRow("方形") << "方形";
    }

    void posterBandAndTitle()
    {
        QFETCH(QString, layout);
        ScopedRoot root;
        const QImage image = stored(makePicture(StudioTool::poster, {}, "原色", layout, QStringLiteral("海边")));
        const int w = image.width(), h = image.height();
        // The first row of the band: 732 of 1200, 488 of 800, and 658.8 rounded up to 659 of 1080.
        // The samples keep a row clear of this edge, and x = w - 5 lies to the right of the title
        // box.
        const int band = int(std::ceil(0.61 * h));
        // Above the band the gradient, below it the gradient under 0.56 black.
        QVERIFY(near(image.pixel(w - 5, band - 2), gradientAt(w - 5, band - 2, w, h)));
        QVERIFY(near(image.pixel(w - 5, band + 1), darkened(gradientAt(w - 5, band + 1, w, h))));
        QVERIFY(near(image.pixel(5, 5), gradientAt(5, 5, w, h)));
        QVERIFY(near(image.pixel(w - 2, h - 2), darkened(gradientAt(w - 2, h - 2, w, h))));
        // The title is white, inside the box, from its top.
        const QRect box(42, int(0.67 * h), w - 84, int(0.28 * h));
        // Only the top strip of the box is searched, 82 rows on a canvas 900 wide, so a title
        // placed at the bottom or in the middle of the box fails.
        QVERIFY(whiteIn(image, QRect(box.left(), box.top(), box.width(), int(0.061 * w * 1.5))) > 50);
        QCOMPARE(whiteIn(image, QRect(0, 0, w, band)), 0);
        QCOMPARE(whiteIn(image, QRect(0, band, 40, h - band)), 0);
    }

    void titleLines_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QSize>("canvas");
        QTest::addColumn<int>("lines");    // -1: more than one, the last cut
        QTest::newRow("short") << QStringLiteral("海边") << QSize(900, 1200) << 1;
        // An empty title still counts as one line, with nothing in it.
        QTest::newRow("empty") << QString() << QSize(900, 1200) << 1;
        QTest::newRow("two lines") << QStringLiteral("海边的日落与归来的渔船，海边的日落") << QSize(900, 1200) << 2;
        QTest::newRow("long") << QStringLiteral("很长的海报标题").repeated(30) << QSize(900, 1200) << -1;
        QTest::newRow("long words on 横幅") << QStringLiteral("many long words ").repeated(40) << QSize(1200, 800) << -1;
    }

    void titleLines()
    {
        QFETCH(QString, title);
        QFETCH(QSize, canvas);
        QFETCH(int, lines);
        const QStringList got = StudioMedia::posterTitleLines(title, canvas);
        if (lines > 0) {
            QCOMPARE(got.size(), lines);
            // Joining the lines without a separator must give back the title, so breaking may
            // neither drop nor add a character.
            QCOMPARE(got.join(QString()), title);
            return;
        }
        QVERIFY(got.size() >= 2);
        QVERIFY2(got.last().endsWith(QChar(0x2026)), qPrintable(got.last()));
        // Only the last line may carry the ellipsis; one further up would mean that text was cut
        // in the middle of the title.
        for (qsizetype i = 0; i + 1 < got.size(); ++i)
            QVERIFY(!got[i].contains(QChar(0x2026)));
    }

    void longTitleStopsInsideTheBox()
    {
        ScopedRoot root;
        const QString title = QStringLiteral("很长的海报标题").repeated(30);
        const QImage image = stored(makePicture(StudioTool::poster, {}, "原色", "竖幅", title));
        const int h = image.height();
        const int lines = int(StudioMedia::posterTitleLines(title, image.size()).size());
        // The box is 0.28 of the height, 336 pixels here, shared equally among the lines. The
        // strips below rely on a cut title filling the whole box.
        const double lineHeight = 0.28 * h / lines;
        // White on every line, and nothing below the box.
        for (int i = 0; i < lines; ++i)
            QVERIFY(whiteIn(image, QRect(42, int(0.67 * h + i * lineHeight), 816, int(lineHeight * 0.8))) > 50);
        // The box ends at 0.67 + 0.28 = 0.95 of the height, so rows 1140 to 1199 must hold no
        // white.
        QCOMPARE(whiteIn(image, QRect(0, int(0.95 * h), 900, h - int(0.95 * h))), 0);
    }

    void collageCells_data()
    {
        QTest::addColumn<QString>("layout");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QRect>("first");
        QTest::addColumn<QRect>("second");
        // Each half of 600 x 800 is inset by 3 pixels on all sides, so the first cell covers
        // columns 3 to 596, the second starts at 603, and the seam between them is 6 wide. The
        // other two layouts divide the height in the same way.
        QTest::newRow("并排") << "并排" << QSize(1200, 800) << QRect(3, 3, 594, 794) << QRect(603, 3, 594, 794);
        QTest::newRow("上下") << "上下" << QSize(900, 1200) << QRect(3, 3, 894, 594) << QRect(3, 603, 894, 594);
        QTest::newRow("方形") << "方形" << QSize(1080, 1080) << QRect(3, 3, 1074, 534) << QRect(3, 543, 1074, 534);
    }

    void collageCells()
    {
        QFETCH(QString, layout);
        QFETCH(QSize, size);
        QFETCH(QRect, first);
        QFETCH(QRect, second);
        ScopedRoot root;
        const QImage image =
            stored(makePicture(StudioTool::collage, {solid(500, 400, Qt::red), solid(300, 700, Qt::blue)}, "原色", layout));
        QCOMPARE(image.size(), size);
        for (const QRect &cell : {first, second}) {
            const QColor inside = cell == first ? QColor(Qt::red) : QColor(Qt::blue);
            // QRect::bottomRight() is the last pixel inside the cell, so these points test the
            // cell's exact extent.
            for (const QPoint &p : {cell.topLeft(), cell.bottomRight(), cell.center()})
                QVERIFY2(near(image.pixel(p), inside), qPrintable(QStringLiteral("%1,%2").arg(p.x()).arg(p.y())));
            // One pixel outside each edge shows the gradient frame or seam.
            for (const QPoint &p : {cell.topLeft() - QPoint(1, 1), cell.bottomRight() + QPoint(1, 1)})
                QVERIFY2(near(image.pixel(p), gradientAt(p.x(), p.y(), size.width(), size.height())),
                         qPrintable(QStringLiteral("%1,%2").arg(p.x()).arg(p.y())));
        }
    }

    void collageWithOnePhotoFillsTheCanvas()
    {
        ScopedRoot root;
        // A single photo gets neither frame nor seam: the very first and last pixels of the canvas
        // already show it.
        const QImage image = stored(makePicture(StudioTool::collage, {solid(500, 400, Qt::red)}, "原色", "并排"));
        for (const QPoint &p : {QPoint(0, 0), QPoint(600, 400), QPoint(1199, 799)})
            QVERIFY(near(image.pixel(p), Qt::red));
    }

    void aspectFillCentresAndCuts()
    {
        // The larger ratio wins: 1200 / 900 = 1.333 against 900 / 1800 = 0.5, giving 2400 x 1200
        // centred at x = (900 - 2400) / 2 = -750. In the next line the factor is 3, and y = 20 +
        // (100 - 300) / 2 = -80.
        QCOMPARE(StudioMedia::aspectFillRect(QSizeF(1800, 900), QRectF(0, 0, 900, 1200)), QRectF(-750, 0, 2400, 1200));
        QCOMPARE(StudioMedia::aspectFillRect(QSizeF(100, 100), QRectF(10, 20, 300, 100)), QRectF(10, -80, 300, 300));
        ScopedRoot root;
        const QImage image = stored(makePicture(StudioTool::style, {halves(1800, 900, Qt::red, Qt::blue)}, "原色", "竖幅"));
        QVERIFY(near(image.pixel(0, 600), Qt::red));
        // The border between the halves falls on column 450; the samples on either side leave a
        // little room for the smoothing there.
        QVERIFY(near(image.pixel(448, 600), Qt::red));
        QVERIFY(near(image.pixel(451, 600), Qt::blue));
        QVERIFY(near(image.pixel(899, 1199), Qt::blue));
        // No band or title on a tool other than the poster.
        QCOMPARE(whiteIn(image, QRect(0, 0, 900, 1200)), 0);
    }

    void tones()
    {
        QImage photo(64, 16, QImage::Format_RGB32);
        for (int x = 0; x < 64; ++x)
            for (int y = 0; y < 16; ++y)
                photo.setPixel(x, y, qRgb(x * 4, 255 - x * 3, (x * 37 + y * 11) % 256));
        QCOMPARE(StudioMedia::tone(photo, "原色"), photo);

        const QImage noir = StudioMedia::tone(photo, "黑白");
        QCOMPARE(noir.size(), photo.size());
        for (int x = 0; x < 64; ++x) {
            const QRgb p = noir.pixel(x, 5);
            QCOMPARE(qRed(p), qGreen(p));
            QCOMPARE(qGreen(p), qBlue(p));
        }
        // An unknown or empty style falls back to this tone, not to the untouched photo.
        QCOMPARE(StudioMedia::tone(photo, "xyz"), StudioMedia::tone(photo, "鲜明"));
        QCOMPARE(StudioMedia::tone(photo, ""), StudioMedia::tone(photo, "鲜明"));
        QVERIFY(StudioMedia::tone(photo, "鲜明") != photo);

        // Warm: a mid grey leans red over blue; vivid: a muted colour gets more saturated.
        const QRgb warm = StudioMedia::tone(solid(4, 4, QColor(128, 128, 128)), "暖调").pixel(1, 1);
        QVERIFY(qRed(warm) > qBlue(warm) + 10);
        const QColor muted(150, 110, 100);
        const QColor vivid = StudioMedia::tone(solid(4, 4, muted), "鲜明").pixel(1, 1);
        QVERIFY(vivid.hsvSaturation() > muted.hsvSaturation());
        // A toned photo is what the style work draws.
        ScopedRoot root;
        // The photo has the canvas's own size, so no scaling comes in between. PNG is lossless, so
        // the three channels can be compared exactly.
        const QImage drawn = stored(makePicture(StudioTool::style, {solid(900, 1200, QColor(200, 40, 40))}, "黑白", "竖幅"));
        const QRgb p = drawn.pixel(450, 600);
        QVERIFY(qRed(p) == qGreen(p) && qGreen(p) == qBlue(p));
    }

    void oddPhotosStillMakeAPicture_data()
    {
        QTest::addColumn<QImage>("photo");
        QTest::newRow("1 x 1") << StudioMedia::loadImage(encoded(solid(1, 1, Qt::red), "PNG"));
        // Reaches the canvas as 1800 x 9 and is enlarged 120 times to fill the height of 1080,
        // which leaves only 9 of its columns visible.
        QTest::newRow("20000 x 100") << StudioMedia::loadImage(encoded(solid(20000, 100, Qt::red), "PNG"));
        QTest::newRow("no bitmap") << QImage();
    }

    void oddPhotosStillMakeAPicture()
    {
        QFETCH(QImage, photo);
        ScopedRoot root;
        const QImage image = stored(makePicture(StudioTool::edit, {photo}, "鲜明", "方形"));
        QCOMPARE(image.size(), QSize(1080, 1080));
        // A null photo is accepted by this tool, unlike the video, and gives a picture of the
        // right size; there is no red to look for in that case.
        if (!photo.isNull())
            QVERIFY(qRed(image.pixel(540, 540)) > 200);
        // The work must also be listed, exactly once, even when its photo was empty.
        QCOMPARE(StudioWork::list().size(), 1);
    }
};

QTEST_MAIN(TestStudioPictures)
#include "tst_studio_pictures.moc"
