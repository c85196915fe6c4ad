#pragma once
#include "Navigation.h"
#include "Tasks.h"

#include <QJsonObject>
#include <QObject>
#include <QStringList>
#include <QUuid>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

// The one app-wide state: token, selected tab, the sign-in sheet, the
// identity of the tabs, the account profile and the home stack. Signed in
// means token is not empty; there is no other test.
class Session : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The app owns the one Session")
    Q_PROPERTY(QString token READ token NOTIFY tokenChanged)
    Q_PROPERTY(bool signedIn READ signedIn NOTIFY tokenChanged)
    Q_PROPERTY(int tab READ tab WRITE setTab NOTIFY tabChanged)
    Q_PROPERTY(bool signIn READ signIn WRITE setSignIn NOTIFY signInChanged)
    Q_PROPERTY(QUuid revision READ revision NOTIFY revisionChanged)
    Q_PROPERTY(QVariantMap accountProfile READ accountProfileMap NOTIFY accountProfileChanged)
    Q_PROPERTY(QString registrationCode READ registrationCodeText NOTIFY registrationCodeChanged)
    Q_PROPERTY(bool hasRegistrationCode READ hasRegistrationCode NOTIFY registrationCodeChanged)
public:
    using Action = std::function<void()>;

    explicit Session(QObject *parent = nullptr);

    const QString &token() const noexcept { return m_token; }
    bool signedIn() const noexcept { return !m_token.isEmpty(); }
    int tab() const noexcept { return m_tab; }
    void setTab(int tab);
    bool signIn() const noexcept { return m_signIn; }
    void setSignIn(bool signIn);
    QUuid revision() const noexcept { return m_revision; }
    const QJsonObject &accountProfile() const noexcept { return m_accountProfile; }
    QVariantMap accountProfileMap() const { return m_accountProfile.toVariantMap(); }
    QUuid profileRevision() const noexcept { return m_profileRevision; }
    const std::optional<QString> &registrationCode() const noexcept { return m_registrationCode; }
    QString registrationCodeText() const { return m_registrationCode.value_or(QString()); }
    bool hasRegistrationCode() const noexcept { return m_registrationCode.has_value(); }
    void setRegistrationCode(std::optional<QString> code);
    Navigation *home() const noexcept { return m_home; }

    // Plain fields: changing them notifies nobody.
    bool authenticatingForInvite = false;
    std::optional<Action> afterMenuLogin;

    // Signs in (non-empty) or out (""), in the fixed order of the gate.
    Q_INVOKABLE void setToken(const QString &token);
    // Pushes at once when signed in; otherwise keeps the push for after sign-in.
    void open(const Route &route, Navigation *navigation);
    // Runs at once when signed in; otherwise raises the sheet and drops it.
    void requireSignIn(const Action &action);

    QCoro::Task<void> refreshAccountProfile(CancelToken cancel = {});
    void applyAccountProfile(const QJsonObject &reply);
    QCoro::Task<void> updateAccountProfile(QJsonObject body);
    Q_INVOKABLE QString publicID() const;

    // Links of the "pmshort" scheme; anything else is ignored.
    Q_INVOKABLE void handleDeepLink(const QString &url);

signals:
    void tokenChanged();
    void tabChanged();
    void signInChanged();
    void revisionChanged();
    void accountProfileChanged();
    void registrationCodeChanged();

private:
    // The stored token is known: links that came before it are handled now.
    void settleToken(const QString &token);

    QString m_token;
    // The stored token has not been read yet; links wait for it, since a
    // registration link means nothing to a signed-in user.
    bool m_tokenPending = false;
    QStringList m_pendingLinks;
    int m_tab = 0;
    bool m_signIn = false;
    QUuid m_revision;
    QJsonObject m_accountProfile;
    QUuid m_profileRevision;
    std::optional<QString> m_registrationCode;
    Navigation *m_home;
};
