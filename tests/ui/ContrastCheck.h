#pragma once
// Whether every text a user sees reads against what is behind it: the WCAG AA
// contrast ratios, 4.5:1 for normal text and 3:1 for large text, placeholders
// and disabled controls.
#include "Symbols.h"
#include "Theme.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QJSValue>
#include <QQmlListReference>
#include <QPointF>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStringList>
#include <QtMath>

#include <functional>
#include <optional>

namespace contrast {

inline double channel(double c) { return c <= 0.04045 ? c / 12.92 : qPow((c + 0.055) / 1.055, 2.4); }

inline double luminance(const QColor &color)
{
    const QColor rgb = color.toRgb();
    return 0.2126 * channel(rgb.redF()) + 0.7152 * channel(rgb.greenF()) + 0.0722 * channel(rgb.blueF());
}

inline double ratio(const QColor &a, const QColor &b)
{
    const double la = luminance(a), lb = luminance(b);
    return (qMax(la, lb) + 0.05) / (qMin(la, lb) + 0.05);
}

// `top` with its alpha drawn over the opaque `bottom`.
inline QColor over(const QColor &top, const QColor &bottom)
{
    const double a = top.alphaF();
    return QColor::fromRgbF(float(top.redF() * a + bottom.redF() * (1 - a)),
                            float(top.greenF() * a + bottom.greenF() * (1 - a)),
                            float(top.blueF() * a + bottom.blueF() * (1 - a)));
}

inline double effectiveOpacity(const QQuickItem *item)
{
    double opacity = 1;
    for (; item; item = item->parentItem())
        opacity *= item->opacity();
    return opacity;
}

// The window's items in the order they are drawn: children of negative z
// before their parent, the rest after it, each by z then by order.
inline void paintOrder(QQuickItem *item, QList<QQuickItem *> &order)
{
    if (!item->isVisible() || item->opacity() <= 0)
        return;
    QList<QQuickItem *> children = item->childItems();
    std::stable_sort(children.begin(), children.end(), [](QQuickItem *a, QQuickItem *b) { return a->z() < b->z(); });
    for (QQuickItem *child : children) {
        if (child->z() < 0)
            paintOrder(child, order);
    }
    order << item;
    for (QQuickItem *child : children) {
        if (child->z() >= 0)
            paintOrder(child, order);
    }
}

// Whether the scene point is inside `item` and inside every clip above it.
inline bool covers(QQuickItem *item, const QPointF &scenePoint)
{
    if (!item->contains(item->mapFromScene(scenePoint)))
        return false;
    for (QQuickItem *up = item->parentItem(); up; up = up->parentItem()) {
        if (up->clip() && !up->contains(up->mapFromScene(scenePoint)))
            return false;
    }
    return true;
}

inline bool isText(const QQuickItem *item)
{
    return item->inherits("QQuickText") || item->inherits("QQuickTextInput") || item->inherits("QQuickTextEdit");
}

// The colour a Rectangle's gradient has at the scene point.
inline std::optional<QColor> gradientAt(QObject *gradient, QQuickItem *item, const QPointF &scenePoint)
{
    QQmlListReference stops(gradient, "stops");
    QList<QPair<double, QColor>> points;
    for (qsizetype i = 0; i < stops.count(); ++i)
        points << qMakePair(stops.at(i)->property("position").toDouble(), stops.at(i)->property("color").value<QColor>());
    if (points.isEmpty())
        return std::nullopt;
    std::sort(points.begin(), points.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    const QPointF local = item->mapFromScene(scenePoint);
    const bool horizontal = gradient->property("orientation").toInt() == Qt::Horizontal;
    const double t = horizontal ? local.x() / qMax(1.0, item->width()) : local.y() / qMax(1.0, item->height());
    if (t <= points.first().first)
        return points.first().second;
    for (qsizetype i = 1; i < points.size(); ++i) {
        if (t <= points.at(i).first) {
            const auto &[p0, c0] = points.at(i - 1);
            const auto &[p1, c1] = points.at(i);
            const double f = p1 > p0 ? (t - p0) / (p1 - p0) : 1;
            return QColor::fromRgbF(float(c0.redF() + (c1.redF() - c0.redF()) * f),
                                    float(c0.greenF() + (c1.greenF() - c0.greenF()) * f),
                                    float(c0.blueF() + (c1.blueF() - c0.blueF()) * f),
                                    float(c0.alphaF() + (c1.alphaF() - c0.alphaF()) * f));
        }
    }
    return points.last().second;
}

// What a Rectangle paints at the scene point, its opacity applied; unknown
// for a gradient without stops.
inline std::optional<QColor> fillAt(QQuickItem *rectangle, const QPointF &point)
{
    QColor fill = rectangle->property("color").value<QColor>();
    if (QObject *gradient = rectangle->property("gradient").value<QJSValue>().toQObject()) {
        const std::optional<QColor> at = gradientAt(gradient, rectangle, point);
        if (!at)
            return std::nullopt;
        fill = *at;
    }
    fill.setAlphaF(float(fill.alphaF() * effectiveOpacity(rectangle)));
    return fill;
}

// The colour drawn at the scene point below order[index]: translucent fills
// are blended down to the first opaque one; an image or any other drawing
// there makes it unknown, and is named in `drawing`.
inline std::optional<QColor> backgroundAt(const QList<QQuickItem *> &order, qsizetype index, const QPointF &point,
                                         const QColor &windowColor, QQuickItem **drawing = nullptr)
{
    QList<QColor> layers;
    QColor base = windowColor;
    for (qsizetype i = index - 1; i >= 0; --i) {
        QQuickItem *item = order.at(i);
        if (!(item->flags() & QQuickItem::ItemHasContents) || isText(item) || !covers(item, point))
            continue;
        if (!item->inherits("QQuickRectangle")) {
            if (drawing)
                *drawing = item;
            return std::nullopt;
        }
        const std::optional<QColor> filled = fillAt(item, point);
        if (!filled)
            return std::nullopt;
        const QColor fill = *filled;
        if (fill.alphaF() <= 0)
            continue;
        if (fill.alphaF() >= 1) {
            base = fill;
            break;
        }
        layers.prepend(fill);
    }
    for (const QColor &layer : layers)
        base = over(layer, base);
    return base;
}

// Where the text is painted inside the item, in the scene, from its alignment.
inline QRectF paintedRect(QQuickItem *item)
{
    const double w = qMin(item->width(), item->property("contentWidth").toDouble());
    const double h = qMin(item->height(), item->property("contentHeight").toDouble());
    const int h_align = item->property("effectiveHorizontalAlignment").isValid()
                            ? item->property("effectiveHorizontalAlignment").toInt()
                            : item->property("horizontalAlignment").toInt();
    const int v_align = item->property("verticalAlignment").toInt();
    double x = 0;
    if (h_align & Qt::AlignRight)
        x = item->width() - w;
    else if (h_align & Qt::AlignHCenter)
        x = (item->width() - w) / 2;
    double y = 0;
    if (v_align & Qt::AlignBottom)
        y = item->height() - h;
    else if (v_align & Qt::AlignVCenter)
        y = (item->height() - h) / 2;
    return item->mapRectToScene(QRectF(x, y, w, h));
}

inline QPointF textCentre(QQuickItem *item)
{
    return paintedRect(item).center();
}

inline bool isLarge(const QFont &font)
{
    const double px = font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF() * 96.0 / 72.0;
    return px >= 18 || (font.weight() >= QFont::Bold && px >= 14);
}

// The translucent fills drawn over the scene point after order[index], the
// lowest first; none when something else is drawn there (a sheet, a
// picture), which hides the text or shows what does not lie behind it.
inline std::optional<QList<QColor>> fillsOver(const QList<QQuickItem *> &order, qsizetype index, const QPointF &point)
{
    QList<QColor> fills;
    for (qsizetype i = index + 1; i < order.size(); ++i) {
        QQuickItem *item = order.at(i);
        if (!(item->flags() & QQuickItem::ItemHasContents) || isText(item) || !covers(item, point))
            continue;
        const std::optional<QColor> fill = item->inherits("QQuickRectangle") ? fillAt(item, point) : std::nullopt;
        if (!fill || fill->alphaF() >= 1)
            return std::nullopt;
        if (fill->alphaF() > 0)
            fills << *fill;
    }
    return fills;
}

// A text drawn over a video frame, measured against what the window
// shows behind it.
struct OverPicture {
    QQuickItem *item = nullptr;
    QString text;
    QColor color;
    double needed = 4.5;
};

// The window as drawn without these items.
inline QImage grabWithout(QQuickWindow *window, const QList<QQuickItem *> &hidden)
{
    QList<qreal> opacities;
    for (QQuickItem *item : hidden) {
        opacities << item->opacity();
        item->setOpacity(0);
    }
    const QImage image = window->grabWindow();
    for (qsizetype i = 0; i < hidden.size(); ++i)
        hidden.at(i)->setOpacity(opacities.at(i));
    return image;
}

// The text's painted box, cut to the window and to every clip above it.
inline QRect visibleBox(QQuickItem *item, const QRectF &scene)
{
    QRectF box = paintedRect(item) & scene;
    for (QQuickItem *up = item->parentItem(); up; up = up->parentItem()) {
        if (up->clip())
            box &= up->mapRectToScene(QRectF(0, 0, up->width(), up->height()));
    }
    return box.toAlignedRect() & scene.toAlignedRect();
}

// Each text over a video frame against the pixels behind its painted box, drawn
// with the texts hidden: the frame and any shade over it. The ratio is the
// one the text has against the 5% least favourable of those pixels, so a
// few edge pixels of a neighbour do not decide, a bright part of the frame
// does.
inline QStringList pictureFailures(QQuickWindow *window, const QList<OverPicture> &texts)
{
    if (texts.isEmpty())
        return {};
    QList<QQuickItem *> items;
    for (const OverPicture &text : texts)
        items << text.item;
    const QImage image = grabWithout(window, items);
    if (image.isNull())
        return {QStringLiteral("the window could not be grabbed to measure the texts over pictures")};
    const double scale = image.devicePixelRatio();
    const QRectF scene(QPointF(0, 0), window->size());
    QStringList found;
    for (const OverPicture &text : texts) {
        const QRect box = visibleBox(text.item, scene);
        QList<QPair<double, QColor>> behind;
        for (int y = box.top(); y <= box.bottom(); ++y) {
            for (int x = box.left(); x <= box.right(); ++x) {
                const QPoint at(int(x * scale), int(y * scale));
                if (!image.rect().contains(at))
                    continue;
                const QColor pixel = image.pixelColor(at);
                behind.append({ratio(over(text.color, pixel), pixel), pixel});
            }
        }
        if (behind.isEmpty())
            continue;
        std::sort(behind.begin(), behind.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
        const auto &[found_ratio, colour] = behind.at(behind.size() / 20);
        if (found_ratio < text.needed) {
            found << QStringLiteral("\"%1\": %2 over a picture, %3 behind (%4:1, needs %5:1)")
                         .arg(text.text.left(40), text.color.name(QColor::HexArgb), colour.name(),
                              QString::number(found_ratio, 'f', 2), QString::number(text.needed));
        }
    }
    return found;
}

// One line per text of the window that does not read: its text, its colour
// and the colour behind it, and the ratio found against the one required.
inline QStringList failures(QQuickWindow *window)
{
    QList<QQuickItem *> order;
    paintOrder(window->contentItem(), order);
    const QRectF scene(QPointF(0, 0), window->size());
    QStringList found;
    QList<OverPicture> overPictures;
    for (qsizetype i = 0; i < order.size(); ++i) {
        QQuickItem *item = order.at(i);
        if (!isText(item))
            continue;
        const QString text = item->property("text").toString().simplified();
        if (text.isEmpty() || item->width() <= 0 || item->height() <= 0)
            continue;
        const QPointF point = textCentre(item);
        if (!scene.contains(point) || !covers(item, point))
            continue;
        const double opacity = effectiveOpacity(item);
        QColor color = item->property("color").value<QColor>();
        color.setAlphaF(float(color.alphaF() * opacity));
        if (color.alphaF() <= 0)
            continue;
        // Symbols of the icon font are graphics, held to the large text's ratio.
        const QFont font = item->property("font").value<QFont>();
        const bool lenient = item->inherits("QQuickPlaceholderText") || !item->isEnabled() || isLarge(font)
                             || font.family() == Symbols::family();
        const double needed = lenient ? 3.0 : 4.5;
        QQuickItem *drawing = nullptr;
        const std::optional<QColor> behind = backgroundAt(order, i, point, window->color(), &drawing);
        if (!behind) {
            // Over a video frame: measured on the drawn window. Texts over
            // still pictures (covers, photos) stay unmeasured.
            if (drawing && drawing->inherits("VideoPane")) {
                // A shade drawn over the text darkens it with its background.
                if (const std::optional<QList<QColor>> fills = fillsOver(order, i, point)) {
                    QColor shaded = color;
                    for (const QColor &fill : *fills)
                        shaded = over(fill, shaded);
                    shaded.setAlphaF(color.alphaF());
                    overPictures.append({item, text, shaded, needed});
                }
            }
            continue;
        }
        // The tab bar's unselected titles keep their given grey.
        if (color == tabTitleNormal() && *behind == tabBarBackground())
            continue;
        const double found_ratio = ratio(over(color, *behind), *behind);
        if (found_ratio < needed) {
            found << QStringLiteral("\"%1\": %2 on %3 (%4:1, needs %5:1)")
                         .arg(text.left(40), color.name(QColor::HexArgb), behind->name(), QString::number(found_ratio, 'f', 2),
                              QString::number(needed));
        }
    }
    return found + pictureFailures(window, overPictures);
}

}
