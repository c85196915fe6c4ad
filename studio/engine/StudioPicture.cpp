// The picture renderer: tones, canvas, collage cells and the poster title.
#include "Errors.h"
#include "StudioMedia.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <array>
#include <cmath>

namespace StudioMedia {

QSize canvasSize(const QString &layout)
{
    if (layout == QStringLiteral("横幅") || layout == QStringLiteral("并排"))
        return {1200, 800};
    if (layout == QStringLiteral("方形"))
        return {1080, 1080};
    return {900, 1200};
}

namespace {
inline int clamp255(double v)
{
    // Both ends are handled before the cast, so only values between 0 and 255 reach it; adding 0.5
    // rounds to nearest, 127.5 giving 128.
    return v <= 0 ? 0 : v >= 255 ? 255 : int(v + 0.5);
}

// A strong S-curve around the middle grey.
double sCurve(double v, double strength)
{
    // Two parabolas that meet at 0.5 and leave 0, 0.5 and 1 where they are. For v = 0.25 the curve
    // gives 0.125, and strength 0.85 moves v most of the way there, to about 0.144.
    const double curved = v < 0.5 ? 2 * v * v : 1 - 2 * (1 - v) * (1 - v);
    return v + (curved - v) * strength;
}

enum class Tone { Noir, Instant, Chrome };

QImage applyTone(const QImage &source, Tone tone)
{
    // Rows are read as QRgb below, which needs this 32-bit layout, and its colours are not
    // multiplied by alpha, so they can be changed while alpha is copied through. The source keeps
    // its pixels: scanLine() detaches shared data.
    QImage image = source.convertToFormat(QImage::Format_ARGB32);
    if (image.isNull())
        return {};
    // The contrast step depends on one channel value alone, so it is worked out once for the 256
    // inputs; the pixel loop then only mixes channels and looks the result up.
    std::array<quint8, 256> curve{};
    for (int i = 0; i < 256; ++i) {
        const double v = i / 255.0;
        switch (tone) {
        case Tone::Noir:
            curve[i] = quint8(clamp255(sCurve(v, 0.85) * 255));
            break;
        case Tone::Instant: // lifted blacks, softened whites
            // Black becomes 0.07 * 255, rounded to 18, and white 0.95 * 255, rounded to 242.
            curve[i] = quint8(clamp255((0.07 + 0.88 * sCurve(v, 0.15)) * 255));
            break;
        case Tone::Chrome: // mild extra contrast
            // Stretches around 0.5, so the ends overshoot: levels up to 13 come out negative and
            // are clamped to 0.
            curve[i] = quint8(clamp255(((v - 0.5) * 1.12 + 0.5) * 255));
            break;
        }
    }
    for (int y = 0; y < image.height(); ++y) {
        auto *row = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = row[x];
            const int r = qRed(p), g = qGreen(p), b = qBlue(p);
            // The weights add up to 1, so a grey pixel's lum is its own value and the saturation
            // changes below leave it grey.
            const double lum = 0.299 * r + 0.587 * g + 0.114 * b;
            switch (tone) {
            case Tone::Noir: {
                const int v = curve[clamp255(lum)];
                row[x] = qRgba(v, v, v, qAlpha(p));
                break;
            }
            case Tone::Instant: {
                // 20 % less saturation, then a warm cast.
                const double rs = lum + (r - lum) * 0.8, gs = lum + (g - lum) * 0.8, bs = lum + (b - lum) * 0.8;
                // The cast is applied before the lookup: a grey of 100 reads the curve at 112 for
                // red, 103 for green and 86 for blue. Clamping keeps each index inside the table.
                row[x] = qRgba(curve[clamp255(rs * 1.06 + 6)], curve[clamp255(gs * 1.01 + 2)],
                               curve[clamp255(bs * 0.86)], qAlpha(p));
                break;
            }
            case Tone::Chrome: {
                const double k = 1.3;
                // Each channel moves 30 % further from lum and may leave the range. Pure red has
                // lum 76, so red reaches about 309 and green about -23, clamped to 255 and 0.
                row[x] = qRgba(curve[clamp255(lum + (r - lum) * k)], curve[clamp255(lum + (g - lum) * k)],
                               curve[clamp255(lum + (b - lum) * k)], qAlpha(p));
                break;
            }
            }
        }
    }
    return image;
}
}

