/*
 * Generates a film catalogue by arithmetic on the film id and answers queries over it. films()
 * builds the list once, with ids ascending from 1, and nothing changes it afterwards, so the
 * pointers that find() hands out stay valid. Searches and channels return ids, which find() turns
 * back into films. There is no other stored state, so equal arguments give equal results.
 */
#include "Catalogue.h"

#include <QJsonArray>
#include <QRandomGenerator>

#include <algorithm>

namespace Catalogue {
namespace {

const char16_t *const titleHeads[] = {u"重生之", u"闪婚后", u"逆袭吧", u"回到", u"隐藏的", u"我的", u"长安", u"一夜成为"};
const char16_t *const titleTails[] = {u"豪门千金", u"战神归来", u"首席大人", u"小师妹", u"神医娘子", u"总裁夫人",
                                      u"锦绣年华", u"星光少年"};
// make() picks tags by index modulo this array's length, so adding or reordering entries changes
// the tags of existing films as well as the list from categories().
const char16_t *const genres[] = {u"都市", u"古装", u"甜宠", u"逆袭", u"悬疑", u"战神", u"重生", u"家庭", u"穿越"};

const char16_t *const nicknames[] = {u"追剧小能手", u"柚子汽水", u"夜猫子", u"路人甲", u"橘子味的风", u"小鹿乱撞"};
const char16_t *const remarks[] = {u"太好看了，一口气看完！", u"这集反转没想到", u"男主演技在线",
                                   u"催更催更", u"配乐很好听", u"结局有点仓促"};

Film make(int id)
{
    Film film;
    film.id = id;
    const int index = id - 1; // 64 distinct titles for ids 1..64
    // The head changes with each id and the tail after every eight: id 10 has index 9, so head 9 %
    // 8 = 1 and tail 9 / 8 = 1. Past id 64 the titles would repeat.
    film.title = QString::fromUtf16(titleHeads[index % 8]) + QString::fromUtf16(titleTails[(index / 8) % 8]);
    const int genreCount = int(std::size(genres));
    film.tags << QString::fromUtf16(genres[id % genreCount]);
    if (id % 2 == 0)
        film.tags << QString::fromUtf16(genres[(id / 2 + 3) % genreCount]);
    // The two formulas can pick the same genre: id 6 gives 6 % 9 = 6 and (3 + 3) % 9 = 6. The
    // check runs before the channel tag is added, so two tags here are two genres.
    if (film.tags.size() == 2 && film.tags[0] == film.tags[1])
        film.tags.removeLast();
    // A third of the catalogue is animated: the second feed channel.
    if (id % 3 == 1)
        film.tags << QStringLiteral("漫剧");
    // 7 and 35 share a factor, so the count is one of 6, 13, 20, 27 and 34: id 4 gives 6 + 28 =
    // 34, id 5 gives 6 + 0.
    film.episodeCount = 6 + (id * 7) % 35;
    film.price = 10 * (1 + id % 5);
    film.description = QStringLiteral("第%1部短剧：%2，共%3集。").arg(id).arg(film.title).arg(film.episodeCount);
    film.baseLikes = (id * 37) % 500 + 3;
    film.baseFavorites = (id * 13) % 100;
    film.landscape = id % 5 == 0;
    return film;
}

QList<Film> build()
{
    QList<Film> all;
    for (int id = 1; id <= filmCount; ++id)
        all.append(make(id));
    return all;
}
}

const QList<Film> &films()
{
    static const QList<Film> all = build();
    return all;
}

const Film *find(int id)
{
    if (id < 1 || id > filmCount)
        return nullptr;
    // Works because the list holds the ids from 1 without a gap, so id 1 sits at position 0.
    return &films().at(id - 1);
}

bool isFree(const Film &film, int ep)
{
    if (film.id == allLockedFilm)
        return false;
    if (film.id == lateFreeFilm)
        return ep >= 4 && ep <= 6;
    return ep >= 1 && ep <= freeEpisodes;
}

bool isPlayable(const Film &film, int ep)
{
    if (ep < 1 || ep > film.episodeCount)
        return false;
    // Film 3 has 6 + 21 = 27 episodes, so 26 and 27 are refused. Whether an episode is free is a
    // separate question for isFree().
    return film.id % 3 != 0 || ep <= film.episodeCount - 2;
}

QList<int> episodeOrder(const Film &film)
{
    QList<int> order;
    for (int ep = 1; ep <= film.episodeCount; ++ep)
        order.append(ep);
    if (film.id == reversedEpisodesFilm)
        std::reverse(order.begin(), order.end());
    return order;
}

int episodeSeconds(const Film &film, int ep)
{
    return 1 + (film.id + ep) % 4;
}

QString cover(const Film &film, const QUrl &apiBase, const QUrl &mediaBase)
{
    const QString name = QString::number(film.id) + QStringLiteral(".jpg");
    if (film.id % 10 == 0)
        return {};
    if (film.id == 7 || film.id == 27)
        return name;
    // The path starts with a slash, so resolved() keeps the scheme and host of the base and
    // replaces its whole path.
    if (film.id == 5 || film.id == 25)
        return mediaBase.resolved(QUrl(QStringLiteral("/covers/") + name)).toString();
    if (film.id == 45)
        return apiBase.resolved(QUrl(QStringLiteral("/covers/") + name)).toString();
    return QStringLiteral("/covers/") + name;
}

QList<int> search(const QString &sort, const QString &q, const QString &category)
{
    QList<const Film *> matches;
    for (const Film &film : films()) {
        if (!q.isEmpty() && !film.tags.contains(q) && !film.title.contains(q))
            continue;
        if (!category.isEmpty() && !film.tags.contains(category))
            continue;
        matches.append(&film);
    }
    if (sort == QLatin1String("new")) {
        std::stable_sort(matches.begin(), matches.end(), [](const Film *a, const Film *b) { return a->id > b->id; });
    } else if (sort == QLatin1String("hot")) {
        // Film 27 comes first: 27 * 37 % 500 = 499, plus 3 makes 502 likes. No two of the 64 films
        // tie, because 37 and 500 have no common factor.
        std::stable_sort(matches.begin(), matches.end(),
                         [](const Film *a, const Film *b) { return a->baseLikes > b->baseLikes; });
    }
    QList<int> ids;
    for (const Film *film : matches)
        ids.append(film->id);
    return ids;
}

QList<int> theater(const QString &channel)
{
    const QString comic = QStringLiteral("漫剧");
    if (channel == QLatin1String("discover") || channel == QLatin1String("rank"))
        return search(QStringLiteral("hot"), {}, {});
    if (channel == QLatin1String("new"))
        return search(QStringLiteral("new"), {}, {});
    QList<const Film *> matches;
    for (const Film &film : films()) {
        // Prices run from 10 to 50, so "vip" takes the ids whose remainder by 5 is 3 or 4. A key
        // that fits no condition leaves the list empty, as "live" does.
        const bool take = (channel == QLatin1String("short") && !film.tags.contains(comic))
                          || (channel == QLatin1String("comic") && film.tags.contains(comic))
                          || (channel == QLatin1String("vip") && film.price >= 40)
                          || (channel == QLatin1String("free") && film.id % 4 == 0)
                          || (channel == QLatin1String("original") && film.id % 7 == 0)
                          || channel == QLatin1String("wish");
        if (take)
            matches.append(&film);
    }
    if (channel == QLatin1String("wish")) {
        std::stable_sort(matches.begin(), matches.end(),
                         [](const Film *a, const Film *b) { return a->baseFavorites > b->baseFavorites; });
    }
    QList<int> ids;
    for (const Film *film : matches)
        ids.append(film->id);
    return ids;
}

QStringList categories()
{
    QStringList list;
    for (const char16_t *genre : genres)
        list.append(QString::fromUtf16(genre));
    list.append(QStringLiteral("漫剧"));
    return list;
}

QList<TheaterChannel> theaterChannels()
{
    return {
        {QStringLiteral("discover"), QStringLiteral("找剧")},
        {QStringLiteral("short"), QStringLiteral("短剧")},
        {QStringLiteral("comic"), QStringLiteral("漫剧")},
        {QStringLiteral("vip"), QStringLiteral("VIP专区")},
        {QStringLiteral("free"), QStringLiteral("免费视频")},
        {QStringLiteral("original"), QStringLiteral("柚岚原创")},
        {QStringLiteral("new"), QStringLiteral("新剧")},
        {QStringLiteral("rank"), QStringLiteral("排行榜")},
        {QStringLiteral("wish"), QStringLiteral("心愿榜")},
        {QStringLiteral("live"), QStringLiteral("直播"), false},
    };
}

QStringList hotWords()
{
    QStringList words{QStringLiteral("重生"), QStringLiteral("甜宠"), QStringLiteral("战神"), QStringLiteral("漫剧")};
    for (int id : search(QStringLiteral("hot"), {}, {}).mid(0, 10))
        words.append(find(id)->title);
    return words;
}

QList<int> recommendationOrder(qint64 seed, int previous)
{
    QList<int> ids;
    for (const Film &film : films())
        ids.append(film.id);
    // Only the low 32 bits of the seed count, so seeds that agree in them give the same order. The
    // loop is a Fisher-Yates shuffle: position i swaps with one drawn from 0 to i.
    QRandomGenerator generator(quint32(seed & 0xffffffff));
    for (qsizetype i = ids.size() - 1; i > 0; --i)
        std::swap(ids[i], ids[qsizetype(generator.bounded(quint32(i + 1)))]);
    if (ids.size() > 1 && ids.first() == previous)
        std::swap(ids[0], ids[1]);
    return ids;
}

QList<Comment> comments(const Film &film, int ep)
{
    QList<Comment> list;
    // Film 1 gets 7 visible comments and 1 held one, ids 1001 to 1008, the held one last. k also
    // advances past comments of other episodes, so a comment keeps its id whether one episode or
    // the whole film is asked for.
    const int visibleCount = (film.id * 7) % 30;
    const int heldCount = film.id % 4;
    for (int k = 0; k < visibleCount + heldCount; ++k) {
        Comment comment;
        comment.id = film.id * 1000 + k + 1;
        comment.ep = 1 + k % film.episodeCount;
        comment.visible = k < visibleCount;
        if (ep != 0 && comment.ep != ep)
            continue;
        // Origins as the comment sheet tells them apart.
        static const char *const sources[] = {"local", "", "imported", "weibo"};
        QJsonArray replies;
        if (k % 5 == 0)
            replies.append(QJsonObject{{QStringLiteral("nickname"), QString::fromUtf16(nicknames[(k + 1) % 6])},
                                       {QStringLiteral("content"), QStringLiteral("同感")}});
        // The JSON does not say whether the comment is held, so a caller has to look at `visible`
        // for that.
        comment.json = QJsonObject{
            {QStringLiteral("id"), comment.id},
            {QStringLiteral("ep"), comment.ep},
            {QStringLiteral("nickname"), QString::fromUtf16(nicknames[k % 6])},
            {QStringLiteral("source"), QString::fromLatin1(sources[k % 4])},
            {QStringLiteral("content"), QString::fromUtf16(remarks[(film.id + k) % 6])},
            {QStringLiteral("replies"), replies},
        };
        list.append(comment);
    }
    return list;
}
}
