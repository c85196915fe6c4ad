#pragma once
#include "Route.h"
#include "Screen.h"
#include "Tasks.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

class Session;

// "设置": the profile fields, the phone and e-mail binding summaries, the two
// playback switches (stored at once), the way to the settings pages and the
// named profile pages, and signing out.
class AccountSettings : public Screen {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Screens are made by the shell")
    Q_PROPERTY(bool autoplay READ autoplay WRITE setAutoplay NOTIFY autoplayChanged)
    Q_PROPERTY(bool feedAutoplay READ feedAutoplay WRITE setFeedAutoplay NOTIFY feedAutoplayChanged)
    Q_PROPERTY(QString notice READ notice NOTIFY noticeChanged)
    Q_PROPERTY(bool signingOut READ signingOut NOTIFY signingOutChanged)
    Q_PROPERTY(bool confirmingExit READ confirmingExit WRITE setConfirmingExit NOTIFY confirmingExitChanged)
    Q_PROPERTY(QString phoneSummary READ phoneSummary NOTIFY summariesChanged)
    Q_PROPERTY(QString emailSummary READ emailSummary NOTIFY summariesChanged)
    Q_PROPERTY(bool signedIn READ signedIn NOTIFY accountChanged)
    Q_PROPERTY(QString avatarKey READ avatarKey NOTIFY accountChanged)
    Q_PROPERTY(QString nickname READ nickname NOTIFY accountChanged)
    Q_PROPERTY(QString bio READ bio NOTIFY accountChanged)
    Q_PROPERTY(QString userIDValue READ userIDValue NOTIFY accountChanged)
    Q_PROPERTY(QString phoneValue READ phoneValue NOTIFY summariesChanged)
    Q_PROPERTY(QString emailValue READ emailValue NOTIFY summariesChanged)
    Q_PROPERTY(QString versionText READ versionText CONSTANT)
public:
    explicit AccountSettings(Session *session, QObject *parent = nullptr);
    ~AccountSettings() override;

    bool autoplay() const;
    void setAutoplay(bool on);
    bool feedAutoplay() const;
    void setFeedAutoplay(bool on);
    QString notice() const { return m_notice; }
    bool signingOut() const noexcept { return m_signingOut; }
    bool confirmingExit() const noexcept { return m_confirmingExit; }
    void setConfirmingExit(bool confirming);
    QString phoneSummary() const { return m_phoneSummary; }
    QString emailSummary() const { return m_emailSummary; }

    bool signedIn() const;
    QString avatarKey() const;
    QString nickname() const;
    QString bio() const;
    QString userIDValue() const;
    QString phoneValue() const;
    QString emailValue() const;
    QString versionText() const;

    QCoro::Task<void> load(CancelToken cancel = {});
    // Never fails: the row's text for the binding kind ("phone", "email").
    static QCoro::Task<QString> bindingSummary(QString kind, CancelToken cancel = {});

    // The row's tap, by its title.
    Q_INVOKABLE void activate(const QString &title);
    Q_INVOKABLE void copyUserID();
    // The confirmation's action; the returned task is only for tests to wait on.
    QCoro::Task<void> logoutTask();
    Q_INVOKABLE void logout();
    // The last row: "退出登录" asks first, "登录 / 注册" raises the sheet.
    Q_INVOKABLE void accountButton();
    Q_INVOKABLE void dismissNotice() { setNotice(QString()); }

signals:
    void autoplayChanged();
    void feedAutoplayChanged();
    void noticeChanged();
    void signingOutChanged();
    void confirmingExitChanged();
    void summariesChanged();
    void accountChanged();

protected:
    void onAppear() override;
    void onDisappear() override;

private:
    void setNotice(const QString &notice);
    void setSigningOut(bool signingOut);
    void setSummaries(const QString &phone, const QString &email);
    void push(const Route &route);
    void open(const Route &route);

    QPointer<Session> m_session;
    QString m_notice;
    bool m_signingOut = false;
    bool m_confirmingExit = false;
    QString m_phoneSummary;
    QString m_emailSummary;
    KeyedTask m_loader;
};
