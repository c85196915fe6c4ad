/*
 * Turns one tab's navigation path into live screen objects. Each route in the path gets a screen,
 * and local pages, which have no route, are slotted in between by the depth at which they were
 * pushed. A path change runs through syncWithPath, which keeps the screens of the unchanged
 * leading routes and replaces the rest. Local pages enter through pushLocal and leave through back
 * or together with a changed route beneath them. The visible list is rebuilt before each
 * screensChanged, and the root screen stays outside it.
 */
#include "TabRoot.h"
#include "AccountSection.h"
#include "AccountSettings.h"
#include "AccountStudioShelf.h"
#include "Catalog.h"
#include "CreativeStudioForm.h"
#include "FaceStudioForm.h"
#include "InviteRecordsView.h"
#include "InviteView.h"
#include "LocalStudioShelf.h"
#include "MediaPlayer.h"
#include "MineView.h"
#include "NovelStudioForm.h"
#include "PersonalContent.h"
#include "ProfileDestination.h"
#include "Session.h"
#include "SettingsDestination.h"
#include "StudioDetail.h"
#include "StudioEditor.h"
#include "StudioRouting.h"
#include "TechView.h"
#include "WatchView.h"

namespace {
struct TabInfo {
    const char16_t *title;
    const char *key;
};
constexpr TabInfo tabInfo[TabRoot::count] = {
    {u"首页", "home"}, {u"剧场", "theater"}, {u"片库", "library"}, {u"科技", "tech"}, {u"我的", "mine"},
};
}

QString TabRoot::titleOf(int index)
{
    // The bounds check keeps an index outside 0 to 4 from reading past the table; such an index
    // gives an empty string.
    return index >= 0 && index < count ? QString::fromUtf16(tabInfo[index].title) : QString();
}

QString TabRoot::keyOf(int index)
{
    return index >= 0 && index < count ? QString::fromLatin1(tabInfo[index].key) : QString();
}

qreal TabRoot::iconSide(int index, qreal width)
{
    // The studio tab's art fills more of its square, so it is drawn smaller.
    const qreal factor = index == 3 ? 54.0 : 64.0;
    // The width is scaled against 1080: at 390 points the studio tab's icon is 54 * 390 / 1080 =
    // 19.5 points and the others about 23.1.
    return factor * width / 1080.0;
}

QString TabRoot::iconName(int index, int selectedTab)
{
    return QStringLiteral("tab_") + keyOf(index) + (index == selectedTab ? QStringLiteral("_on") : QStringLiteral("_off"));
}

TabRoot::TabRoot(Session *session, int index, Navigation *navigation, QObject *parent)
    : QObject(parent), m_session(session), m_index(index), m_nav(navigation ? navigation : new Navigation(this))
{
    if (session)
        connect(session, &Session::tabChanged, this, &TabRoot::selectedChanged);
    connect(m_nav, &Navigation::pathChanged, this, &TabRoot::syncWithPath);
    connect(m_nav, &Navigation::localPushed, this, &TabRoot::pushLocal);
    // A navigation passed in may already hold routes whose pathChanged came before this tab was
    // connected, so the first sync is done by hand. It builds screens with m_session and m_nav, so
    // both must be set by now.
    syncWithPath();
}

bool TabRoot::selected() const
{
    return m_session && m_session->tab() == m_index;
}

QString TabRoot::iconName() const
{
    // Without a session the selected tab is -1, which equals no tab's index, so the icon is the
    // "_off" one.
    return iconName(m_index, m_session ? m_session->tab() : -1);
}

QList<QObject *> TabRoot::screenObjects() const
{
    QList<QObject *> list;
    list.reserve(m_screens.size());
    for (Screen *screen : m_screens)
        list.append(screen);
    return list;
}

Screen *TabRoot::root()
{
    if (!m_root) {
        m_root = makeRoot();
        // The root gets the same navigation as the pushed screens, so what it pushes lands on this
        // tab's stack.
        m_root->setNavigation(m_nav);
    }
    return m_root;
}

QList<Screen *> TabRoot::allScreens() const
{
    QList<Screen *> list;
    if (m_root)
        list.append(m_root);
    list += m_screens;
    return list;
}

Screen *TabRoot::makeRoot()
{
    switch (m_index) {
    case 0:
        return new WatchView(m_session, std::nullopt, 1, 0, new MediaPlayer, this);
    case 1:
        return new Catalog(m_session, QStringLiteral("剧场"), QStringLiteral("theater"), this);
    case 2:
        return new Catalog(m_session, QStringLiteral("片库"), QStringLiteral("library"), this);
    case 3:
        return new TechView(m_session, nullptr, this);
    default:
        return new MineView(m_session, this);
    }
}

// Makes a new screen on each call and does not add it to the stack; syncWithPath does that and
// later deletes it.
Screen *TabRoot::destination(const Route &route)
{
    Screen *screen = nullptr;
    switch (route.kind()) {
    case Route::Watch:
        screen = new WatchView(m_session, route.film(), route.episode(), route.position(), new MediaPlayer, this);
        break;
    case Route::Search:
        screen = new Catalog(m_session, QStringLiteral("搜索"), QStringLiteral("search"), this);
        break;
    case Route::Account:
        if (route.text() == QStringLiteral("设置"))
            screen = new AccountSettings(m_session, this);
        else
            screen = new AccountSection(m_session, route.text(), this);
        break;
    case Route::Profile:
        screen = new ProfileDestination(m_session, route.text(), this);
        break;
    case Route::Settings:
        screen = new SettingsDestination(m_session, route.settingsPage(), this);
        break;
    case Route::PersonalContent:
        screen = new PersonalContent(m_session, route.text(), this);
        break;
    case Route::LocalWorks:
        screen = new LocalStudioShelf(this);
        break;
    case Route::Job:
        screen = studioScreen(JobForm::screen(route.text()));
        screen->setTitle(JobForm::title(route.text()));
        screen->setHidesTabBar(true);
        break;
    case Route::Studio:
        screen = studioScreen(StudioDestination::screen(route.tool()));
        screen->setTitle(route.text());
        screen->setHidesTabBar(true);
        break;
    case Route::Work:
        screen = new StudioDetail(route.studioWork(), this);
        break;
    case Route::Invite:
        screen = new InviteView(m_session, route.autoCopy(), this);
        break;
    case Route::InviteRecords:
        screen = new InviteRecordsView(this);
        break;
    }
    screen->setNavigation(m_nav);
    return screen;
}

