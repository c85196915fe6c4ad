/*
 * Turns the typed fields into one POST, and its answer into either a token for the session or an
 * error text. submitFromButton() runs submit(), which checks the fields, marks the sheet busy and
 * waits for API::request(). Editing a field or switching mode clears the error that submit() left.
 */
#include "AuthView.h"
#include "API.h"
#include "Json.h"
#include "Session.h"

AuthView::AuthView(Session *session, const std::optional<QString> &invite, QObject *parent)
    : QObject(parent), m_session(session), m_register(invite.has_value()), m_invite(invite.value_or(QString()))
{
}

// A field the user edits: the old error no longer describes what is typed.
#define POMELARO_FIELD_SETTER(setter, member, signal) \
    void AuthView::setter(const QString &value)       \
    {                                                 \
        if (value == member)                          \
            return;                                   \
        member = value;                               \
        emit signal();                                \
        setError(QString());                          \
    }
// Writing back the value a field already holds returns early: no signal goes out and the error
// stays.
POMELARO_FIELD_SETTER(setName, m_name, nameChanged)
POMELARO_FIELD_SETTER(setPassword, m_password, passwordChanged)
POMELARO_FIELD_SETTER(setAgain, m_again, againChanged)
POMELARO_FIELD_SETTER(setInvite, m_invite, inviteChanged)
#undef POMELARO_FIELD_SETTER

void AuthView::setError(const QString &value)
{
    // Null and empty strings compare equal, so clearing an error that is already empty signals
    // nothing.
    if (value == m_error)
        return;
    m_error = value;
    emit errorChanged();
}

void AuthView::setBusy(bool value)
{
    if (value == m_busy)
        return;
    m_busy = value;
    emit busyChanged();
}

QCoro::Task<void> AuthView::submit()
{
    if (m_busy)
        co_return;
    // Only the name is trimmed: " ann " goes out as "ann", while spaces in a password count.
    const QString account = m_name.trimmed();
    if (account.isEmpty() || m_password.isEmpty()) {
        setError(QStringLiteral("请填写账号和密码"));
        co_return;
    }
    if (m_register && m_again != m_password) {
        setError(QStringLiteral("两次密码不一致"));
        co_return;
    }
    // Set before the first suspension, so a second submit() during the wait returns at once. The
    // early returns above come before it and need no reset.
    setBusy(true);
    // The sheet may be gone when the reply comes: the session is still told,
    // the sheet's own fields only while it exists.
    QPointer<AuthView> self(this);
    QPointer<Session> session = m_session;
    // Built before the wait, so edits or a mode switch meanwhile don't change what is sent.
    // Sign-in sends invite_code too.
    const QJsonObject body{{QStringLiteral("username"), account},
                           {QStringLiteral("password"), m_password},
                           {QStringLiteral("invite_code"), m_invite}};
    const QString path = m_register ? QStringLiteral("/auth/register") : QStringLiteral("/auth/login");
    QString failure;
    try {
        const QJsonObject reply = co_await API::request(path, {}, QStringLiteral("POST"), body);
        const QString token = jsonString(QStringLiteral("token"), reply);
        if (token.isEmpty())
            throw APIError(QStringLiteral("登录失败"));
        // A late success still signs in, even after the sheet was closed.
        if (session)
            session->setToken(token);
    } catch (...) {
        failure = describeFailure(std::current_exception());
    }
    if (!self)
        co_return;
    if (!failure.isNull())
        setError(failure);
    setBusy(false);
}

void AuthView::submitFromButton()
{
    QPointer<AuthView> self(this);
    spawn([self]() -> QCoro::Task<void> {
        if (self)
            co_await self->submit();
    });
}

void AuthView::switchMode()
{
    m_register = !m_register;
    emit registerChanged();
    // Cleared here as well, because setAgain() returns early without touching the error when that
    // field is already empty.
    setError(QString());
    setAgain(QString());
    if (m_revealPassword) {
        m_revealPassword = false;
        emit revealPasswordChanged();
    }
}

void AuthView::toggleReveal()
{
    m_revealPassword = !m_revealPassword;
    emit revealPasswordChanged();
}
