#pragma once
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

// The fixed film catalogue of the local service. Everything is derived from
// the film id, so every run and every test sees the same titles, episodes,
// prices and counts.
namespace Catalogue {

inline constexpr int filmCount = 64;
inline constexpr int freeEpisodes = 3;         // episodes 1..3 are free, except where noted
inline constexpr int allLockedFilm = 2;        // no free episode at all
inline constexpr int lateFreeFilm = 3;         // episodes 1..3 locked, 4..6 free
inline constexpr int reversedEpisodesFilm = 8; // "eps" sent in descending order
inline constexpr int htmlCoverFilm = 13;       // its cover address answers with HTML

struct Film {
    int id = 0;
    QString title;
    QStringList tags;
    int episodeCount = 0;
    int price = 0;        // coins per locked episode
    QString description;
    int baseLikes = 0;    // likes and favourites of other users
    int baseFavorites = 0;
    bool landscape = false; // its episodes are 320x180 instead of 180x320
};

// Ids 1..filmCount, ascending.
const QList<Film> &films();
const Film *find(int id);

bool isFree(const Film &film, int ep);
// Online now: the last two episodes of every film whose id is a multiple of 3 are not.
bool isPlayable(const Film &film, int ep);
// Episode numbers in the order the film reply lists them.
QList<int> episodeOrder(const Film &film);
int episodeSeconds(const Film &film, int ep);

// The "cover" value as replies carry it: mostly "/covers/<id>.jpg", some empty,
// some bare file names, some absolute addresses on the media or the API host.
QString cover(const Film &film, const QUrl &apiBase, const QUrl &mediaBase);

// Film ids matching a catalogue query, in the order of `sort` ("new": newest
// first, "hot": most liked first, anything else: by id). `q` matches a tag or
// part of the title; `category` matches a tag exactly; empty matches all.
QList<int> search(const QString &sort, const QString &q, const QString &category);

// Film ids of a theater channel: discover, short, comic, vip, free, original,
// new, rank, wish; none for another channel.
QList<int> theater(const QString &channel);
// The library's categories: the genres and the animated films. The app puts
// its own "热门" (no category) in front.
QStringList categories();
struct TheaterChannel {
    QString key;
    QString title;
    bool enabled = true;
};
// The theater's channels as "/profile/links" lists them.
QList<TheaterChannel> theaterChannels();
// Search suggestions, most asked first.
QStringList hotWords();

// The recommendation order for a seed: every film once, never opening with
// `previous` (the opening of the last first page) when another can open.
QList<int> recommendationOrder(qint64 seed, int previous);

struct Comment {
    int id = 0;
    int ep = 0;
    bool visible = true; // held for review: counted in display_total only
    QJsonObject json;
};
// The comments of one episode, or of the whole film for ep 0.
QList<Comment> comments(const Film &film, int ep);
}
