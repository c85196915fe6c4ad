/*
 * Reads values out of parsed JSON without failing on a wrong type, and turns server addresses into
 * absolute URLs. The number readers share one path: an integer the parser kept is returned as it
 * is, and only other numbers go through a double, where range and fraction matter.
 * resolveMediaURL() resolves the text first, then judges the scheme as it was written.
 */
#include "Json.h"
#include "API.h"

#include <QJsonArray>
#include <QRegularExpression>

#include <cmath>
#include <limits>

QString jsonString(const QString &key, const QJsonObject &object)
{
    const QJsonValue value = object.value(key);
    return value.isString() ? value.toString() : QString();
}

qint64 truncatedInt64(double x)
{
    if (std::isnan(x))
        return 0;
    // As a double, the upper bound below rounds to 2^63, one more than the largest qint64, so
    // whatever passes it can be cast.
    const double whole = std::trunc(x);
    // Clamp: a double outside the 64-bit range must not be cast unchecked.
    if (whole >= 9223372036854775807.0)
        return std::numeric_limits<qint64>::max();
    if (whole <= -9223372036854775808.0)
        return std::numeric_limits<qint64>::min();
    return static_cast<qint64>(whole);
}

std::optional<qint64> jsonWholeNumber(const QJsonValue &value)
{
    if (!value.isDouble())
        return std::nullopt;
    // The variant shows whether the number is held as an integer. Through a double,
    // 9007199254740993 would come back as 9007199254740992.
    const QVariant variant = value.toVariant();
    if (variant.typeId() == QMetaType::LongLong)
        return variant.toLongLong();
    const double x = value.toDouble();
    // [-2^63, 2^63): both bounds are exact doubles.
    if (!std::isfinite(x) || x != std::trunc(x) || x < -9223372036854775808.0 || x >= 9223372036854775808.0)
        return std::nullopt;
    return static_cast<qint64>(x);
}

// Unlike jsonWholeNumber(), this accepts flags (true gives 1) and cuts fractions: 2.9 gives 2 and
// -2.9 gives -2.
qint64 jsonInt(const QString &key, const QJsonObject &object)
{
    const QJsonValue value = object.value(key);
    if (value.isBool())
        return value.toBool() ? 1 : 0;
    if (!value.isDouble())
        return 0;
    // Integers from the parser keep their full 64-bit value.
    const QVariant variant = value.toVariant();
    if (variant.typeId() == QMetaType::LongLong)
        return variant.toLongLong();
    return truncatedInt64(value.toDouble());
}

bool jsonBool(const QString &key, const QJsonObject &object)
{
    const QJsonValue value = object.value(key);
    if (value.isBool())
        return value.toBool();
    if (!value.isDouble())
        return false;
    const QVariant variant = value.toVariant();
    if (variant.typeId() == QMetaType::LongLong)
        return variant.toLongLong() != 0;
    const double x = value.toDouble();
    return x != 0.0 && !std::isnan(x);
}

QList<QJsonObject> jsonArray(const QString &key, const QJsonObject &object)
{
    const QJsonValue value = object.value(key);
    if (!value.isArray())
        return {};
    const QJsonArray array = value.toArray();
    QList<QJsonObject> result;
    result.reserve(array.size());
    for (const QJsonValue &element : array) {
        // One element of another kind discards the whole list: [{}, 3] gives an empty list, just
        // as a missing key does.
        if (!element.isObject())
            return {};
        result.append(element.toObject());
    }
    return result;
}

std::optional<QUrl> resolveMediaURL(const QString &text)
{
    return resolveMediaURL(text, API::baseURL());
}

std::optional<QUrl> resolveMediaURL(const QString &text, const QUrl &base)
{
    if (text.isEmpty())
        return std::nullopt;
    const QUrl reference(text, QUrl::StrictMode);
    if (!reference.isValid())
        return std::nullopt;
    const QUrl absolute = base.resolved(reference);
    if (!absolute.isValid())
        return std::nullopt;

    // QUrl lowercases schemes, so the case-sensitive test reads the raw text.
    static const QRegularExpression schemePattern(QStringLiteral("^([A-Za-z][A-Za-z0-9+.\\-]*):"));
    const auto match = schemePattern.match(text);
    const QString rawScheme = match.hasMatch() ? match.captured(1) : base.scheme();
    if (rawScheme != QLatin1String("https") && rawScheme != QLatin1String("http"))
        return std::nullopt;
    if (rawScheme == QLatin1String("https"))
        return absolute;
    // Only http gets this far. Another host keeps it, since nothing here tells whether that host
    // answers on https.
    if (absolute.host() != base.host())
        return absolute;
    QUrl upgraded = absolute;
    upgraded.setScheme(QStringLiteral("https"));
    if (!upgraded.isValid())
        return absolute;
    return upgraded;
}
