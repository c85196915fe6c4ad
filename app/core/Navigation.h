#pragma once
#include "Route.h"

#include <QList>
#include <QObject>
#include <QtQml/qqmlregistration.h>

// The one page that is no route: the studio's local editor for a tool (its
// raw value) with a starting story, under its own title. The novel form's
// manuscript link opens it.
struct LocalPage {
    QString editorTool;
    QString story;
    QString title;

    bool operator==(const LocalPage &) const = default;
};
Q_DECLARE_METATYPE(LocalPage)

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

    // A page that is no route: the tab builds it and shows it above the path
    // as it is now, until the back control pops it or the path changes below
    // it. The path itself stays a list of routes.
    void pushLocal(const LocalPage &page) { emit localPushed(page); }

signals:
    void pathChanged();
    void localPushed(const LocalPage &page);

private:
    QList<Route> m_path;
};
