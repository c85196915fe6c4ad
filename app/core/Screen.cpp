/*
 * Keeps a screen's title, bar flags and visibility, signalling only real changes. appear() and
 * disappear() guard the hooks, so onAppear and onDisappear strictly alternate.
 */
#include "Screen.h"

Screen::Screen(QString screenName, QUrl page, QObject *parent)
    : QObject(parent), m_screenName(std::move(screenName)), m_page(std::move(page))
{
}

void Screen::setTitle(const QString &title)
{
    if (title == m_title)
        return;
    m_title = title;
    emit titleChanged();
}

void Screen::setHidesTabBar(bool hides)
{
    if (hides == m_hidesTabBar)
        return;
    m_hidesTabBar = hides;
    emit hidesTabBarChanged();
}

void Screen::setHidesNavigationBar(bool hides)
{
    if (hides == m_hidesNavigationBar)
        return;
    m_hidesNavigationBar = hides;
    emit hidesNavigationBarChanged();
}

void Screen::appear()
{
    if (m_appeared)
        return;
    // Set before the signal and the hook, so a nested appear() from either returns at once.
    m_appeared = true;
    emit appearedChanged();
    onAppear();
}

void Screen::disappear()
{
    if (!m_appeared)
        return;
    m_appeared = false;
    emit appearedChanged();
    onDisappear();
}
