#pragma once
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

// Lenient lookups: a missing key or a value of another kind gives "", 0,
// false or an empty list. Strings never count as numbers or flags.
QString jsonString(const QString &key, const QJsonObject &object);
qint64 jsonInt(const QString &key, const QJsonObject &object);
bool jsonBool(const QString &key, const QJsonObject &object);
inline const QString jsonArrayDefaultKey = QStringLiteral("items");
// The list only when every element is an object.
QList<QJsonObject> jsonArray(const QString &key, const QJsonObject &object);
inline QList<QJsonObject> jsonArray(const QJsonObject &object) { return jsonArray(jsonArrayDefaultKey, object); }

// A whole number that fits 64 bits, exactly as sent; none for another kind,
// a fraction or a number beyond the range.
std::optional<qint64> jsonWholeNumber(const QJsonValue &value);

// The whole part of x, clamped to the 64-bit range (0 for NaN): a double from
// outside may hold any magnitude, and an unchecked cast of one is undefined.
qint64 truncatedInt64(double x);

// Resolves a server path or address against the API base URL. Only http and
// https are accepted (exact, case-sensitive); http on the API host becomes https.
std::optional<QUrl> resolveMediaURL(const QString &text);
// The same against an explicit base, for callers that already hold one.
std::optional<QUrl> resolveMediaURL(const QString &text, const QUrl &base);
