#pragma once
#include <QColor>

// The app-wide accent, sRGB (1, 0.82, 0.19).
inline QColor appAccent()
{
    return QColor::fromRgbF(1.0f, 0.82f, 0.19f, 1.0f);
}
// The tab bar's own colours; the selected title is a different yellow on purpose.
inline QColor tabBarBackground() { return QColor::fromRgbF(0.04f, 0.04f, 0.04f, 1.0f); }
inline QColor tabTitleNormal() { return QColor::fromRgbF(0.4f, 0.4f, 0.4f, 1.0f); }
inline QColor tabTitleSelected() { return QColor::fromRgbF(1.0f, 210.0f / 255.0f, 28.0f / 255.0f, 1.0f); }
