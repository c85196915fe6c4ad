/*
 * Holds the state a QML form binds to and the calls it makes. The four typed fields are writable
 * from QML; mode, error, busy and password visibility are read-only there and change through the
 * methods, with a notify signal. C++ callers can await submit(), while QML calls
 * submitFromButton(), which starts the same work and returns nothing to wait for.
 */
#pragma once
#include "Tasks.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <optional>

class Session;

// The sign-in and registration sheet. One form, two modes; on success it
// hands the token to the session, which closes the sheet.
class AuthView : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Built by the app for each sheet")
    Q_PROPERTY(bool register READ isRegister NOTIFY registerChanged)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY passwordChanged)
    Q_PROPERTY(QString again READ again WRITE setAgain NOTIFY againChanged)
    Q_PROPERTY(QString invite READ invite WRITE setInvite NOTIFY inviteChanged)
    Q_PROPERTY(QString error READ error NOTIFY errorChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(bool revealPassword READ revealPassword NOTIFY revealPasswordChanged)
public:
    AuthView(Session *session, const std::optional<QString> &invite, QObject *parent = nullptr);

    bool isRegister() const noexcept { return m_register; }
    QString name() const { return m_name; }
    void setName(const QString &value);
    QString password() const { return m_password; }
    void setPassword(const QString &value);
    QString again() const { return m_again; }
    void setAgain(const QString &value);
    QString invite() const { return m_invite; }
    void setInvite(const QString &value);
    QString error() const { return m_error; }
    bool busy() const noexcept { return m_busy; }
    bool revealPassword() const noexcept { return m_revealPassword; }

    QCoro::Task<void> submit();
    // The submit button: a free-standing task that outlives the sheet.
    Q_INVOKABLE void submitFromButton();
    Q_INVOKABLE void switchMode();
    Q_INVOKABLE void toggleReveal();

signals:
    void registerChanged();
    void nameChanged();
    void passwordChanged();
    void againChanged();
    void inviteChanged();
    void errorChanged();
    void busyChanged();
    void revealPasswordChanged();

private:
    void setError(const QString &value);
    void setBusy(bool value);

    // Turns null if the session is destroyed first; a token that arrives after that is dropped.
    QPointer<Session> m_session;
    // Set at construction by the invite's presence: nullopt opens sign-in, while an empty invite
    // still opens registration.
    bool m_register;
    QString m_name;
    QString m_password;
    // Compared with m_password in registration mode only, and emptied by switchMode().
    QString m_again;
    QString m_invite;
    QString m_error;
    // True from the moment the field checks pass until the answer is handled; submit() starts
    // nothing meanwhile.
    bool m_busy = false;
    bool m_revealPassword = false;
};
