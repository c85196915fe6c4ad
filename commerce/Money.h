#pragma once
#include <QLocale>
#include <QString>

// Every price and amount of the service is whole cents, shown as "¥%.2f"
// whatever the locale.
QString formatMoney(qint64 cents);

// A rate in hundredths of a percent as an exact decimal in the locale's
// number format, 0 to 2 fraction digits, then "%": 125 -> "1.25%", 300 -> "3%".
QString formatRebateRate(qint64 rate, const QLocale &locale = QLocale());
