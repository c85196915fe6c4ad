#pragma once
#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

// Named symbols ("chevron.left", "eye.slash"...) drawn with the Material
// icon font. The one table from symbol name to glyph lives in Symbols.cpp.
class Symbols : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString family READ family CONSTANT)
public:
    using QObject::QObject;

    static QString family();
    // The glyph of the symbol; "" (and a warning) for a name not in the table.
    Q_INVOKABLE static QString glyph(const QString &name);
    static bool contains(const QString &name);
    static QStringList names();

    // Makes the icon font known to the application. False when it cannot be read.
    static bool loadFont();
};
