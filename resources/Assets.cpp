/*
 * Finds the resource URL for an image name by trying .svg, .png and .jpg in turn, so the first
 * format present wins.
 */
#include "Assets.h"

#include <QFile>

QUrl Assets::url(const QString &name)
{
    if (name.isEmpty() || name.contains(QLatin1Char('/')))
        return QUrl();
    static const char *const suffixes[] = {".svg", ".png", ".jpg"};
    for (const char *suffix : suffixes) {
        const QString path = QStringLiteral(":/images/") + name + QLatin1String(suffix);
        if (QFile::exists(path))
            return QUrl(QStringLiteral("qrc") + path);
    }
    return QUrl();
}
