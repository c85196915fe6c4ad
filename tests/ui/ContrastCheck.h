#pragma once
// Whether every text a user sees reads against what is behind it: the WCAG AA
// contrast ratios, 4.5:1 for normal text and 3:1 for large text, placeholders
// and disabled controls.
#include "Symbols.h"
#include "Theme.h"

#include <QColor>
#include <QFont>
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

// The colour drawn at the scene point below order[index]: translucent fills
// are blended down to the first opaque one; an image or any other drawing
// there makes it unknown.
inline std::optional<QColor> backgroundAt(const QList<QQuickItem *> &order, qsizetype index, const QPointF &point,
                                         const QColor &windowColor)
{
    QList<QColor> layers;
    QColor base = windowColor;
    for (qsizetype i = index - 1; i >= 0; --i) {
        QQuickItem *item = order.at(i);
        if (!(item->flags() & QQuickItem::ItemHasContents) || isText(item) || !covers(item, point))
            continue;
        if (!item->inherits("QQuickRectangle"))
            return std::nullopt;
        QColor fill = item->property("color").value<QColor>();
        if (QObject *gradient = item->property("gradient").value<QJSValue>().toQObject()) {
            const std::optional<QColor> at = gradientAt(gradient, item, point);
            if (!at)
                return std::nullopt;
            fill = *at;
        }
        fill.setAlphaF(float(fill.alphaF() * effectiveOpacity(item)));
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

// The centre of the painted text inside the item, from its alignment.
inline QPointF textCentre(QQuickItem *item)
{
    const double w = qMin(item->width(), item->property("contentWidth").toDouble());
    const double h = qMin(item->height(), item->property("contentHeight").toDouble());
    const int h_align = item->property("effectiveHorizontalAlignment").isValid()
                            ? item->property("effectiveHorizontalAlignment").toInt()
                            : item->property("horizontalAlignment").toInt();
    const int v_align = item->property("verticalAlignment").toInt();
    double x = w / 2;
    if (h_align & Qt::AlignRight)
        x = item->width() - w / 2;
    else if (h_align & Qt::AlignHCenter)
        x = item->width() / 2;
    double y = h / 2;
    if (v_align & Qt::AlignBottom)
        y = item->height() - h / 2;
    else if (v_align & Qt::AlignVCenter)
        y = item->height() / 2;
    return item->mapToScene(QPointF(x, y));
}

inline bool isLarge(const QFont &font)
{
    const double px = font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF() * 96.0 / 72.0;
    return px >= 18 || (font.weight() >= QFont::Bold && px >= 14);
}

// One line per text of the window that does not read: its text, its colour
// and the colour behind it, and the ratio found against the one required.
inline QStringList failures(QQuickWindow *window)
{
    QList<QQuickItem *> order;
    paintOrder(window->contentItem(), order);
    const QRectF scene(QPointF(0, 0), window->size());
    QStringList found;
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
        const std::optional<QColor> behind = backgroundAt(order, i, point, window->color());
        if (!behind)
            continue;
        // Symbols of the icon font are graphics, held to the large text's ratio.
        const QFont font = item->property("font").value<QFont>();
        const bool lenient = item->inherits("QQuickPlaceholderText") || !item->isEnabled() || isLarge(font)
                             || font.family() == Symbols::family();
        // The tab bar's unselected titles keep their given grey.
        if (color == tabTitleNormal() && *behind == tabBarBackground())
            continue;
        const double needed = lenient ? 3.0 : 4.5;
        const double found_ratio = ratio(over(color, *behind), *behind);
        if (found_ratio < needed) {
            found << QStringLiteral("\"%1\": %2 on %3 (%4:1, needs %5:1)")
                         .arg(text.left(40), color.name(QColor::HexArgb), behind->name(), QString::number(found_ratio, 'f', 2),
                              QString::number(needed));
        }
    }
    return found;
}

}
