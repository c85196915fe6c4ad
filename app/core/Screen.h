#pragma once
#include <QObject>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

class Navigation;
class Session;

// Base of every screen object: the shell creates one per stack entry (or tab
// root), tells it when it appears and disappears, and deletes it later.
// The QML page named by `page` lays it out.
class Screen : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Screens are made by the shell")
    Q_PROPERTY(QString title READ title WRITE setTitle NOTIFY titleChanged)
    Q_PROPERTY(bool hidesTabBar READ hidesTabBar WRITE setHidesTabBar NOTIFY hidesTabBarChanged)
    Q_PROPERTY(bool hidesNavigationBar READ hidesNavigationBar WRITE setHidesNavigationBar NOTIFY hidesNavigationBarChanged)
    Q_PROPERTY(QUrl page READ page CONSTANT)
    Q_PROPERTY(bool appeared READ appeared NOTIFY appearedChanged)
    Q_PROPERTY(QString screenName READ screenName CONSTANT)
public:
    Screen(QString screenName, QUrl page, QObject *parent = nullptr);

    QString title() const { return m_title; }
    void setTitle(const QString &title);
    bool hidesTabBar() const noexcept { return m_hidesTabBar; }
    void setHidesTabBar(bool hides);
    // Screens that draw their own back control hide the shell's bar.
    bool hidesNavigationBar() const noexcept { return m_hidesNavigationBar; }
    void setHidesNavigationBar(bool hides);
    QUrl page() const { return m_page; }
    bool appeared() const noexcept { return m_appeared; }
    // The type name of the screen ("WatchView", "Catalog"...).
    QString screenName() const { return m_screenName; }

    // The tab's stack this screen lives on; null for screens outside a tab.
    Navigation *navigation() const noexcept { return m_navigation; }
    void setNavigation(Navigation *navigation) { m_navigation = navigation; }

    // Idempotent: a second appear() without a disappear() in between does nothing.
    void appear();
    void disappear();

signals:
    void titleChanged();
    void hidesTabBarChanged();
    void hidesNavigationBarChanged();
    void appearedChanged();

protected:
    virtual void onAppear() {}
    virtual void onDisappear() {}

private:
    QString m_screenName;
    QUrl m_page;
    QString m_title;
    bool m_hidesTabBar = false;
    bool m_hidesNavigationBar = false;
    bool m_appeared = false;
    Navigation *m_navigation = nullptr;
};
