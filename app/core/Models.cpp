/*
 * Builds films and episodes from server JSON through the lenient readers, so a missing or mistyped
 * field becomes a default instead of an error. The key "ep" is the last episode in a film but the
 * id in an episode.
 */
#include "Models.h"
#include "Json.h"

#include <QJsonArray>

Film::Film(const QJsonObject &json)
    : id(jsonInt(QStringLiteral("id"), json)),
      title(jsonString(QStringLiteral("title"), json)),
      cover(jsonString(QStringLiteral("cover"), json)),
      count(jsonInt(QStringLiteral("ep_count"), json)),
      position(jsonInt(QStringLiteral("position"), json))
{
    const QJsonValue tagsValue = json.value(QStringLiteral("tags"));
    if (tagsValue.isArray()) {
        const QJsonArray array = tagsValue.toArray();
        QStringList read;
        bool allStrings = true;
        for (const QJsonValue &tag : array) {
            if (!tag.isString()) {
                allStrings = false;
                break;
            }
            read.append(tag.toString());
        }
        // Tags are taken all or none: ["a", 1] leaves the field untouched.
        if (allStrings)
            tags = read;
    }
    const qint64 ep = jsonInt(QStringLiteral("ep"), json);
    // A missing "ep" reads as 0, so it and negative numbers become episode 1.
    lastEpisode = ep < 2 ? 1 : ep;
}

std::optional<QUrl> Film::coverURL() const
{
    if (cover.contains(QStringLiteral("://")) || cover.startsWith(QLatin1Char('/')))
        return resolveMediaURL(cover);
    // With id 7, an empty cover gives "/covers/7.jpg", and "a.png" gives "/covers/a.png".
    const QString name = cover.isEmpty() ? QString::number(id) + QStringLiteral(".jpg") : cover;
    return resolveMediaURL(QStringLiteral("/covers/") + name);
}

Episode::Episode(const QJsonObject &json)
    : id(jsonInt(QStringLiteral("ep"), json)),
      free(jsonBool(QStringLiteral("free"), json)),
      unlocked(jsonBool(QStringLiteral("unlocked"), json)),
      playable(jsonBool(QStringLiteral("playable"), json))
{
}
