#pragma once
#include <QPalette>

class QObject;

namespace AppPalette {
// The app's one palette: dark, with the accent as highlight.
QPalette palette();
// Sets `palette` on the QML palette of `holder` (a window or a popup).
void apply(QObject *holder, const QPalette &palette);
}