Screen *TabRoot::studioScreen(const StudioScreen &choice)
{
    switch (choice.kind) {
    case StudioScreen::creativeForm:
        return new CreativeStudioForm(m_session, choice.tool, this);
    case StudioScreen::faceForm:
        return new FaceStudioForm(m_session, this);
    case StudioScreen::novelForm:
        return new NovelStudioForm(m_session, this);
    case StudioScreen::accountShelf:
        return new AccountStudioShelf(m_session, this);
    case StudioScreen::editor:
        // Leaves the switch for the editor below, which starts with an empty story, unlike the one
        // localScreen builds.
        break;
    }
    return new StudioEditor(choice.tool, QString(), m_session, this);
}

Screen *TabRoot::localScreen(const LocalPage &page)
{
    // A raw value that matches no tool falls back to the story tool, so a page always opens.
    auto *screen = new StudioEditor(StudioTools::fromRawValue(page.editorTool).value_or(StudioTool::story), page.story,
                                    m_session, this);
    screen->setTitle(page.title);
    screen->setHidesTabBar(true);
    return screen;
}

void TabRoot::syncWithPath()
{
    const QList<Route> &path = m_nav->path();
    qsizetype keep = 0;
    // Counts the leading routes that are equal in the old and new path. From A, B, C to A, D it
    // stops at 1, so A's screen keeps its object and state while B and C go and D is built.
    while (keep < m_routes.size() && keep < path.size() && m_routes.at(keep) == path.at(keep))
        ++keep;
    if (keep == m_routes.size() && keep == path.size())
        return;

    // Copied before the resize below drops these pointers from the list, since the screens still
    // have to disappear and be deleted.
    QList<Screen *> removed = m_routeScreens.mid(keep);
    m_routeScreens.resize(keep);
    m_routes.resize(keep);
    // A private entry above a route that changed goes with it.
    for (auto it = m_locals.begin(); it != m_locals.end();) {
        // A page's depth is the number of routes beneath it. With keep at 1, a page at depth 1
        // stands right on the first route and stays; one at depth 2 stood on a route that is gone.
        if (it->depth > keep) {
            removed.append(it->screen);
            it = m_locals.erase(it);
        } else {
            ++it;
        }
    }
    for (qsizetype i = keep; i < path.size(); ++i) {
        m_routes.append(path.at(i));
        m_routeScreens.append(destination(path.at(i)));
    }
    rebuildVisible();
    // Read backwards, the list gives the local pages first, newest to oldest, then the route
    // screens from the top down.
    for (auto it = removed.crbegin(); it != removed.crend(); ++it)
        (*it)->disappear();
    // The view lets go of the removed pages first; the objects go later.
    emit screensChanged();
    for (Screen *screen : removed)
        screen->deleteLater();
}

void TabRoot::rebuildVisible()
{
    m_screens.clear();
    // Runs one step past the last route so that pages above it are included. With routes A, B and
    // a page X at depth 1, the order is A, X, B; with X at depth 2 it is A, B, X.
    for (qsizetype depth = 0; depth <= m_routeScreens.size(); ++depth) {
        for (const LocalEntry &entry : std::as_const(m_locals)) {
            if (entry.depth == depth)
                m_screens.append(entry.screen);
        }
        if (depth < m_routeScreens.size())
            m_screens.append(m_routeScreens.at(depth));
    }
}

void TabRoot::pushLocal(const LocalPage &page)
{
    Screen *screen = localScreen(page);
    screen->setNavigation(m_nav);
    // The present route count fixes the page's place: routes pushed later appear above it, and
    // pages of equal depth keep the order in which they were added.
    m_locals.append(LocalEntry{screen, m_routes.size()});
    rebuildVisible();
    emit screensChanged();
}

void TabRoot::back()
{
    if (!m_screens.isEmpty()) {
        // Held in a local variable because rebuildVisible clears the list it came from.
        Screen *topScreen = m_screens.last();
        for (qsizetype i = 0; i < m_locals.size(); ++i) {
            if (m_locals.at(i).screen != topScreen)
                continue;
            m_locals.removeAt(i);
            rebuildVisible();
            topScreen->disappear();
            emit screensChanged();
            topScreen->deleteLater();
            return;
        }
    }
    // The top is a route's screen or the root, so the path itself is shortened, and the screens
    // follow through pathChanged and syncWithPath.
    m_nav->pop();
}

void TabRoot::retire()
{
    // The home stack outlives this tab: stop following it.
    disconnect(m_nav, nullptr, this, nullptr);
    if (m_session)
        disconnect(m_session, nullptr, this, nullptr);
    // Taken from allScreens, which leaves out a root that was never built, so retiring a tab does
    // not create one. The screens disappear top first and the root last; they are not deleted here
    // but go with this object, their parent.
    const QList<Screen *> screens = allScreens();
    for (auto it = screens.crbegin(); it != screens.crend(); ++it)
        (*it)->disappear();
}
