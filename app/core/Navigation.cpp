/*
 * Edits a tab's route stack and emits pathChanged after the change.
 */
#include "Navigation.h"

void Navigation::push(const Route &route)
{
    m_path.append(route);
    emit pathChanged();
}

void Navigation::pop()
{
    if (m_path.isEmpty())
        return;
    m_path.removeLast();
    emit pathChanged();
}

void Navigation::popTo(int depth)
{
    // With three routes, popTo(1) keeps the bottom one; popTo(3) emits nothing.
    if (depth < 0 || depth >= m_path.size())
        return;
    m_path.resize(depth);
    emit pathChanged();
}

void Navigation::setPath(const QList<Route> &path)
{
    m_path = path;
    emit pathChanged();
}
