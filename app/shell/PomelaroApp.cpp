/*
 * Ties the session's signals to what the QML root shows: the tabs, the sign-in view and which
 * screen counts as visible. Tab rebuilds and appearance updates triggered by signals are put off
 * to the event loop behind pending flags, so a burst costs one pass. Replaced tabs and views are
 * deleted only after the change signal has gone out. Window and application state feed the shared
 * scene phase, and orientation requests come back as window resizes.
 */
#include "PomelaroApp.h"
#include "Theme.h"

#include <QGuiApplication>

PomelaroApp::PomelaroApp(QObject *parent)
    : QObject(parent),
      m_orientation(&Orientation::shared()),
      m_session(new Session(this))
{
    AudioSession::configureForPlayback();
    m_tabBarBackground = tabBarBackground();
    m_tabTitleNormal = tabTitleNormal();
    m_tabTitleSelected = tabTitleSelected();

    adoptTabs(makeTabs());
    connect(m_session, &Session::signInChanged, this, &PomelaroApp::onSignInChanged);
    connect(m_session, &Session::registrationCodeChanged, this, &PomelaroApp::onRegistrationCodeChanged);
    connect(m_session, &Session::tabChanged, this, &PomelaroApp::scheduleAppearance);
    // The revision changes inside setToken, whose callers keep running
    // afterwards: the tabs are rebuilt once control is back in the event loop.
    connect(m_session, &Session::revisionChanged, this, [this] {
        m_rebuildPending = true;
        QMetaObject::invokeMethod(this, &PomelaroApp::rebuildTabs, Qt::QueuedConnection);
    });
    // The signals report only later changes, so the session's present state is taken over here.
    onSignInChanged();
    updateAppearance();
}

PomelaroApp::~PomelaroApp()
{
    for (TabRoot *tab : std::as_const(m_tabs))
        tab->retire();
}

QList<QObject *> PomelaroApp::tabObjects() const
{
    QList<QObject *> list;
    for (TabRoot *tab : m_tabs)
        list.append(tab);
    return list;
}

QColor PomelaroApp::accent() const
{
    return appAccent();
}

QList<TabRoot *> PomelaroApp::makeTabs()
{
    QList<TabRoot *> tabs;
    for (int index = 0; index < TabRoot::count; ++index)
        tabs.append(new TabRoot(m_session, index, index == 0 ? m_session->home() : nullptr, this));
    return tabs;
}

void PomelaroApp::adoptTabs(const QList<TabRoot *> &tabs)
{
    m_tabs = tabs;
    for (TabRoot *tab : tabs)
        connect(tab, &TabRoot::screensChanged, this, &PomelaroApp::scheduleAppearance);
}

// Three revisions in one turn queue three calls: the first clears the flag and builds, the others
// return.
void PomelaroApp::rebuildTabs()
{
    if (!m_rebuildPending)
        return;
    m_rebuildPending = false;
    const QList<TabRoot *> old = m_tabs;
    for (TabRoot *tab : old) {
        // Cut first, so that a retiring tab's signals no longer schedule an appearance pass.
        disconnect(tab, nullptr, this, nullptr);
        tab->retire();
    }
    adoptTabs(makeTabs());
    emit tabsChanged();
    for (TabRoot *tab : old)
        tab->deleteLater();
    updateAppearance();
}

void PomelaroApp::scheduleAppearance()
{
    if (m_appearancePending)
        return;
    m_appearancePending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before the update, so a change that appear() or disappear() causes can queue
            // another pass.
            m_appearancePending = false;
            // A pending rebuild settles appearance itself, for the new tabs.
            if (!m_rebuildPending)
                updateAppearance();
        },
        Qt::QueuedConnection);
}

// Hidden screens of all tabs are told to disappear before the visible one appears. Each pass
// repeats the calls, so Screen has to accept them more than once in a row. An index outside the
// tabs selects none, and then all screens disappear.
void PomelaroApp::updateAppearance()
{
    TabRoot *selected = tab(m_session->tab());
    Screen *visible = selected ? selected->top() : nullptr;
    for (TabRoot *tab : std::as_const(m_tabs)) {
        for (Screen *screen : tab->allScreens()) {
            if (screen != visible)
                screen->disappear();
        }
    }
    if (visible)
        visible->appear();
}

void PomelaroApp::onSignInChanged()
{
    const bool open = m_session->signIn();
    // m_sheetOpen holds the last state acted on, so a repeated signal does nothing.
    if (open == m_sheetOpen)
        return;
    m_sheetOpen = open;
    if (open)
        replaceAuthView();
    else
        signInSheetDismissed();
}

void PomelaroApp::onRegistrationCodeChanged()
{
    // A new code while the sheet is up gives it fresh content; none and ""
    // are different codes.
    if (m_sheetOpen && m_session->registrationCode() != m_authCode)
        replaceAuthView();
}

void PomelaroApp::replaceAuthView()
{
    AuthView *old = m_authView;
    m_authCode = m_session->registrationCode();
    m_authView = new AuthView(m_session, m_authCode, this);
    emit authViewChanged();
    if (old)
        old->deleteLater();
}

// Drops what belonged to this sign-in attempt, so the next one starts without it. When
// onSignInChanged() calls this, m_sheetOpen is already false, so clearing the code builds no new
// view.
void PomelaroApp::signInSheetDismissed()
{
    m_session->setRegistrationCode(std::nullopt);
    m_session->authenticatingForInvite = false;
    m_session->afterMenuLogin.reset();
    emit sheetDismissed();
}

void PomelaroApp::handleOpenURL(const QString &url)
{
    m_session->handleDeepLink(url);
}

ScenePhase::Phase PomelaroApp::scenePhaseFor(QWindow::Visibility visibility, Qt::ApplicationState state)
{
    if (visibility == QWindow::Hidden || visibility == QWindow::Minimized)
        return ScenePhase::Background;
    if (state == Qt::ApplicationSuspended || state == Qt::ApplicationHidden)
        return ScenePhase::Background;
    // Qt::ApplicationInactive only means another window has the focus.
    return ScenePhase::Active;
}

// Masks other than landscapeBoth ask for upright: 400x800 becomes 800x400 under landscapeBoth, and
// 800x400 becomes 400x800 under the others. A square keeps its size.
QSize PomelaroApp::sizeForMask(QSize size, int mask)
{
    const bool wide = size.width() > size.height();
    const bool wantWide = mask == Orientation::landscapeBoth;
    return wide == wantWide ? size : size.transposed();
}

void PomelaroApp::attachWindow(QWindow *window)
{
    if (!window)
        return;
    // The application state connection can outlive the window; the guarded pointer is null by
    // then.
    QPointer<QWindow> target(window);
    const auto update = [target] {
        if (target)
            ScenePhase::shared().setPhase(scenePhaseFor(target->visibility(), QGuiApplication::applicationState()));
    };
    connect(window, &QWindow::visibilityChanged, this, update);
    connect(window, &QWindow::activeChanged, this, [target] {
        if (target)
            ScenePhase::shared().setFocused(target->isActive());
    });
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, update);
    connect(m_orientation, &Orientation::geometryUpdateRequested, window, [target](int mask) {
        if (target)
            target->resize(sizeForMask(target->size(), mask));
    });
    update();
}
