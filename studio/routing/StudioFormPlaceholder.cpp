/*
 * Supplies a placeholder page with a summary and pushes the route behind its toolbar button, or
 * does nothing without a Navigation.
 */
#include "StudioFormPlaceholder.h"

#include "Navigation.h"
#include "Route.h"

StudioFormPlaceholder::StudioFormPlaceholder(const QString &screenName, QString summary, Toolbar toolbar,
                                             QObject *parent)
    : Screen(screenName, QUrl(QStringLiteral("qrc:/Pomelaro/Studio/routing/FormPlaceholderPage.qml")), parent),
      m_summary(std::move(summary)), m_toolbar(toolbar)
{
}

void StudioFormPlaceholder::openJobs()
{
    // Empty text names no tool, so this route leads to the account's job list.
    if (Navigation *nav = navigation())
        nav->push(Route::job(QString()));
}

void StudioFormPlaceholder::openLocalWorks()
{
    if (Navigation *nav = navigation())
        nav->push(Route::localWorks());
}
