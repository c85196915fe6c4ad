#pragma once
#include <QObject>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

// The app's image assets by name ("tab_home_on", "profile_avatar"...), as
// compiled into the binary under :/images.
class Assets : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;

    // The asset's resource URL, or an empty URL when no such asset exists.
    Q_INVOKABLE static QUrl url(const QString &name);
    static bool exists(const QString &name) { return !url(name).isEmpty(); }
};
