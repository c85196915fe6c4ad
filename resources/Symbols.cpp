/*
 * Translates symbol names into characters of an icon font and registers that font with the
 * application. The name lookups share one constant hash that is built on first use, so they need
 * no set-up call. The characters come out as icons only in the family that family() names, so
 * loadFont() has to succeed before text using them is shown.
 */
#include "Symbols.h"

#include <QFontDatabase>
#include <QHash>
#include <QtDebug>

#ifndef POMELARO_ICON_FONT
// The build can define this macro to point at another font file. The value must be a quoted string
// literal, because loadFont() puts it inside QStringLiteral, which cannot take a variable.
#define POMELARO_ICON_FONT "/usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf"
#endif

namespace {
// Symbol name -> Material icon code point.
const QHash<QString, char16_t> &table()
{
    // Filled once and only read afterwards, so iterators into it stay valid. Several names may
    // share a glyph: "star" and "star.fill" both give 0xe838. A name entered twice keeps its last
    // value, so a repeated entry such as "person.crop.circle" has to carry the same code point
    // each time.
    static const QHash<QString, char16_t> value{
        // Membership benefits and the member count.
        {QStringLiteral("crown"), 0xe7af},          // workspace_premium
        {QStringLiteral("dollarsign.circle"), 0xe263}, // monetization_on
        {QStringLiteral("play.rectangle"), 0xe41b}, // slideshow
        {QStringLiteral("rectangle.stack"), 0xe53b}, // layers
        {QStringLiteral("bolt"), 0xea0b},           // bolt
        {QStringLiteral("person.crop.circle"), 0xe853}, // account_circle
        {QStringLiteral("signature"), 0xe746},      // draw
        {QStringLiteral("sparkles"), 0xe65f},       // auto_awesome
        {QStringLiteral("gift"), 0xe8f6},           // card_giftcard
        {QStringLiteral("film"), 0xe02c},           // movie
        {QStringLiteral("calendar"), 0xe935},       // calendar_today
        {QStringLiteral("star"), 0xe838},           // star
        {QStringLiteral("person.2.fill"), 0xe7ef},  // group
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
        // The Mine tab and its settings.
        {QStringLiteral("receipt"), 0xe8b0},        // receipt
        {QStringLiteral("diamond.fill"), 0xead5},   // diamond
        {QStringLiteral("info.circle"), 0xe88f},    // info_outline
        {QStringLiteral("doc.on.doc"), 0xe14d},     // content_copy
        {QStringLiteral("xmark.circle.fill"), 0xe5c9}, // cancel
        {QStringLiteral("person.crop.circle"), 0xe853}, // account_circle
        {QStringLiteral("pencil"), 0xe3c9},         // edit
        {QStringLiteral("number"), 0xe9ef},         // tag
        {QStringLiteral("text.alignleft"), 0xe236}, // format_align_left
        {QStringLiteral("iphone"), 0xe325},         // phone_iphone
        {QStringLiteral("envelope"), 0xe0e1},       // mail_outline
        {QStringLiteral("person.text.rectangle"), 0xe85e}, // assignment_ind
        {QStringLiteral("key"), 0xe0da},            // vpn_key
        {QStringLiteral("play.rectangle.on.rectangle"), 0xe04a}, // video_library
        {QStringLiteral("play.square"), 0xe41b},    // slideshow
        {QStringLiteral("trash"), 0xe872},          // delete
        {QStringLiteral("arrow.down.circle"), 0xe884}, // get_app
        {QStringLiteral("questionmark.circle"), 0xe8fd}, // help_outline
        {QStringLiteral("bubble.left.and.bubble.right"), 0xe0bf}, // forum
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
    // This has to equal the family name stored in the font file, since loadFont() searches the
    // registered families for it.
    return QStringLiteral("Material Icons");
}

QString Symbols::glyph(const QString &name)
{
    const auto it = table().constFind(name);
    if (it == table().constEnd()) {
        qWarning("Symbols: no glyph for \"%s\"", qPrintable(name));
        return QString();
    }
    // One QChar is enough because the table's code points fit in 16 bits. A larger one would need
    // a surrogate pair and a wider value type than char16_t.
    return QString(QChar(*it));
}

bool Symbols::contains(const QString &name)
{
    return table().contains(name);
}

QStringList Symbols::names()
{
    // QHash keeps no order, so the names come in no particular sequence; sort them before showing
    // or comparing them.
    return table().keys();
}

bool Symbols::loadFont()
{
    // A family that is already present, from the system or from an earlier call, is not registered
    // again.
    if (QFontDatabase::families().contains(family()))
        return true;
    // addApplicationFont returns an id from 0 upwards, or -1 when the file cannot be loaded.
    return QFontDatabase::addApplicationFont(QStringLiteral(POMELARO_ICON_FONT)) >= 0;
}
