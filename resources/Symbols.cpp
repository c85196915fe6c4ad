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
        {QStringLiteral("heart.fill"), 0xe87d},     // favorite
        {QStringLiteral("star.fill"), 0xe838},      // star
        {QStringLiteral("message.fill"), 0xe0ca},   // chat_bubble
        {QStringLiteral("arrowshape.turn.up.right.fill"), 0xe154}, // forward
        {QStringLiteral("magnifyingglass"), 0xe8b6}, // search
        {QStringLiteral("chevron.right"), 0xe5cc},  // chevron_right
        {QStringLiteral("arrow.counterclockwise"), 0xe042}, // replay
        {QStringLiteral("play.fill"), 0xe037},      // play_arrow
        {QStringLiteral("pause.fill"), 0xe034},     // pause
        {QStringLiteral("speaker.slash.fill"), 0xe04f}, // volume_off
        {QStringLiteral("speaker.wave.2.fill"), 0xe050}, // volume_up
        {QStringLiteral("checkmark"), 0xe5ca},      // check
        {QStringLiteral("viewfinder"), 0xe3c2},     // crop_free
        {QStringLiteral("xmark.circle.fill"), 0xe5c9}, // cancel
        {QStringLiteral("photo.on.rectangle"), 0xe413}, // photo_library
        {QStringLiteral("square.and.arrow.up"), 0xe2c6}, // file_upload
        {QStringLiteral("plus"), 0xe145},           // add
        {QStringLiteral("xmark"), 0xe5cd},          // close
        {QStringLiteral("photo"), 0xe410},          // photo
        {QStringLiteral("exclamationmark.circle"), 0xe001}, // error_outline
        {QStringLiteral("chevron.up"), 0xe5ce},     // expand_less
        {QStringLiteral("chevron.down"), 0xe5cf},   // expand_more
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
