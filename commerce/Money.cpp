/*
 * Turns whole-number amounts and rates into display text. Prices pass through a double and are cut
 * to two decimals, while rates are split into digits by integer division, so they are never
 * rounded.
 */
#include "Money.h"

QString formatMoney(qint64 cents)
{
    return QStringLiteral("¥") + QString::number(double(cents) / 100.0, 'f', 2);
}

QString formatRebateRate(qint64 rate, const QLocale &locale)
{
    // Integer arithmetic only: a binary fraction would round 0.05 or 1.15.
    const bool negative = rate < 0;
    // Unsigned subtraction from zero gives the magnitude even for the smallest qint64, whose plain
    // negation would overflow.
    const quint64 magnitude = negative ? quint64(0) - quint64(rate) : quint64(rate);
    const quint64 whole = magnitude / 100;
    quint64 fraction = magnitude % 100;
    QString text = negative ? locale.negativeSign() : QString();
    text += locale.toString(qulonglong(whole));
    if (fraction != 0) {
        text += locale.decimalPoint();
        // The tenths digit is written even when it is zero: 105 leaves fraction 5 and gives
        // "1.05%", while 150 stops at "1.5%".
        text += locale.toString(int(fraction / 10));
        if (fraction % 10 != 0)
            text += locale.toString(int(fraction % 10));
    }
    return text + QLatin1Char('%');
}
