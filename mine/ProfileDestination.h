#pragma once
#include "RowModel.h"
#include "Screen.h"
#include "SupportConversation.h"
#include "Tasks.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

class Session;

// The named profile pages: the site notices ("消息"), the account credentials
// ("账号凭证"), the invite-code and redeem-code forms, the support chat
// ("帮助客服") and, for every other name, the about page.
class ProfileDestination : public Screen {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Screens are made by the shell")
    Q_PROPERTY(QString name READ name CONSTANT)
    Q_PROPERTY(Kind kind READ kind CONSTANT)
    Q_PROPERTY(QString code READ code WRITE setCode NOTIFY codeChanged)
    Q_PROPERTY(QString message READ message NOTIFY messageChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    // One row (title, text) per notice item; the service decides how many.
    Q_PROPERTY(RowModel *notices READ notices CONSTANT)
    Q_PROPERTY(QString fallbackNotice READ fallbackNotice NOTIFY dataChanged)
    Q_PROPERTY(QString username READ username NOTIFY dataChanged)
    Q_PROPERTY(QString inviteCode READ inviteCode NOTIFY dataChanged)
    Q_PROPERTY(QString publicID READ publicID NOTIFY profileChanged)
    Q_PROPERTY(bool canCopy READ canCopy NOTIFY profileChanged)
    Q_PROPERTY(bool canSubmit READ canSubmit NOTIFY canSubmitChanged)
    Q_PROPERTY(QString sectionTitle READ sectionTitle CONSTANT)
    Q_PROPERTY(QString placeholder READ placeholder CONSTANT)
    Q_PROPERTY(QString submitTitle READ submitTitle CONSTANT)
    Q_PROPERTY(QString aboutVersion READ aboutVersion CONSTANT)
    Q_PROPERTY(QString aboutHost READ aboutHost CONSTANT)
    Q_PROPERTY(SupportConversation *chat READ chat CONSTANT)
public:
    enum Kind { Notices, Credentials, InviteCode, RedeemCode, Support, About };
    Q_ENUM(Kind)

    ProfileDestination(Session *session, const QString &name, QObject *parent = nullptr);
    ~ProfileDestination() override;

    static Kind kindOf(const QString &name);

    QString name() const { return m_name; }
    Kind kind() const noexcept { return m_kind; }
    const QJsonObject &data() const noexcept { return m_data; }
    QString code() const { return m_code; }
    void setCode(const QString &code);
    QString message() const { return m_message; }
    bool busy() const noexcept { return m_busy; }

    // One row {title, text} per notice item, in the service's order.
    RowModel *notices() const noexcept { return m_notices; }
    // The single line shown when there are no notice rows.
    QString fallbackNotice() const;
    QString username() const;
    QString inviteCode() const;
    QString publicID() const;
    bool canCopy() const;
    bool canSubmit() const;
    QString sectionTitle() const;
    QString placeholder() const;
    QString submitTitle() const;
    QString aboutVersion() const;
    QString aboutHost() const;
    SupportConversation *chat() const { return m_chat; }

    QCoro::Task<void> load(CancelToken cancel = {});
    // Free-standing; the returned task is only for tests to wait on.
    QCoro::Task<void> submitCodeTask();
    Q_INVOKABLE void submitCode();
    Q_INVOKABLE void copyAccountInfo();
    // "客服消息" and the about page's "帮助客服".
    Q_INVOKABLE void openSupport();

signals:
    void codeChanged();
    void messageChanged();
    void busyChanged();
    void dataChanged();
    void profileChanged();
    void canSubmitChanged();

protected:
    void onAppear() override;
    void onDisappear() override;

private:
    void setMessage(const QString &message);
    void setBusy(bool busy);
    void setData(const QJsonObject &data);

    QPointer<Session> m_session;
    QString m_name;
    Kind m_kind;
    QJsonObject m_data;
    QString m_code;
    QString m_message;
    bool m_busy = false;
    SupportConversation *m_chat = nullptr;
    RowModel *m_notices;
    KeyedTask m_loader;
};
