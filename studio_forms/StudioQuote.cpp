/*
 * Turns the service's price rows and the account's coins into the panel's texts. appear() starts
 * two keyed tasks, one that loads the tool's rows and one that reads the balance for the current
 * token, and disappear() stops them. The loads write through setRates and setBalance, which emit
 * their signal when the value differs, while costLine and timeLine are worked out from the held
 * rows whenever they are read. After its wait, a load goes on only if the object still lives and
 * the load was not cancelled.
 */
#include "StudioQuote.h"

#include "API.h"
#include "Json.h"
#include "Session.h"

#include <cmath>

namespace {
// Spelled out here: GCC 12 cannot build QStringLiteral inside a coroutine.
const QString pricingPath = QStringLiteral("/ai/pricing");
const QString mePath = QStringLiteral("/auth/me");
const QString toolKey = QStringLiteral("tool");
const QString variantKey = QStringLiteral("variant");
const QString coinsKey = QStringLiteral("coins");
const QString secondsKey = QStringLiteral("seconds");
const QString userKey = QStringLiteral("user");
const QString defaultVariant = QStringLiteral("default");
const QString motionTool = QStringLiteral("motion");
const QString readingBalance = QStringLiteral("正在读取余额");
const QString balanceUnavailable = QStringLiteral("余额暂不可用");
const QString balanceFormat = QStringLiteral("当前余额 %1 金币");
// 2^63 as a double: the first value past the 64-bit range.
constexpr double int64End = 9223372036854775808.0;
}

StudioQuote::StudioQuote(Session *session, QString tool, std::optional<QString> variant, QObject *parent)
    : QObject(parent), m_session(session), m_tool(std::move(tool)), m_variant(std::move(variant))
{
    if (session) {
        // A sign-in or sign-out while the panel is hidden starts nothing here, since appear()
        // reads the balance anyway.
        connect(session, &Session::tokenChanged, this, [this] {
            if (m_appeared)
                startBalance();
        });
    }
}

StudioQuote::~StudioQuote()
{
    m_ratesTask.stop();
    m_balanceTask.stop();
}

std::optional<qint64> StudioQuote::wholeNumber(const QJsonValue &value)
{
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    // The upper bound is exclusive because 2^63 itself would overflow the cast to qint64, while
    // -2^63 fits.
    if (!std::isfinite(number) || number != std::trunc(number) || number < -int64End || number >= int64End)
        return std::nullopt;
    // Integers keep their exact 64-bit value; doubles are whole here.
    const qint64 exact = value.toInteger(std::numeric_limits<qint64>::min());
    // 9007199254740993 reads as the double 9007199254740992, yet toInteger keeps the final 3 and
    // its double matches, so the exact value is returned.
    return double(exact) == number ? exact : qint64(number);
}

std::optional<qint64> StudioQuote::integerPart(const QJsonValue &value)
{
    if (!value.isDouble())
        return std::nullopt;
    const double number = std::trunc(value.toDouble());
    if (!std::isfinite(number) || number < -int64End || number >= int64End)
        return std::nullopt;
    const qint64 exact = value.toInteger(std::numeric_limits<qint64>::min());
    // 12.7 makes toInteger return the fallback, which does not match 12, so the truncated double
    // is used.
    return double(exact) == number ? exact : qint64(number);
}

void StudioQuote::setTool(const QString &tool)
{
    if (tool == m_tool)
        return;
    m_tool = tool;
    emit toolChanged();
    // timeLine reads the tool when there is no variant, so it must be read again even before new
    // rows arrive.
    emit linesChanged();
    if (m_appeared)
        m_ratesTask.start(m_tool, [this](CancelToken cancel) { return loadRates(cancel); });
}

void StudioQuote::setVariant(const std::optional<QString> &variant)
{
    if (variant == m_variant)
        return;
    m_variant = variant;
    emit linesChanged();
}

void StudioQuote::setRates(QList<QJsonObject> rates)
{
    if (rates == m_rates)
        return;
    m_rates = std::move(rates);
    emit linesChanged();
}

void StudioQuote::setBalance(const QString &balance)
{
    if (balance == m_balance)
        return;
    m_balance = balance;
    emit balanceChanged();
}