QImage tone(const QImage &photo, const QString &style)
{
    if (style == QStringLiteral("原色") || photo.isNull())
        return photo; // a photo with no bitmap is drawn as it is
    const Tone which = style == QStringLiteral("黑白")   ? Tone::Noir
                       : style == QStringLiteral("暖调") ? Tone::Instant
                                                          : Tone::Chrome;
    QImage toned = applyTone(photo, which);
    if (toned.isNull())
        throw APIError(QStringLiteral("照片处理失败"));
    toned.setDevicePixelRatio(1);
    return toned;
}

QRectF aspectFillRect(const QSizeF &image, const QRectF &rect)
{
    // The larger ratio fills both sides. A 1600x900 image in a 1200x800 rect scales by 0.889 to
    // about 1422x800, so 111 px hang over on the left and right. Both image sides must be above
    // zero; drawAspectFill checks that before calling.
    const double scale = std::max(rect.width() / image.width(), rect.height() / image.height());
    const double w = image.width() * scale, h = image.height() * scale;
    return {rect.center().x() - w / 2, rect.center().y() - h / 2, w, h};
}

void drawAspectFill(QPainter &painter, const QImage &image, const QRectF &rect)
{
    if (image.isNull() || image.width() <= 0 || image.height() <= 0)
        return;
    painter.save();
    // Cuts off the overhang, which would otherwise run into the neighbouring collage cell;
    // restore() lifts the clip again for later drawing.
    painter.setClipRect(rect);
    painter.drawImage(aspectFillRect(image.size(), rect), image);
    painter.restore();
}

