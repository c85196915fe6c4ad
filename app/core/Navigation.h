#pragma once
#include "Route.h"

#include <QList>
#include <QObject>
#include <QtQml/qqmlregistration.h>

class Screen;
Q_MOC_INCLUDE("Screen.h")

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

    // A page that is no route (the novel form's local editor): the tab shows
    // it above the path as it is now, until the back control pops it or the
    // path changes below it. The path itself stays a list of routes. The
    // navigation owns the page until a tab takes it.
    void pushLocal(Screen *screen);

signals:
    void pathChanged();
    void localPushed(Screen *screen);

private:
    QList<Route> m_path;
};
