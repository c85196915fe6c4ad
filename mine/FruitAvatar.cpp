/*
 * Maps avatar keys to labels, colours and pictures, and paints them inside a circle. The default
 * fruit and unknown keys show a bundled SVG; the other fruits are drawn as vector shapes on a grid
 * of 100 by 100 units scaled to the target. The QML item and the image renderer both go through
 * paintAvatar(), so a key looks the same in either.
 */
#include "FruitAvatar.h"
#include "Assets.h"
#include "Theme.h"

#include <QPainter>
#include <QPainterPath>
#include <QSvgRenderer>

#include <cmath>
#include <numbers>

namespace {
struct Entry {
    FruitAvatar avatar;
    const char *raw;
    const char16_t *label;
};
// rawValue() and label() index this table by the enum's integer value, so the rows must keep the
// order of the enum's declaration.
constexpr Entry entries[] = {
    {FruitAvatar::fruit, "fruit", u"柚岚"}, {FruitAvatar::peach, "peach", u"蜜桃"},
    {FruitAvatar::lemon, "lemon", u"柠檬"}, {FruitAvatar::berry, "berry", u"草莓"},
    {FruitAvatar::kiwi, "kiwi", u"奇异果"}, {FruitAvatar::grape, "grape", u"葡萄"},
};

// The platform's brown and yellow as the dark scheme draws them.
const QColor systemBrown = QColor::fromRgbF(172 / 255.0f, 142 / 255.0f, 104 / 255.0f);
const QColor systemYellow = QColor::fromRgbF(1.0f, 214 / 255.0f, 10 / 255.0f);
const QColor leafColor = QColor::fromRgbF(0.62f, 0.78f, 0.35f);
const QColor discColor = QColor::fromRgbF(0.15f, 0.14f, 0.15f);

QRectF rect(qreal x, qreal y, qreal w, qreal h)
{
    return QRectF(x, y, w, h);
}

// The fruit shading, in the coordinates of whichever context fills with it.
QBrush shading(FruitAvatar avatar)
{
    // The colour runs from full strength at (25, 26) to 72% opacity at (65, 79) and stays constant
    // beyond both ends. Shapes filled under one transform share it, so the grapes are shaded as a
    // bunch and not one by one.
    QLinearGradient gradient(QPointF(25, 26), QPointF(65, 79));
    QColor start = FruitAvatars::color(avatar);
    QColor end = start;
    end.setAlphaF(0.72f);
    gradient.setColorAt(0, start);
    gradient.setColorAt(1, end);
    return QBrush(gradient);
}

void fillEllipse(QPainter &painter, const QRectF &bounds, const QBrush &brush)
{
    // fillPath() ignores the painter's pen, so the ellipse gets no outline.
    QPainterPath path;
    path.addEllipse(bounds);
    painter.fillPath(path, brush);
}

QPainterPath heart()
{
    QPainterPath path;
    // Starts at the notch on top, runs down the left side to (41, 78), rounds the tip with a short
    // curve and returns up the right side. Peach and berry share this outline.
    path.moveTo(50, 35);
    path.cubicTo(QPointF(21, 18), QPointF(4, 56), QPointF(41, 78));
    path.quadTo(QPointF(50, 84), QPointF(59, 77));
    path.cubicTo(QPointF(93, 49), QPointF(79, 20), QPointF(50, 35));
    return path;
}

QPainterPath leaf()
{
    QPainterPath path;
    // Two curves join the stalk at (49, 35) to the tip at (70, 18); the stalk sits beside the
    // heart's notch at (50, 35).
    path.moveTo(49, 35);
    path.quadTo(QPointF(47, 17), QPointF(70, 18));
    path.quadTo(QPointF(67, 34), QPointF(49, 35));
    return path;
}
}

namespace FruitAvatars {
QString rawValue(FruitAvatar avatar)
{
    return QString::fromLatin1(entries[int(avatar)].raw);
}

std::optional<FruitAvatar> fromRawValue(const QString &raw)
{
    for (const Entry &entry : entries) {
        if (raw == QLatin1String(entry.raw))
            return entry.avatar;
    }
    // The match is exact and case-sensitive; callers here treat no match as the default fruit.
    return std::nullopt;
}

const QList<FruitAvatar> &allCases()
{
    static const QList<FruitAvatar> cases{FruitAvatar::fruit, FruitAvatar::peach, FruitAvatar::lemon,
                                          FruitAvatar::berry, FruitAvatar::kiwi, FruitAvatar::grape};
    return cases;
}

QString label(FruitAvatar avatar)
{
    return QString::fromUtf16(entries[int(avatar)].label);
}

QColor color(FruitAvatar avatar)
{
    // Without a default label the compiler can warn about an enum value that has no colour; the
    // return below covers a value outside the enum.
    switch (avatar) {
    case FruitAvatar::fruit: return appAccent();
    case FruitAvatar::peach: return QColor::fromRgbF(1.0f, 0.65f, 0.6f);
    case FruitAvatar::lemon: return QColor::fromRgbF(1.0f, 0.88f, 0.24f);
    case FruitAvatar::berry: return QColor::fromRgbF(0.89f, 0.3f, 0.44f);
    case FruitAvatar::kiwi: return QColor::fromRgbF(0.61f, 0.8f, 0.38f);
    case FruitAvatar::grape: return QColor::fromRgbF(0.69f, 0.51f, 0.9f);
    }
    return appAccent();
}

QString labelForKey(const QString &key)
{
    const auto avatar = fromRawValue(key);
    return avatar ? label(*avatar) : label(FruitAvatar::fruit);
}

bool showsImage(const QString &key)
{
    const auto avatar = fromRawValue(key);
    // False guarantees that the key was found, which paintAvatar() relies on when it dereferences
    // its own lookup.
    return !avatar || *avatar == FruitAvatar::fruit;
}
}

