#pragma once
#include "Navigation.h"
#include "Route.h"
#include "Screen.h"
#include "StudioRouting.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

class Session;

// One tab: its navigation stack, the screen at the bottom, and one screen
// object per entry of nav.path, kept in step with the path.
class TabRoot : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the app")
    Q_PROPERTY(int index READ index CONSTANT)
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString key READ key CONSTANT)
    Q_PROPERTY(bool selected READ selected NOTIFY selectedChanged)
    Q_PROPERTY(QString iconName READ iconName NOTIFY selectedChanged)
    Q_PROPERTY(Navigation *nav READ nav CONSTANT)
    // Built on first read: a tab's screens cost nothing until it is shown.
    Q_PROPERTY(Screen *root READ root CONSTANT)
    // The pushed screens, bottom first (the root is not among them).
    Q_PROPERTY(QList<QObject *> screens READ screenObjects NOTIFY screensChanged)
    Q_PROPERTY(Screen *top READ top NOTIFY screensChanged)
public:
    static constexpr int count = 5;
    static QString titleOf(int index);
    static QString keyOf(int index);
    // The tab icon's side in points for a screen `width` points wide.
    static qreal iconSide(int index, qreal width);
    static QString iconName(int index, int selectedTab);

    // Uses `navigation` when given (the home tab passes Session.home), else
    // makes and owns a new, empty one.
    TabRoot(Session *session, int index, Navigation *navigation = nullptr, QObject *parent = nullptr);

    int index() const noexcept { return m_index; }
    QString title() const { return titleOf(m_index); }
    QString key() const { return keyOf(m_index); }
    bool selected() const;
    QString iconName() const;
    Navigation *nav() const noexcept { return m_nav; }
    // Builds the root screen on first use.
    Screen *root();
    bool rootBuilt() const noexcept { return m_root != nullptr; }
    const QList<Screen *> &screens() const noexcept { return m_screens; }
    QList<QObject *> screenObjects() const;
    Screen *top() { return m_screens.isEmpty() ? root() : m_screens.last(); }
    // Root first (when built), then the pushed screens.
    QList<Screen *> allScreens() const;

    // The screen for one stack entry: the one mapping from routes to screens.
    Screen *destination(const Route &route);

    // Every screen of this tab disappears; called before the tab is dropped.
    void retire();

    // The back control: pops a private entry on top, else the path.
    Q_INVOKABLE void back();

signals:
    void selectedChanged();
    void screensChanged();

private:
    Screen *makeRoot();
    void syncWithPath();
    void pushLocal(const LocalPage &page);
    // The studio's routers decide, these build.
    Screen *studioScreen(const StudioScreen &choice);
    Screen *localScreen(const LocalPage &page);
    // The visible stack: the routes' screens with the private entries between them.
    void rebuildVisible();

    QPointer<Session> m_session;
    int m_index;
    Navigation *m_nav;
    Screen *m_root = nullptr;
    QList<Route> m_routes;
    QList<Screen *> m_routeScreens;
    // Private entries, each shown above the first `depth` routes' screens.
    struct LocalEntry {
        Screen *screen;
        qsizetype depth;
    };
    QList<LocalEntry> m_locals;
    QList<Screen *> m_screens;
};
