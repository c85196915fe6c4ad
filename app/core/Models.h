/*
 * Holds the value records for a drama and its episode, with equality and hashing, so they can be
 * compared, used as hash keys and carried in a QVariant. QML reads the same fields through the
 * properties. A record made without JSON keeps the defaults given beside the fields.
 */
#pragma once
#include <QHashFunctions>
#include <QJsonObject>
#include <QMetaType>
#include <QStringList>
#include <QUrl>

#include <optional>

// A drama as lists show it and routes carry it.
struct Film {
    Q_GADGET
    Q_PROPERTY(qint64 id MEMBER id)
    Q_PROPERTY(QString title MEMBER title)
    Q_PROPERTY(QString cover MEMBER cover)
    Q_PROPERTY(QStringList tags MEMBER tags)
    Q_PROPERTY(qint64 count MEMBER count)
    Q_PROPERTY(qint64 lastEpisode MEMBER lastEpisode)
    Q_PROPERTY(qint64 position MEMBER position)
public:
    qint64 id = 0;
    QString title;
    QString cover;
    QStringList tags;
    qint64 count = 0;
    qint64 lastEpisode = 1;
    qint64 position = 0;

    Film() = default;
    explicit Film(const QJsonObject &json);

    // A bare name or a missing cover lives under "/covers/".
    std::optional<QUrl> coverURL() const;

    friend bool operator==(const Film &, const Film &) = default;
};

// Covers the same fields as the defaulted equality, so equal films hash alike. Two copies of one
// drama that differ only in position are unequal; a field taken out of equality must leave this
// function too.
inline size_t qHash(const Film &film, size_t seed = 0)
{
    QtPrivate::QHashCombine combine;
    seed = combine(seed, film.id);
    seed = combine(seed, film.title);
    seed = combine(seed, film.cover);
    // The length goes in first, so the hash also tells where the tags end.
    seed = combine(seed, film.tags.size());
    for (const QString &tag : film.tags)
        seed = combine(seed, tag);
    seed = combine(seed, film.count);
    seed = combine(seed, film.lastEpisode);
    seed = combine(seed, film.position);
    return seed;
}

// One episode of a film.
struct Episode {
    Q_GADGET
    Q_PROPERTY(qint64 id MEMBER id)
    Q_PROPERTY(bool free MEMBER free)
    Q_PROPERTY(bool unlocked MEMBER unlocked)
    Q_PROPERTY(bool playable MEMBER playable)
public:
    qint64 id = 0;
    bool free = false;
    bool unlocked = false;
    bool playable = false;

    Episode() = default;
    explicit Episode(const QJsonObject &json);

    friend bool operator==(const Episode &, const Episode &) = default;
};

inline size_t qHash(const Episode &episode, size_t seed = 0)
{
    return qHashMulti(seed, episode.id, episode.free, episode.unlocked, episode.playable);
}

Q_DECLARE_METATYPE(Film)
Q_DECLARE_METATYPE(Episode)
