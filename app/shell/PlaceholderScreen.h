#pragma once
#include "Screen.h"

#include <QtQml/qqmlregistration.h>

// Stands in for a screen whose subsystem has not landed yet: it shows only
// the screen's name and what it was opened with.
class PlaceholderScreen : public Screen {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the shell")
    Q_PROPERTY(QString summary READ summary CONSTANT)
public:
    PlaceholderScreen(const QString &screenName, QString summary, QObject *parent = nullptr);

    QString summary() const { return m_summary; }

private:
    QString m_summary;
};
