#pragma once
#include "Tasks.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <optional>

class Session;

// The price, time and balance panel above each form's start button. It reads
// "/ai/pricing" (identity: the tool) and "/auth/me" (identity: the token);
// a change of variant only picks another of the rows already held.
class StudioQuote : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by its form")
    Q_PROPERTY(QString tool READ tool NOTIFY toolChanged)
    // Null while the form has no variant; never the same as "".
    Q_PROPERTY(QVariant variant READ variantValue NOTIFY linesChanged)
    Q_PROPERTY(QString balance READ balance NOTIFY balanceChanged)
    Q_PROPERTY(QString costLine READ costLine NOTIFY linesChanged)
    Q_PROPERTY(QString timeLine READ timeLine NOTIFY linesChanged)
    Q_PROPERTY(QString note READ note CONSTANT)
public:
    static inline const QString signedOutBalance = QStringLiteral("当前余额：未登录");

    StudioQuote(Session *session, QString tool, std::optional<QString> variant, QObject *parent = nullptr);
    ~StudioQuote() override;

    QString tool() const { return m_tool; }
    void setTool(const QString &tool);
    const std::optional<QString> &variant() const noexcept { return m_variant; }
    QVariant variantValue() const { return m_variant ? QVariant(*m_variant) : QVariant(); }
    void setVariant(const std::optional<QString> &variant);
    QString balance() const { return m_balance; }
    const QList<QJsonObject> &rates() const noexcept { return m_rates; }
    QString costLine() const;
    QString timeLine() const;
    QString note() const { return QStringLiteral("生成服务待开通"); }

    // The first row of the variant; none without a variant.
    std::optional<QJsonObject> selectedRate() const;

    // Embedded panels follow their form's appearance.
    void appear();
    void disappear();
    bool appeared() const noexcept { return m_appeared; }

    // A JSON number with a whole value inside the 64-bit range; none for
    // anything else (strings, fractions, booleans, absent).
    static std::optional<qint64> wholeNumber(const QJsonValue &value);
    // Any JSON number, its fraction dropped; none outside the 64-bit range.
    static std::optional<qint64> integerPart(const QJsonValue &value);

    QCoro::Task<void> loadRates(CancelToken cancel = {});
    QCoro::Task<void> loadBalance(CancelToken cancel = {});

signals:
    void toolChanged();
    void balanceChanged();
    void linesChanged();

private:
    void setRates(QList<QJsonObject> rates);
    void setBalance(const QString &balance);
    void startBalance();

    QPointer<Session> m_session;
    QString m_tool;
    std::optional<QString> m_variant;
    QString m_balance = signedOutBalance;
    QList<QJsonObject> m_rates;
    bool m_appeared = false;
    KeyedTask m_ratesTask;
    KeyedTask m_balanceTask;
};
