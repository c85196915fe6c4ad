#include "Symbols.h"

#include <QFontDatabase>
#include <QHash>
#include <QtDebug>

#ifndef POMELARO_ICON_FONT
#define POMELARO_ICON_FONT "/usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf"
#endif

namespace {
// Symbol name -> Material icon code point.
const QHash<QString, char16_t> &table()
{
    static const QHash<QString, char16_t> value{
        {QStringLiteral("chevron.left"), 0xe5cb},   // chevron_left
        {QStringLiteral("person.crop.rectangle"), 0xea67}, // badge
        {QStringLiteral("lock"), 0xe897},           // lock
        {QStringLiteral("person.2"), 0xe7ef},       // group
        {QStringLiteral("eye"), 0xe8f4},            // visibility
        {QStringLiteral("eye.slash"), 0xe8f5},      // visibility_off
    };
    return value;
}
}

QString Symbols::family()
{
    return QStringLiteral("Material Icons");
}

QString Symbols::glyph(const QString &name)
{
    const auto it = table().constFind(name);
    if (it == table().constEnd()) {
        qWarning("Symbols: no glyph for \"%s\"", qPrintable(name));
        return QString();
    }
    return QString(QChar(*it));
}

bool Symbols::contains(const QString &name)
{
    return table().contains(name);
}

QStringList Symbols::names()
{
    return table().keys();
}

bool Symbols::loadFont()
{
    if (QFontDatabase::families().contains(family()))
        return true;
    return QFontDatabase::addApplicationFont(QStringLiteral(POMELARO_ICON_FONT)) >= 0;
}
