#pragma once
#include "Route.h"

#include <QList>
#include <QObject>
#include <QtQml/qqmlregistration.h>

// One tab's stack of pushed routes, bottom first. The visible stack mirrors it.
class Navigation : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by its tab")
    Q_PROPERTY(int depth READ depth NOTIFY pathChanged)
public:
    explicit Navigation(QObject *parent = nullptr) : QObject(parent) {}

    const QList<Route> &path() const noexcept { return m_path; }
    int depth() const noexcept { return int(m_path.size()); }

    void push(const Route &route);
    // Removes the last element; nothing when empty.
    Q_INVOKABLE void pop();
    // Removes everything above depth.
    Q_INVOKABLE void popTo(int depth);
    void setPath(const QList<Route> &path);

signals:
    void pathChanged();

private:
    QList<Route> m_path;
};
