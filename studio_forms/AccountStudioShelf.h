/*
 * Declares the screen's state for QML: two filter indexes, the loaded records, and flags from
 * which content and rows are computed on each read. Few signals cover many properties, so a change
 * to anything that content() or rows() reads must end in contentChanged().
 */
#pragma once
#include "Screen.h"
#include "Tasks.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

class Session;

// "我的作品": the account's generation jobs from "/ai/jobs", filtered on the
// device by tool and state. It creates, changes and deletes nothing.
class AccountStudioShelf : public Screen {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Screens are made by the shell")
    Q_PROPERTY(int tool READ tool WRITE selectTool NOTIFY filterChanged)
    Q_PROPERTY(int state READ state WRITE selectState NOTIFY filterChanged)
    Q_PROPERTY(QStringList names READ names CONSTANT)
    Q_PROPERTY(QStringList states READ states CONSTANT)
    Q_PROPERTY(bool loading READ loading NOTIFY contentChanged)
    Q_PROPERTY(bool failed READ failed NOTIFY contentChanged)
    Q_PROPERTY(int retry READ retry NOTIFY retryChanged)
    Q_PROPERTY(Content content READ content NOTIFY contentChanged)
    // The listed records as {title, caption}, in reply order.
    Q_PROPERTY(QVariantList rows READ rows NOTIFY contentChanged)
    Q_PROPERTY(QString detail READ detailText NOTIFY detailChanged)
    Q_PROPERTY(bool hasDetail READ hasDetail NOTIFY detailChanged)
public:
    // Exactly one holds at a time, tested in this order by content(), with Empty as what remains.
    enum Content { SignedOut, Loading, Failed, List, Empty };
    Q_ENUM(Content)

    AccountStudioShelf(Session *session, QObject *parent = nullptr);
    ~AccountStudioShelf() override;

    // The tab labels; m_tool is an index into this list and into tools() alike.
    static const QStringList &names();
    // The segment labels; m_state is an index into this list and into statuses() alike.
    static const QStringList &states();
    static const QList<QStringList> &tools();
    static const QList<QStringList> &statuses();
    // Whether the record belongs to the tool and state at these indexes.
    static bool matches(const QJsonObject &record, int tool, int state);
    static QString caption(const QJsonObject &record);

    int tool() const noexcept { return m_tool; }
    void selectTool(int tool);
    int state() const noexcept { return m_state; }
    void selectState(int state);
    bool loading() const noexcept { return m_loading; }
    bool failed() const noexcept { return m_failed; }
    int retry() const noexcept { return m_retry; }
    // The whole reply, including records that no tab shows.
    const QList<QJsonObject> &records() const noexcept { return m_records; }
    QList<QJsonObject> filtered() const;
    Content content() const;
    QVariantList rows() const;
    // No value means that no detail is open; detailText() turns that into "", so QML needs
    // hasDetail to tell the two apart.
    const std::optional<QString> &detail() const noexcept { return m_detail; }
    QString detailText() const { return m_detail.value_or(QString()); }
    bool hasDetail() const noexcept { return m_detail.has_value(); }
    // The identity of the loader: token, "-", retry.
    QString loadKey() const;

    QCoro::Task<void> load(CancelToken cancel = {});

    Q_INVOKABLE void retryLoad();
    // Pull to refresh: one more load, owned by the screen, not by the identity.
    Q_INVOKABLE void refresh();
    Q_INVOKABLE void openRow(int row);
    Q_INVOKABLE void closeDetail();
    Q_INVOKABLE void askSignIn();
    Q_INVOKABLE void openLocalWorks();

signals:
    // Sent together with contentChanged(), since a new filter also changes the rows.
    void filterChanged();
    void contentChanged();
    void retryChanged();
    void detailChanged();

protected:
    void onAppear() override;
    void onDisappear() override;

private:
    void startLoad();
    void setRecords(QList<QJsonObject> records);
    void setLoading(bool loading);
    void setFailed(bool failed);

    // Turns null if the session is destroyed first, which content() then treats as signed out.
    QPointer<Session> m_session;
    int m_tool = 0;
    int m_state = 0;
    QList<QJsonObject> m_records;
    bool m_loading = false;
    bool m_failed = false;
    // Only ever raised, so a retry gives a key not used before with the same token.
    int m_retry = 0;
    std::optional<QString> m_detail;
    KeyedTask m_loadTask;
    // Null until the first pull of an appearance, and again after the screen is left.
    std::unique_ptr<CancelSource> m_pullCancel;
};
