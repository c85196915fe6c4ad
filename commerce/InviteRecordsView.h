#pragma once
#include "RowModel.h"
#include "Screen.h"
#include "Tasks.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

// The invited friends and the rewards they earned, from "/invite" and
// "/invite/records" asked together on every visit.
class InviteRecordsView : public Screen {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Screens are made by the shell")
    // The page's lines, read on demand (the service decides how many): each
    // section's header, then its rows, the rewards' "暂无奖励记录" when they
    // have none. Roles "kind" ("header", "row" or "empty") and "text".
    Q_PROPERTY(RowModel *lines READ lines CONSTANT)
    Q_PROPERTY(QString error READ error NOTIFY stateChanged)
public:
    explicit InviteRecordsView(QObject *parent = nullptr);
    ~InviteRecordsView() override;

    const QJsonObject &friends() const { return m_friends; }
    const QJsonObject &records() const { return m_records; }
    QString error() const { return m_error; }

    QString friendsHeader() const;
    QString rewardsHeader() const;
    bool showsNoRewards() const;

    RowModel *lines() const noexcept { return m_lines; }

    QCoro::Task<void> load(CancelToken cancel = {});

signals:
    void stateChanged();

protected:
    void onAppear() override;
    void onDisappear() override;

private:
    static QString friendRow(const QJsonObject &agent);
    static QString rewardRow(const QJsonObject &item);
    void resetLines();

    QJsonObject m_friends;
    QJsonObject m_records;
    QString m_error;
    RowModel *m_lines;
    KeyedTask m_loader;
};
