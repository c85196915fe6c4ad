#pragma once
#include "AuthView.h"
#include "Platform.h"
#include "Session.h"
#include "TabRoot.h"

#include <QColor>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QWindow>
#include <QtQml/qqmlregistration.h>

#include <optional>

// The app: the one Session, the five tabs, the sign-in sheet's content and
// the link handler. The QML root only shows what this holds.
class PomelaroApp : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The program makes the one app")
    Q_PROPERTY(Session *session READ session CONSTANT)
    Q_PROPERTY(QList<QObject *> tabs READ tabObjects NOTIFY tabsChanged)
    // The sign-in sheet's content; the last one stays while the sheet is closed.
    Q_PROPERTY(AuthView *authView READ authView NOTIFY authViewChanged)
    Q_PROPERTY(QColor accent READ accent CONSTANT)
    Q_PROPERTY(QColor tabBarBackground MEMBER m_tabBarBackground CONSTANT)
    Q_PROPERTY(QColor tabTitleNormal MEMBER m_tabTitleNormal CONSTANT)
    Q_PROPERTY(QColor tabTitleSelected MEMBER m_tabTitleSelected CONSTANT)
public:
    explicit PomelaroApp(QObject *parent = nullptr);
    ~PomelaroApp() override;

    Session *session() const noexcept { return m_session; }
    const QList<TabRoot *> &tabs() const noexcept { return m_tabs; }
    TabRoot *tab(int index) const { return m_tabs.value(index); }
    QList<QObject *> tabObjects() const;
    AuthView *authView() const noexcept { return m_authView; }
    QColor accent() const;

    // Runs each time the sheet goes away (closed by the user or by a sign-in).
    void signInSheetDismissed();
    Q_INVOKABLE void handleOpenURL(const QString &url);
    Q_INVOKABLE qreal iconSide(int index, qreal width) const { return TabRoot::iconSide(index, width); }

    // Follows the window for the scene phase and the orientation lock.
    void attachWindow(QWindow *window);
    // Active while the window is shown and not minimised; focus plays no part.
    static ScenePhase::Phase scenePhaseFor(QWindow::Visibility visibility, Qt::ApplicationState state);
    // The window's size after the orientation lock changed to `mask`.
    static QSize sizeForMask(QSize size, int mask);

signals:
    void tabsChanged();
    void authViewChanged();
    // After signInSheetDismissed() has run.
    void sheetDismissed();

private:
    QList<TabRoot *> makeTabs();
    void adoptTabs(const QList<TabRoot *> &tabs);
    void rebuildTabs();
    void onSignInChanged();
    void onRegistrationCodeChanged();
    void replaceAuthView();
    void scheduleAppearance();
    void updateAppearance();

    Orientation *m_orientation;
    Session *m_session;
    QColor m_tabBarBackground;
    QColor m_tabTitleNormal;
    QColor m_tabTitleSelected;
    QList<TabRoot *> m_tabs;
    bool m_rebuildPending = false;
    bool m_appearancePending = false;
    bool m_sheetOpen = false;
    QPointer<AuthView> m_authView;
    std::optional<QString> m_authCode;
};
