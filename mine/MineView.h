/*
 * Declares the profile tab's page object: properties for QML to bind to, invokables for its taps,
 * and the state behind both. Most properties are computed on read from m_links, m_user or the
 * session, and four change signals group them by source. Work on the network runs in load(),
 * driven by the page's appearing and disappearing, and in openLinkTask(). All state is private and
 * changes through setters or close calls that emit the matching signal.
 */
#pragma once
#include "ProfileCampaign.h"
#include "Screen.h"
#include "Tasks.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

class Session;

// The root of the "我的" tab: the account header, the benefit cards, the
// campaign banner and badge, the quick links, the official links and the
// menu. It reads "/profile/links", "/auth/me" and the session's profile.
class MineView : public Screen {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Screens are made by the shell")
    Q_PROPERTY(QString notice READ notice NOTIFY noticeChanged)
    Q_PROPERTY(QString headerTitle READ headerTitle NOTIFY headerChanged)
    Q_PROPERTY(bool showsIDLine READ showsIDLine NOTIFY headerChanged)
    Q_PROPERTY(QString idLine READ idLine NOTIFY headerChanged)
    Q_PROPERTY(QString tagline READ tagline CONSTANT)
    Q_PROPERTY(QString bio READ bio NOTIFY headerChanged)
    Q_PROPERTY(QString avatarKey READ avatarKey NOTIFY headerChanged)
    Q_PROPERTY(QVariantList benefitCards READ benefitCards NOTIFY userChanged)
    Q_PROPERTY(bool showsBanner READ showsBanner NOTIFY campaignChanged)
    Q_PROPERTY(bool showsBadge READ showsBadge NOTIFY campaignChanged)
    Q_PROPERTY(QString campaignTitle READ campaignTitle NOTIFY campaignChanged)
    Q_PROPERTY(QString campaignSubtitle READ campaignSubtitle NOTIFY campaignChanged)
    Q_PROPERTY(QVariantList quickLinks READ quickLinks CONSTANT)
    Q_PROPERTY(QVariantList officialLinks READ officialLinks CONSTANT)
    Q_PROPERTY(QVariantList menu READ menu CONSTANT)
public:
    // Shown in the tagline; not used to build any request or link here.
    static inline const QString siteDomain = QStringLiteral("pomelaro.app");

    explicit MineView(Session *session, QObject *parent = nullptr);
    ~MineView() override;

    // References to the live members: their contents change with the next reply, so copy what has
    // to outlast it.
    const QJsonObject &user() const noexcept { return m_user; }
    const QJsonObject &links() const noexcept { return m_links; }
    QString notice() const { return m_notice; }
    // These two tell only whether the user has closed the element; showsBanner() and showsBadge()
    // add the campaign's own conditions.
    bool banner() const noexcept { return m_banner; }
    bool badge() const noexcept { return m_badge; }

    // Derived from `links` at every use.
    ProfileCampaign campaign() const;

    QString headerTitle() const;
    bool showsIDLine() const;
    QString idLine() const;
    QString tagline() const;
    QString bio() const;
    QString avatarKey() const;
    QVariantList benefitCards() const;
    bool showsBanner() const;
    bool showsBadge() const;
    // Each call builds a whole ProfileCampaign from the links, which is why these share
    // campaignChanged with the banner and the badge.
    QString campaignTitle() const { return campaign().title; }
    QString campaignSubtitle() const { return campaign().subtitle; }
    QVariantList quickLinks() const;
    QVariantList officialLinks() const;
    QVariantList menu() const;

    // The loader's identity: token, selected tab and scene phase.
    QString loadKey() const;
    QCoro::Task<void> load(CancelToken cancel = {});

    // Free-standing; the returned task is only for tests to wait on.
    QCoro::Task<void> openLinkTask(QString key, QString title);
    // `key` is a field of the links reply; `title` serves only for the notice about a missing
    // address.
    Q_INVOKABLE void openLink(const QString &key, const QString &title);
    Q_INVOKABLE void menuAction(const QString &title);
    Q_INVOKABLE void copyPublicID();
    Q_INVOKABLE void openCampaign();
    Q_INVOKABLE void openCard(const QString &key);
    Q_INVOKABLE void openQuickLink(const QString &path);
    Q_INVOKABLE void openMessages();
    Q_INVOKABLE void openSettings();
    // The avatar and the title: the settings list, behind the sign-in gate.
    Q_INVOKABLE void openAccount();
    Q_INVOKABLE void closeBanner();
    Q_INVOKABLE void closeBadge();
    // An empty text means no notice, and clearing it lets the same message be signalled again.
    Q_INVOKABLE void dismissNotice() { setNotice(QString()); }

signals:
    void noticeChanged();
    void headerChanged();
    void userChanged();
    // Emitted after each stored links reply, even an unchanged one, and when the banner or badge
    // is closed.
    void campaignChanged();

protected:
    void onAppear() override;
    void onDisappear() override;

private:
    void setNotice(const QString &notice);
    void setUser(const QJsonObject &user);
    void setLinks(const QJsonObject &links);
    void push(const Route &route);
    void restartIfShown();

    // Not owned. It turns null when the session is destroyed, so each use tests it first.
    QPointer<Session> m_session;
    // The "user" object of the account reply, not the whole reply; empty while signed out.
    QJsonObject m_user;
    // The whole links reply: addresses by key, with the campaign nested inside.
    QJsonObject m_links;
    QString m_notice;
    bool m_banner = true;
    bool m_badge = true;
    // Declared last and so destroyed first, while the members its run uses still exist.
    KeyedTask m_loader;
};
