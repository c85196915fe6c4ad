/*
 * Shows one of four personal lists and swaps the list object when the picker changes. The page
 * owns exactly one current Catalog, made by makeList(), and passes its own appearing and
 * disappearing on to it.
 */
#include "PersonalContent.h"

#include "Catalog.h"
#include "Session.h"

namespace {
const QString listTitle = QStringLiteral("我的内容");
}

PersonalContent::PersonalContent(Session *session, const QString &selected, QObject *parent)
    : Screen(QStringLiteral("PersonalContent"), QUrl(QStringLiteral("qrc:/Pomelaro/Mine/PersonalContentPage.qml")), parent),
      m_session(session), m_selected(selected)
{
    setTitle(listTitle);
    setHidesTabBar(true);
    makeList();
}

PersonalContent::~PersonalContent()
{
    // The list is made without a parent argument, so the page deletes it here.
    delete m_list;
}

QVariantList PersonalContent::choices() const
{
    const auto choice = [](const QString &title, const QString &path) {
        return QVariantMap{{QStringLiteral("title"), title}, {QStringLiteral("path"), path}};
    };
    return {choice(QStringLiteral("历史"), QStringLiteral("/history")),
            choice(QStringLiteral("收藏"), QStringLiteral("/favorites")),
            choice(QStringLiteral("点赞"), QStringLiteral("/likes")),
            choice(QStringLiteral("购买"), QStringLiteral("/purchases"))};
}

void PersonalContent::makeList()
{
    m_list = new Catalog(m_session, listTitle, m_selected);
    m_list->setNavigation(navigation());
}

void PersonalContent::setSelected(const QString &path)
{
    if (path == m_selected)
        return;
    m_selected = path;
    // A new list for the new path: the old one and its pages go.
    Catalog *old = m_list;
    old->disappear();
    makeList();
    // Emitted once the new list is in place and before the old one is deleted: bindings that read
    // `list` again move to the new object while the old still exists.
    emit selectedChanged();
    old->deleteLater();
    // A hidden page leaves the start to its next onAppear().
    if (appeared())
        m_list->appear();
}

void PersonalContent::onAppear()
{
    // The shell sets the stack after construction; the list pushes onto it.
    m_list->setNavigation(navigation());
    m_list->appear();
}

void PersonalContent::onDisappear()
{
    m_list->disappear();
}
