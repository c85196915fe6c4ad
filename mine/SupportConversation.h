#pragma once
#include "Tasks.h"

#include <QAbstractListModel>
#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <functional>

class Session;

// The conversation's messages, ordered by id, each id once.
class ChatMessages : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the conversation")
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    enum Role { IdRole = Qt::UserRole + 1, SenderRole, ContentRole, TimeRole, MineRole };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(m_items.size()); }
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(m_items.size()); }
    const QList<QJsonObject> &items() const noexcept { return m_items; }
    QList<qint64> ids() const;
    // The id of the last message, 0 when there is none.
    qint64 lastId() const;
    // Folds the messages in: an id already held (or met earlier in the same
    // list), or a numeric id that is not a whole 64-bit number, is skipped,
    // and the list stays ordered by id.
    void merge(const QList<QJsonObject> &incoming);
    void clear();

signals:
    void countChanged();

private:
    QList<QJsonObject> m_items;
    QList<qint64> m_ids;   // the items' ids, same order
    QSet<qint64> m_held;
};

// The customer-support chat: opens the visitor's conversation, polls for new
// messages 4 s after each reply, and sends the user's questions. Guests and
// accounts each keep their own visitor id in the defaults.
class SupportConversation : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Part of the support page")
    Q_PROPERTY(ChatMessages *messages READ messages CONSTANT)
    Q_PROPERTY(QString visitor READ visitor NOTIFY visitorChanged)
    Q_PROPERTY(QString draft READ draft WRITE setDraft NOTIFY draftChanged)
    Q_PROPERTY(QString error READ error NOTIFY errorChanged)
    Q_PROPERTY(QString errorLine READ errorLine NOTIFY errorChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    Q_PROPERTY(bool sending READ sending NOTIFY sendingChanged)
    Q_PROPERTY(bool enabled READ enabled NOTIFY enabledChanged)
    Q_PROPERTY(qint64 attempt READ attempt NOTIFY attemptChanged)
    Q_PROPERTY(bool canSend READ canSend NOTIFY canSendChanged)
    Q_PROPERTY(qint64 lastMessageId READ lastMessageId NOTIFY lastMessageIdChanged)
public:
    using Sleeper = std::function<QCoro::Task<void>(std::chrono::milliseconds, CancelToken)>;
    static constexpr std::chrono::milliseconds pollInterval{4000};
    static constexpr int messageLimit = 500;
    static inline const QString page = QStringLiteral("iOS / 帮助客服");
    static inline const QString visitorKeyPrefix = QStringLiteral("support-visitor-");

    explicit SupportConversation(Session *session, QObject *parent = nullptr);
    ~SupportConversation() override;

    ChatMessages *messages() const { return m_messages; }
    QString visitor() const { return m_visitor; }
    QString draft() const { return m_draft; }
    void setDraft(const QString &draft);
    QString error() const { return m_error; }
    QString errorLine() const { return m_error.isEmpty() ? QString() : m_error + QStringLiteral(" · 重试"); }
    bool loading() const noexcept { return m_loading; }
    bool sending() const noexcept { return m_sending; }
    bool enabled() const noexcept { return m_enabled; }
    qint64 attempt() const noexcept { return m_attempt; }
    bool canSend() const;
    qint64 lastMessageId() const { return m_messages->lastId(); }

    // Tests replace the 4 s wait.
    void setSleeper(Sleeper sleeper) { m_sleeper = std::move(sleeper); }

    // The loader's identity: attempt and token.
    QString loadKey() const;
    // Started and stopped with the page.
    void start();
    void stop();

    QCoro::Task<void> openAndPoll(CancelToken cancel);
    // Free-standing; the returned task is only for tests to wait on.
    QCoro::Task<void> sendTask();
    Q_INVOKABLE void send();
    void merge(const QList<QJsonObject> &incoming) { m_messages->merge(incoming); }
    Q_INVOKABLE void retry();

    // User-perceived characters.
    static qsizetype perceivedLength(const QString &text);

signals:
    void visitorChanged();
    void draftChanged();
    void errorChanged();
    void loadingChanged();
    void sendingChanged();
    void enabledChanged();
    void attemptChanged();
    void canSendChanged();
    void lastMessageIdChanged();

private:
    void setError(const QString &error);
    void setLoading(bool loading);
    void setSending(bool sending);
    void setEnabled(bool enabled);
    void setVisitor(const QString &visitor);

    QPointer<Session> m_session;
    ChatMessages *m_messages;
    QString m_visitor;
    QString m_draft;
    QString m_error;
    bool m_loading = true;
    bool m_sending = false;
    bool m_enabled = false;
    qint64 m_attempt = 0;
    bool m_started = false;
    Sleeper m_sleeper;
    KeyedTask m_loader;
};
