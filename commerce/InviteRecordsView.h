#pragma once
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
    Q_PROPERTY(QString friendsHeader READ friendsHeader NOTIFY stateChanged)
    Q_PROPERTY(QStringList friendRows READ friendRows NOTIFY stateChanged)
    Q_PROPERTY(QString rewardsHeader READ rewardsHeader NOTIFY stateChanged)
    Q_PROPERTY(bool showsNoRewards READ showsNoRewards NOTIFY stateChanged)
    Q_PROPERTY(QStringList rewardRows READ rewardRows NOTIFY stateChanged)
    Q_PROPERTY(QString error READ error NOTIFY stateChanged)
public:
    explicit InviteRecordsView(QObject *parent = nullptr);
    ~InviteRecordsView() override;

    const QJsonObject &friends() const { return m_friends; }
    const QJsonObject &records() const { return m_records; }
    QString error() const { return m_error; }

    QString friendsHeader() const;
    QStringList friendRows() const;
    QString rewardsHeader() const;
    bool showsNoRewards() const;
    QStringList rewardRows() const;

    QCoro::Task<void> load(CancelToken cancel = {});

signals:
    void stateChanged();

protected:
    void onAppear() override;
    void onDisappear() override;

private:
    QJsonObject m_friends;
    QJsonObject m_records;
    QString m_error;
    KeyedTask m_loader;
};
