#include "LocalStudioShelf.h"

#include "Errors.h"
#include "Navigation.h"
#include "Route.h"
#include "StudioTool.h"

#include <QLocale>

LocalStudioShelf::LocalStudioShelf(QObject *parent)
    : Screen(QStringLiteral("LocalStudioShelf"), QUrl(QStringLiteral("qrc:/Pomelaro/Studio/works/ShelfPage.qml")), parent)
{
    setTitle(QStringLiteral("本机作品"));
    setHidesTabBar(true);
}

QString LocalStudioShelf::statusLine() const
{
    if (!m_error.isEmpty())
        return m_error;
    return m_items.isEmpty() ? QStringLiteral("暂无本机作品") : QString();
}

QString LocalStudioShelf::caption(const StudioWork &work)
{
    return work.tool + QStringLiteral(" · ") + QLocale().toString(work.dateTime().toLocalTime(), QLocale::ShortFormat);
}

QVariantList LocalStudioShelf::rows() const
{
    QVariantList list;
    for (const StudioWork &work : m_items)
        list.append(QVariantMap{{QStringLiteral("id"), work.idText()},
                                {QStringLiteral("title"), work.title},
                                {QStringLiteral("caption"), caption(work)}});
    return list;
}

void LocalStudioShelf::load()
{
    try {
        m_items = StudioWork::list();
        m_error.clear();
        emit itemsChanged();
    } catch (...) {
        m_error = describeFailure(std::current_exception());
    }
    emit statusChanged();
}

void LocalStudioShelf::onAppear()
{
    load();
}

void LocalStudioShelf::openPosterEditor()
{
    if (Navigation *nav = navigation())
        nav->push(Route::job(StudioTools::rawValue(StudioTool::poster)));
}

void LocalStudioShelf::openMotionEditor()
{
    if (Navigation *nav = navigation())
        nav->push(Route::job(StudioTools::rawValue(StudioTool::motion)));
}

void LocalStudioShelf::openWork(int row)
{
    if (row < 0 || row >= m_items.size())
        return;
    if (Navigation *nav = navigation())
        nav->push(Route::work(m_items.at(row)));
}