std::optional<QJsonObject> StudioQuote::selectedRate() const
{
    if (!m_variant)
        return std::nullopt;
    for (const QJsonObject &row : m_rates) {
        if (jsonString(variantKey, row) == *m_variant)
            return row;
    }
    return std::nullopt;
}

QString StudioQuote::costLine() const
{
    if (const std::optional<QJsonObject> row = selectedRate()) {
        const std::optional<qint64> coins = wholeNumber(row->value(coinsKey));
        // Zero is a price and is shown; a missing, fractional or negative one leaves the cost
        // pending.
        if (coins && *coins >= 0)
            return QStringLiteral("消耗：金币 ") + QString::number(*coins);
    }
    return QStringLiteral("消耗：待计算");
}

QString StudioQuote::timeLine() const
{
    std::optional<QJsonObject> row;
    // Without a variant selectedRate() finds nothing, so motion takes its time from the "default"
    // row, or else from the first row; its cost stays pending.
    if (!m_variant && m_tool == motionTool) {
        for (const QJsonObject &rate : m_rates) {
            if (jsonString(variantKey, rate) == defaultVariant) {
                row = rate;
                break;
            }
        }
        if (!row && !m_rates.isEmpty())
            row = m_rates.first();
    } else {
        row = selectedRate();
    }
    if (row) {
        const std::optional<qint64> seconds = wholeNumber(row->value(secondsKey));
        // Unlike a cost of 0, a time of 0 seconds counts as unknown.
        if (seconds && *seconds >= 1)
            return QStringLiteral("预计耗时：") + QString::number(*seconds) + QStringLiteral("秒");
    }
    return QStringLiteral("预计耗时：待计算");
}

void StudioQuote::appear()
{
    if (m_appeared)
        return;
    m_appeared = true;
    m_ratesTask.start(m_tool, [this](CancelToken cancel) { return loadRates(cancel); });
    startBalance();
}

void StudioQuote::disappear()
{
    if (!m_appeared)
        return;
    m_appeared = false;
    m_ratesTask.stop();
    m_balanceTask.stop();
}

void StudioQuote::startBalance()
{
    // The token is the task's key; a session already gone gives an empty one, and loadBalance then
    // reports signed out.
    const QString token = m_session ? m_session->token() : QString();
    m_balanceTask.start(token, [this](CancelToken cancel) { return loadBalance(cancel); });
}

QCoro::Task<void> StudioQuote::loadRates(CancelToken cancel)
{
    QPointer<StudioQuote> self(this);
    // Copied before the wait, so the reply is filtered by the tool it was asked for even if m_tool
    // changes meanwhile.
    const QString tool = m_tool;
    // The old rows go first, so a former tool's price is not shown while the new ones load.
    setRates({});
    QJsonObject reply;
    try {
        reply = co_await API::request(pricingPath, API::defaultQuery, API::defaultMethod, std::nullopt, cancel);
    } catch (...) {
        // A cancelled load leaves the rows alone, as a newer load may already have filled them.
        if (self && !cancel.isCancelled())
            self->setRates({});
        co_return;
    }
    if (!self || cancel.isCancelled())
        co_return;
    QList<QJsonObject> rows;
    for (const QJsonObject &row : jsonArray(reply)) {
        if (jsonString(toolKey, row) == tool)
            rows.append(row);
    }
    self->setRates(std::move(rows));
}

QCoro::Task<void> StudioQuote::loadBalance(CancelToken cancel)
{
    QPointer<StudioQuote> self(this);
    if (!m_session || m_session->token().isEmpty()) {
        setBalance(signedOutBalance);
        co_return;
    }
    setBalance(readingBalance);
    QJsonObject reply;
    try {
        reply = co_await API::request(mePath, API::defaultQuery, API::defaultMethod, std::nullopt, cancel);
    } catch (...) {
        if (self && !cancel.isCancelled())
            self->setBalance(balanceUnavailable);
        co_return;
    }
    if (!self || cancel.isCancelled())
        co_return;
    const QJsonValue user = reply.value(userKey);
    std::optional<qint64> coins;
    if (user.isObject())
        coins = integerPart(user.toObject().value(coinsKey));
    // A fraction is dropped, so 12.7 reads as 12; a reply without a numeric amount gives the
    // unavailable text.
    self->setBalance(coins ? balanceFormat.arg(*coins) : balanceUnavailable);
}