void drawFruit(QPainter &painter, FruitAvatar avatar, const QSizeF &size)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    // From here on coordinates are grid units: at 50 by 50 pixels a shape 62 units wide covers 31.
    // The axes scale separately, so a size that is not square stretches the fruit.
    painter.scale(size.width() / 100.0, size.height() / 100.0);
    const QBrush fruit = shading(avatar);

    switch (avatar) {
    case FruitAvatar::grape: {
        // Each centre gets a circle of radius 10, so the first spans x 29 to 49 and y 34 to 54,
        // and neighbours overlap.
        const QPointF centres[] = {{39, 44}, {58, 43}, {34, 58}, {51, 59}, {67, 55}, {45, 72}, {60, 68}, {53, 80}};
        for (const QPointF &centre : centres)
            fillEllipse(painter, QRectF(centre.x() - 10, centre.y() - 10, 20, 20), fruit);
        break;
    }
    case FruitAvatar::kiwi: {
        // Skin, flesh and core are stacked in this order; the flesh is inset by 4 units, which
        // leaves a brown ring.
        fillEllipse(painter, rect(19, 22, 62, 62), systemBrown);
        fillEllipse(painter, rect(23, 26, 54, 54), fruit);
        QColor core = Qt::white;
        core.setAlphaF(0.85f);
        fillEllipse(painter, rect(44, 42, 12, 23), core);
        for (int k = 0; k < 16; ++k) {
            // Sixteen steps of pi/8 make a full turn. The result is a seed's top-left corner: k =
            // 0 gives (64, 52) and k = 4 gives (49, 70), which rings the core.
            const double angle = k * std::numbers::pi / 8;
            fillEllipse(painter, rect(49 + 15 * std::cos(angle), 52 + 18 * std::sin(angle), 3, 3), Qt::black);
        }
        break;
    }
    case FruitAvatar::lemon: {
        // The lemon's own context: its gradient turns with it, its leaf does not.
        painter.save();
        // The origin moves to the lemon's middle before the rotation, so it tilts about itself;
        // that is why its ellipse is centred on zero.
        painter.translate(50, 54);
        painter.rotate(-28.0);
        fillEllipse(painter, rect(-32, -21, 64, 42), fruit);
        painter.restore();
        break;
    }
    case FruitAvatar::peach:
    case FruitAvatar::berry:
        painter.fillPath(heart(), fruit);
        if (avatar == FruitAvatar::berry) {
            // These are top-left corners, not centres as for the grapes.
            const QPointF seeds[] = {{33, 45}, {48, 49}, {63, 44}, {39, 57}, {56, 59}, {48, 68}};
            for (const QPointF &origin : seeds)
                fillEllipse(painter, QRectF(origin, QSizeF(2, 4)), systemYellow);
        }
        break;
    case FruitAvatar::fruit:
        // Its picture is the SVG that paintAvatar() shows, so a direct call draws only the leaf.
        break;
    }
    // The leaf comes last so that it lies over the fruit; the kiwi, drawn as a cut slice, has
    // none.
    if (avatar != FruitAvatar::kiwi)
        painter.fillPath(leaf(), leafColor);
    painter.restore();
}

namespace {
void paintAvatar(QPainter &painter, const QString &key, const QRectF &square)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    QPainterPath circle;
    circle.addEllipse(square);
    // Everything painted until restore() is cut to the circle, including the square background of
    // the drawn fruits.
    painter.setClipPath(circle);
    const auto avatar = FruitAvatars::fromRawValue(key);
    if (FruitAvatars::showsImage(key)) {
        const QUrl asset = Assets::url(QStringLiteral("profile_avatar"));
        // QSvgRenderer takes a file name and not a URL, so the resource prefix is put back: path
        // "/a.svg" becomes ":/a.svg".
        QSvgRenderer renderer(QLatin1Char(':') + asset.path());
        if (renderer.isValid()) {
            // Scaled to fit, centred.
            QSizeF fitted = renderer.defaultSize();
            // A 200 by 100 picture in a square of 50 becomes 50 by 25 and starts 12.5 below the
            // square's top.
            fitted.scale(square.size(), Qt::KeepAspectRatio);
            renderer.render(&painter, QRectF(square.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted));
        }
    } else {
        painter.fillRect(square, discColor);
        // drawFruit() draws from the origin, so the origin moves to the square's corner, after the
        // background was filled in the unmoved coordinates.
        painter.translate(square.topLeft());
        drawFruit(painter, *avatar, square.size());
    }
    painter.restore();
}
}

QImage renderAccountAvatar(const QString &key, int side)
{
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels; clearing them also leaves the corners outside the
    // circle transparent.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    paintAvatar(painter, key, QRectF(0, 0, side, side));
    return image;
}

AccountAvatar::AccountAvatar(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void AccountAvatar::setKey(const QString &key)
{
    // An unchanged key neither signals nor repaints.
    if (key == m_key)
        return;
    m_key = key;
    emit keyChanged();
    update();
}

void AccountAvatar::paint(QPainter *painter)
{
    // Centred in a square of the smaller side.
    const qreal side = std::min(width(), height());
    // An item of 120 by 80 gives side 80, so the square starts at x 20, y 0.
    paintAvatar(*painter, m_key, QRectF((width() - side) / 2, (height() - side) / 2, side, side));
}
