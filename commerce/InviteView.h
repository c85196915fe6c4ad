/*
 * Declares a screen whose QML properties all share one change signal, so a method that alters any
 * field behind them has to emit stateChanged. The invitation and the poster are kept side by side:
 * load() replaces both together, and a poster can exist without an invitation, as a placeholder.
 * m_loader ties the automatic loads to the time the screen is shown.
 */
#pragma once
#include "InviteArtwork.h"
#include "Screen.h"
#include "Tasks.h"

#include <QCoro/QCoroTask>
#include <QImage>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <optional>

class Session;

// The invite screen: loads the user's invitation, shows the poster drawn from
// it, copies the link and saves the poster. Signed out it shows a placeholder
// poster and its buttons lead to sign-in, after which the user stays here.
class InviteView : public Screen {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Screens are made by the shell")
    Q_PROPERTY(QImage poster READ poster NOTIFY stateChanged)
    Q_PROPERTY(bool hasPoster READ hasPoster NOTIFY stateChanged)
    Q_PROPERTY(QString posterLabel READ posterLabel NOTIFY stateChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY stateChanged)
    Q_PROPERTY(bool saving READ saving NOTIFY stateChanged)
    Q_PROPERTY(bool canSave READ canSave NOTIFY stateChanged)
    Q_PROPERTY(QString note READ note NOTIFY stateChanged)
    Q_PROPERTY(QString copyButtonLabel READ copyButtonLabel NOTIFY stateChanged)
public:
    InviteView(Session *session, bool autoCopy, QObject *parent = nullptr);
    ~InviteView() override;

    const std::optional<Invitation> &invitation() const { return m_invitation; }
    QImage poster() const { return m_poster; }
    bool hasPoster() const { return !m_poster.isNull(); }
    QString posterLabel() const;
    bool loading() const noexcept { return m_loading; }
    bool saving() const noexcept { return m_saving; }
    // A placeholder poster cannot be saved: an invitation is required, not just a picture.
    bool canSave() const { return m_invitation.has_value() && !m_saving; }
    QString note() const { return m_note; }
    bool autoCopy() const noexcept { return m_autoCopy; }
    QString copyButtonLabel() const;

    QCoro::Task<void> load(CancelToken cancel = {});
    void copyLink(const QString &link);

    Q_INVOKABLE void copyOrLoad();
    Q_INVOKABLE void savePoster();
    Q_INVOKABLE void openRecords();
    Q_INVOKABLE void dismiss();

signals:
    void stateChanged();

protected:
    void onAppear() override;
    void onDisappear() override;

private:
    bool signedIn() const;
    QString token() const;
    void startLoader();
    void showFailure(const QString &text);
    void setLoading(bool loading);
    void askSignIn();

    // A QPointer turns null when the session is destroyed, after which the screen acts as signed
    // out.
    QPointer<Session> m_session;
    std::optional<Invitation> m_invitation;
    // Null until a load first draws something; during a reload the previous picture stays.
    QImage m_poster;
    bool m_loading = false;
    bool m_saving = false;
    QString m_note;
    // A pending request to copy the link, set by the constructor or copyOrLoad() and used up by
    // the next load that succeeds.
    bool m_autoCopy = false;
    KeyedTask m_loader;
};