namespace {
struct TitleLine {
    QString text;
    QRectF rect; // relative to the box's top-left corner
};

// The point size depends on the device's DPI, so a font made here fits only devices of that DPI.
QFont titleFont(double pixelSize, const QPaintDevice *device)
{
    QFont font;
    font.setFamilies({QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Noto Sans")});
    font.setBold(true);
    // setPixelSize takes an int; the size is fractional (54.9 on 900 wide).
    font.setPointSizeF(pixelSize * 72.0 / device->logicalDpiY());
    return font;
}

// Lines from the top of the box while they fit; the last one that fits
// carries the rest of the text, cut with an ellipsis.
QList<TitleLine> layoutTitle(const QString &title, const QFont &font, const QSizeF &box, QPaintDevice *device)
{
    QString text = title;
    // QTextLayout breaks lines at this separator, not at '\n'. One character replaces one, so text
    // positions stay the same.
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setAlignment(Qt::AlignLeading);
    QTextLayout layout(text, font, device);
    layout.setTextOption(option);
    layout.beginLayout();
    QList<TitleLine> lines;
    double y = 0;
    bool overflow = false;
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        // The line has no height or text length until its width is set, so this comes before both
        // are read.
        line.setLineWidth(box.width());
        // The line that does not fit is not appended, so lines and the layout's own lines keep
        // matching indexes. If even the first does not fit, the list stays empty and nothing is
        // drawn.
        if (y + line.height() > box.height()) {
            overflow = true;
            break;
        }
        QString piece = text.mid(line.textStart(), line.textLength());
        // The separator counts towards the line's text length but must not be drawn.
        piece.remove(QChar::LineSeparator);
        lines.append({piece, QRectF(0, y, box.width(), line.height())});
        y += line.height();
    }
    layout.endLayout();
    if (overflow && !lines.isEmpty()) {
        // The text from the last fitting line's start onwards, on one line.
        qsizetype consumed = 0;
        // Adds up the lines before the last, separators included, to find where the last one
        // starts: after lines of 10 and 9 characters it starts at 19.
        for (qsizetype i = 0; i + 1 < lines.size(); ++i)
            consumed += layout.lineAt(int(i)).textLength();
        QString rest = text.mid(consumed);
        // The remainder is drawn as a single line, so its forced breaks become spaces.
        rest.replace(QChar::LineSeparator, QLatin1Char(' '));
        lines.last().text = QFontMetricsF(font, device).elidedText(rest, Qt::ElideRight, box.width());
    }
    return lines;
}

QRectF titleBox(const QSizeF &canvas)
{
    // On a 900x1200 canvas this is 816x336 at (42, 804), inside the dark band that drawCanvas
    // starts at y = 732.
    return {42, 0.67 * canvas.height(), canvas.width() - 84, 0.28 * canvas.height()};
}

void drawTitle(QPainter &painter, const QRectF &box, double pixelSize, const QString &title)
{
    const QFont font = titleFont(pixelSize, painter.device());
    painter.save();
    painter.setPen(Qt::white);
    painter.setFont(font);
    for (const TitleLine &line : layoutTitle(title, font, box.size(), painter.device()))
        painter.drawText(line.rect.translated(box.topLeft()), Qt::AlignLeading | Qt::AlignTop | Qt::TextSingleLine,
                         line.text);
    painter.restore();
}
}

QStringList posterTitleLines(const QString &title, const QSize &canvas)
{
    // Serves only as a source of font metrics. It has the same format as renderPicture's canvas,
    // and the font size and box use the same fractions as drawCanvas, so the lines break alike.
    QImage device(1, 1, QImage::Format_RGB32);
    const QFont font = titleFont(0.061 * canvas.width(), &device);
    QStringList texts;
    for (const TitleLine &line : layoutTitle(title, font, titleBox(canvas).size(), &device))
        texts.append(line.text);
    return texts;
}

void drawCanvas(QPainter &painter, int width, int height, StudioTool tool, const QList<QImage> &tonedPhotos,
                const QString &layout, const QString &title)
{
    const double w = width, h = height;
    QLinearGradient gradient(QPointF(0, 0), QPointF(w, h));
    gradient.setColorAt(0, QColor::fromRgbF(0.09f, 0.07f, 0.12f));
    gradient.setColorAt(1, QColor::fromRgbF(0.46f, 0.21f, 0.09f));
    gradient.setSpread(QGradient::PadSpread);
    painter.fillRect(QRectF(0, 0, w, h), gradient);

    // With any other number of photos a collage falls through to the branch below and shows just
    // the first one.
    if (tool == StudioTool::collage && tonedPhotos.size() == 2) {
        QRectF first, second;
        if (layout == QStringLiteral("并排")) {
            first = QRectF(0, 0, w / 2, h);
            second = QRectF(w / 2, 0, w / 2, h);
        } else {
            first = QRectF(0, 0, w, h / 2);
            second = QRectF(0, h / 2, w, h / 2);
        }
        // The inset leaves the gradient visible as a 3 px border and a 6 px gap between cells;
        // side by side on 1200x800, each cell is 594x794.
        drawAspectFill(painter, tonedPhotos[0], first.adjusted(3, 3, -3, -3));
        drawAspectFill(painter, tonedPhotos[1], second.adjusted(3, 3, -3, -3));
    } else if (!tonedPhotos.isEmpty()) {
        drawAspectFill(painter, tonedPhotos[0], QRectF(0, 0, w, h));
    }

    if (tool == StudioTool::poster) {
        // Painted after the photo to darken it, and before the title so the white text stays on
        // top.
        painter.fillRect(QRectF(0, 0.61 * h, w, 0.39 * h), QColor::fromRgbF(0, 0, 0, 0.56f));
        drawTitle(painter, titleBox(QSizeF(w, h)), 0.061 * w, title);
    }
}

QImage renderPicture(StudioTool tool, const QList<QImage> &photos, const QString &style, const QString &layout,
                     const QString &title)
{
    const QSize size = canvasSize(layout);
    QList<QImage> toned;
    toned.reserve(photos.size());
    for (const QImage &photo : photos)
        toned.append(tone(photo, style));
    // A new QImage holds undefined pixels; the gradient that drawCanvas paints first covers them
    // all.
    QImage canvas(size, QImage::Format_RGB32); // opaque: the PNG carries no alpha
    canvas.setDevicePixelRatio(1);
    QPainter painter(&canvas);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform | QPainter::TextAntialiasing);
    drawCanvas(painter, size.width(), size.height(), tool, toned, layout, title);
    // Ends painting before the canvas is returned, while the painter still exists.
    painter.end();
    return canvas;
}
}
