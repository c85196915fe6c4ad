#include "AppPalette.h"
#include "Theme.h"

#include <QMetaEnum>

QPalette AppPalette::palette()
{
    // The app is always dark; every control is tinted with the accent.
    QPalette palette;
    const QColor text(0xf2, 0xf2, 0xf2);
    const QColor dimmed(0x6e, 0x6e, 0x73);
    palette.setColor(QPalette::Window, Qt::black);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Base, QColor(0x1f, 0x1f, 0x1f));
    palette.setColor(QPalette::AlternateBase, QColor(0x14, 0x14, 0x14));
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::PlaceholderText, QColor(0x8a, 0x8a, 0x8e));
    palette.setColor(QPalette::Button, QColor(0x2c, 0x2c, 0x2e));
    palette.setColor(QPalette::ButtonText, text);
    // The Basic style writes this on highlighted and checked controls, whose
    // fill is the accent: it has to read on yellow.
    palette.setColor(QPalette::BrightText, Qt::black);
    palette.setColor(QPalette::Highlight, appAccent());
    palette.setColor(QPalette::HighlightedText, Qt::black);
    palette.setColor(QPalette::Link, appAccent());
    palette.setColor(QPalette::LinkVisited, appAccent());
    palette.setColor(QPalette::ToolTipBase, QColor(0x2c, 0x2c, 0x2e));
    palette.setColor(QPalette::ToolTipText, text);
    palette.setColor(QPalette::Light, QColor(0x48, 0x48, 0x4a));
    palette.setColor(QPalette::Midlight, QColor(0x3a, 0x3a, 0x3c));
    palette.setColor(QPalette::Mid, QColor(0x3a, 0x3a, 0x3c));
    palette.setColor(QPalette::Dark, QColor(0x1c, 0x1c, 0x1e));
    palette.setColor(QPalette::Shadow, Qt::black);
    for (QPalette::ColorRole role : {QPalette::Text, QPalette::ButtonText, QPalette::WindowText, QPalette::PlaceholderText,
                                     QPalette::HighlightedText, QPalette::BrightText})
        palette.setColor(QPalette::Disabled, role, dimmed);
    palette.setColor(QPalette::Disabled, QPalette::Base, QColor(0x14, 0x14, 0x14));
    palette.setColor(QPalette::Disabled, QPalette::Button, QColor(0x1c, 0x1c, 0x1e));
    palette.setColor(QPalette::Disabled, QPalette::Highlight, QColor(0x5a, 0x4d, 0x1c));
    return palette;
}

// The controls' style keeps a palette of its own and ignores the
// application's; a palette set on the window reaches every control and popup
// in it. QML's palette type is reached through its properties: one object per
// group, one property per role (the role's name with a small first letter).
void AppPalette::apply(QObject *holder, const QPalette &palette)
{
    auto *target = holder->property("palette").value<QObject *>();
    if (!target)
        return;
    const QMetaEnum roles = QMetaEnum::fromType<QPalette::ColorRole>();
    const std::pair<const char *, QPalette::ColorGroup> groups[] = {
        {"active", QPalette::Active}, {"inactive", QPalette::Inactive}, {"disabled", QPalette::Disabled}};
    for (const auto &[groupName, group] : groups) {
        auto *colours = target->property(groupName).value<QObject *>();
        if (!colours)
            continue;
        for (int i = 0; i < roles.keyCount(); ++i) {
            const auto role = QPalette::ColorRole(roles.value(i));
            if (role == QPalette::NoRole || role >= QPalette::NColorRoles)
                continue;
            QByteArray name(roles.key(i));
            name[0] = char(QChar::toLower(uint(name[0])));
            const int index = colours->metaObject()->indexOfProperty(name.constData());
            if (index >= 0)
                colours->metaObject()->property(index).write(colours, palette.color(group, role));
        }
    }
}
