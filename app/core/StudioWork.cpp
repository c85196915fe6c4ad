/*
 * Converts a work between its record, its place on disk and its info.json. Paths are built from
 * root(), the id text and the suffix, without touching the disk. Dates stay in seconds since 2001,
 * and one range check guards both reading a record and turning its date into a QDateTime. The root
 * override is the only state shared between calls that can change, and it is kept under a mutex.
 */
#include "StudioWork.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QRegularExpression>
#include <QStandardPaths>

#include <charconv>

namespace {
// 2001-01-01 00:00:00 UTC in Unix seconds.
constexpr double kReferenceEpoch = 978307200.0;

QMutex rootMutex;
QString rootOverride;

// One JSON string literal with the standard escapes.
QByteArray jsonString(const QString &text)
{
    // QJsonDocument takes only an array or an object at the top, so the text is wrapped in an
    // array and the brackets are cut off: ["a"] becomes "a" with its quotes.
    QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);
}

// The dates a work can carry: the years 1 to 9999, which a date line can
// show. Anything beyond (1e300 read from a planted info.json) would overflow
// the conversion to milliseconds.
bool isWorkDate(double date)
{
    static const double earliest = StudioWork::dateFrom(QDateTime(QDate(1, 1, 1), QTime(0, 0), Qt::UTC));
    // The first moment of year 10000 is itself excluded.
    static const double latest = StudioWork::dateFrom(QDateTime(QDate(10000, 1, 1), QTime(0, 0), Qt::UTC));
    return date >= earliest && date < latest; // false for NaN
}

QByteArray jsonNumber(double value)
{
    char buffer[64];
    // Without a precision this writes the fewest digits that read back as the same double, so a
    // date survives the round trip and operator== still holds. A number too long for the buffer,
    // such as 1e300 with its 301 digits, takes the six-decimal path below.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    if (result.ec != std::errc())
        return QByteArray::number(value, 'f', 6);
    return QByteArray(buffer, int(result.ptr - buffer));
}
}

QString StudioWork::idText() const
{
    // QUuid writes lower case; the folder name needs one fixed spelling where file names are
    // case-sensitive.
    return id.toString(QUuid::WithoutBraces).toUpper();
}

QString StudioWork::filePath() const
{
    return root() + QLatin1Char('/') + idText() + QStringLiteral("/作品.") + suffix;
}

QUrl StudioWork::fileURL() const
{
    return QUrl::fromLocalFile(filePath());
}

QDateTime StudioWork::dateTime() const
{
    // Checked before the cast, because converting a double beyond qint64's range is undefined;
    // such a date gives an invalid QDateTime.
    if (!isWorkDate(date))
        return {};
    return QDateTime::fromMSecsSinceEpoch(qint64((date + kReferenceEpoch) * 1000.0), Qt::UTC);
}

double StudioWork::dateFrom(const QDateTime &moment)
{
    return moment.toMSecsSinceEpoch() / 1000.0 - kReferenceEpoch;
}

double StudioWork::now()
{
    return dateFrom(QDateTime::currentDateTimeUtc());
}

QString StudioWork::root()
{
    // The location depends on the application and organization names, so these must be set before
    // the first call: the result is kept for the whole process.
    static const QString standard =
        QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/StudioWorks"));
    QMutexLocker lock(&rootMutex);
    return rootOverride.isEmpty() ? standard : rootOverride;
}

QString StudioWork::audioCopyFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/StudioAudio");
}

void StudioWork::setRoot(const QString &path)
{
    QMutexLocker lock(&rootMutex);
    rootOverride = path.isEmpty() ? QString() : QDir::cleanPath(path);
}

QByteArray StudioWork::infoJson() const
{
    // Written by hand: QJsonObject would sort the keys.
    QByteArray out;
    out += "{\"id\":" + jsonString(idText());
    out += ",\"title\":" + jsonString(title);
    out += ",\"tool\":" + jsonString(tool);
    out += ",\"suffix\":" + jsonString(suffix);
    out += ",\"date\":" + jsonNumber(date);
    out += '}';
    return out;
}

std::optional<QUuid> StudioWork::parseId(const QString &text)
{
    // QUuid also takes braces; only the bare form is a work id.
    static const QRegularExpression bare(QStringLiteral(
        "\\A[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}\\z"));
    if (!bare.match(text).hasMatch())
        return std::nullopt;
    // Either case gives the same QUuid, and idText() brings it back to upper case.
    return QUuid::fromString(text);
}

std::optional<StudioWork> StudioWork::fromInfoJson(const QByteArray &bytes)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    const QJsonValue id = object.value(QLatin1String("id"));
    const QJsonValue title = object.value(QLatin1String("title"));
    const QJsonValue tool = object.value(QLatin1String("tool"));
    const QJsonValue suffix = object.value(QLatin1String("suffix"));
    const QJsonValue date = object.value(QLatin1String("date"));
    // A missing key yields an undefined value and fails its type check here, as does a date
    // written as a string.
    if (!id.isString() || !title.isString() || !tool.isString() || !suffix.isString() || !date.isDouble()
        || !isWorkDate(date.toDouble()))
        return std::nullopt;
    const std::optional<QUuid> uuid = parseId(id.toString());
    if (!uuid)
        return std::nullopt;
    StudioWork work;
    work.id = *uuid;
    work.title = title.toString();
    work.tool = tool.toString();
    work.suffix = suffix.toString();
    work.date = date.toDouble();
    return work;
}
