/*
 * Answers the requests about finding, playing and remembering films. routeWatching picks the
 * handler by path and checks the method, except for likes and comments, whose handlers tell the
 * methods apart themselves. Most handlers start from watcher, which reads the account's state from
 * the database once per request; film data comes from Catalogue, and filmJson and filmPage give
 * the lists their common shape. Changes to the account go straight to the database, so a snapshot
 * taken earlier in the same request does not show them. Handlers that make several dependent
 * writes put them in one transaction.
 */
#include "ServiceCore.h"

#include <QJsonArray>
#include <QPointer>

// Returns an empty optional when no path matches, which is different from a 405 for a known path.
// Fixed paths are compared first, the ones holding a film id are split and parsed last.
std::optional<Reply> LocalService::Private::routeWatching(const QString &method, const QString &path,
                                                          const RecordedRequest &recorded)
{
    const auto only = [&method](const char *allowed) { return method == QLatin1String(allowed); };
    const Reply wrongMethod = Reply::error(405, QStringLiteral("不支持的请求方式"));
    if (path == QLatin1String("/recommendations"))
        return only("GET") ? recommendations(recorded) : wrongMethod;
    if (path == QLatin1String("/catalog"))
        return only("GET") ? catalog(recorded) : wrongMethod;
    if (path == QLatin1String("/play"))
        return only("POST") ? play(recorded) : wrongMethod;
    if (path == QLatin1String("/progress"))
        return only("POST") ? progress(recorded) : wrongMethod;
    if (path == QLatin1String("/favorite"))
        return only("POST") ? favorite(recorded) : wrongMethod;
    if (path == QLatin1String("/search")) {
        // Only the sort and the keyword are read here; filmPage decodes the same raw query again
        // for "page" and "size". The keyword is trimmed, so one made of spaces searches like an
        // empty one.
        const QHash<QString, QString> query = formDecode(recorded.rawQuery);
        return only("GET") ? filmPage(Catalogue::search(query.value(QStringLiteral("sort")),
                                                        query.value(QStringLiteral("kw")).trimmed(), {}),
                                      recorded)
                           : wrongMethod;
    }
    if (path == QLatin1String("/theater")) {
        const QString channel = formDecode(recorded.rawQuery).value(QStringLiteral("channel"));
        return only("GET") ? filmPage(Catalogue::theater(channel), recorded) : wrongMethod;
    }
    if (path == QLatin1String("/history") || path == QLatin1String("/favorites") || path == QLatin1String("/likes")
        || path == QLatin1String("/purchases"))
        return only("GET") ? personalList(path, recorded) : wrongMethod;
    if (path == QLatin1String("/profile/links"))
        return only("GET") ? profileLinks() : wrongMethod;
    if (path == QLatin1String("/hotwords")) {
        if (!only("GET"))
            return wrongMethod;
        const auto limit = queryInt(formDecode(recorded.rawQuery), QStringLiteral("limit"), 12);
        // Negative limits have to be refused before mid(), which takes a length of -1 as
        // "everything". A limit of 0 gives an empty list, and 500 is cut to 100.
        if (!limit || *limit < 0)
            return Reply::error(400, badRequest);
        QJsonArray words;
        for (const QString &word : Catalogue::hotWords().mid(0, qsizetype(qMin<qint64>(*limit, 100))))
            words.append(word);
        return Reply::json(QJsonObject{{QStringLiteral("items"), words}});
    }
    if (path == QLatin1String("/home")) {
        if (!only("GET"))
            return wrongMethod;
        QJsonArray hero;
        const std::optional<Watching> state = watcher(recorded);
        // The ids come from the catalogue itself, so find() is dereferenced without a check.
        // mid(0, 3) copes with fewer than three films.
        for (const int id : Catalogue::search(QStringLiteral("hot"), {}, {}).mid(0, 3))
            hero.append(filmJson(*Catalogue::find(id), state ? &*state : nullptr));
        return Reply::json(QJsonObject{{QStringLiteral("hero"), hero}});
    }

    // "/video/<id>", "/video/<id>/like", "/comments/<id>"
    const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (parts.size() >= 2 && parts.size() <= 3) {
        bool numeric = false;
        const int id = parts[1].toInt(&numeric);
        // toInt also accepts a sign, so "+7" would otherwise reach the same film as "7". A number
        // too large for int fails to parse and ends as no match.
        const bool digitsOnly = numeric && !parts[1].startsWith(QLatin1Char('+')) && !parts[1].startsWith(QLatin1Char('-'));
        if (digitsOnly && parts[0] == QLatin1String("video") && parts.size() == 2)
            return only("GET") ? video(id, recorded) : wrongMethod;
        // parts[2] exists here: with a numeric id, a two-part "video" path has already returned
        // above, so three parts remain.
        if (digitsOnly && parts[0] == QLatin1String("video") && parts[2] == QLatin1String("like"))
            return likeState(id, method, recorded);
        if (digitsOnly && parts[0] == QLatin1String("comments") && parts.size() == 2)
            return commentList(id, method, recorded);
    }
    return std::nullopt;
}


// Gathers what the database holds about the requesting account into one Watching. It is empty when
// the request has no owner or the account is not found, and callers treat that as not signed in:
// some refuse with 401, others answer without personal data.
std::optional<Watching> LocalService::Private::watcher(const RecordedRequest &recorded)
{
    const QString username = owner(recorded);
    const std::optional<Account> found = username.isEmpty() ? std::nullopt : account(username);
    if (!found)
        return std::nullopt;
    Watching state;
    state.username = username;
    state.coins = found->coins;
    for (const QVariantList &row : db.rows(QStringLiteral("SELECT film, ep FROM unlocked WHERE username = ?"), {username}))
        state.unlocked.insert(episodeKey(row[0].toInt(), row[1].toInt()));
    // Progress is keyed by film, with the episode and the seconds as a pair; filmJson reads them
    // back as "ep" and "position".
    for (const QVariantList &row :
         db.rows(QStringLiteral("SELECT film, ep, seconds FROM progress WHERE username = ?"), {username}))
        state.progress.insert(row[0].toInt(), {row[1].toInt(), row[2].toInt()});
    // Maps the names stored in film_lists to the fields they fill, so one query serves all four
    // lists. The pointers refer to the local state and are used only before it is returned.
    const QHash<QString, QList<int> *> lists{{QStringLiteral("watched"), &state.watched},
                                             {QStringLiteral("liked"), &state.liked},
                                             {QStringLiteral("favorites"), &state.favorites},
                                             {QStringLiteral("purchased"), &state.purchased}};
    // Descending ids put the newest entry first, the order personalList pages through.
    for (const QVariantList &row :
         db.rows(QStringLiteral("SELECT list, film, ep FROM film_lists WHERE username = ? ORDER BY id DESC"), {username})) {
        // A list name outside the map yields a null pointer and its row is skipped.
        if (QList<int> *list = lists.value(row[0].toString()))
            list->append(row[1].toInt());
        // putFirst leaves one row per film in a list, so the episode of that row is the one bought
        // last.
        if (row[0].toString() == QLatin1String("purchased"))
            state.lastPurchase.insert(row[1].toInt(), row[2].toInt());
    }
    return state;
}

// Moves a film to the front of one of the account's lists, or adds it. Deleting the old row first
// keeps the film from appearing twice: with film 7 at id 10 and film 9 at id 11, putting 7 first
// removes row 10 and adds a row above 11, and the list reads 7, 9. The transaction joins the two
// steps and nests when the caller, such as play, already has one open.
void LocalService::Private::putFirst(const QString &username, const char *list, int film, int ep)
{
    // A new row has the highest id: the list's first.
    ServiceDatabase::Transaction transaction(db);
    db.exec(QStringLiteral("DELETE FROM film_lists WHERE username = ? AND list = ? AND film = ?"),
            {username, QString::fromLatin1(list), film});
    db.exec(QStringLiteral("INSERT INTO film_lists (username, list, film, ep) VALUES (?, ?, ?, ?)"),
            {username, QString::fromLatin1(list), film, ep});
    transaction.commit();
}

// Adds the accounts that like the film to the catalogue's starting number: a base of 120 and three
// rows give 123. The count is queried on each call, so calling it after a write includes that
// write. An unknown film has a base of 0.
int LocalService::Private::likesOf(int film)
{
    const Catalogue::Film *record = Catalogue::find(film);
    const int count = record ? record->baseLikes : 0;
    return count + db.value(QStringLiteral("SELECT COUNT(*) FROM film_lists WHERE list = 'liked' AND film = ?"), {film}).toInt();
}

// Works as likesOf does, over the "favorites" rows.
int LocalService::Private::favoritesOf(int film)
{
    const Catalogue::Film *record = Catalogue::find(film);
    const int count = record ? record->baseFavorites : 0;
    return count
           + db.value(QStringLiteral("SELECT COUNT(*) FROM film_lists WHERE list = 'favorites' AND film = ?"), {film}).toInt();
}

// The common shape of a film in every list and in the detail reply. watcher may be null for a
// visitor who is not signed in; then, as for a film without progress, the film starts at episode
// 1, second 0.
QJsonObject LocalService::Private::filmJson(const Catalogue::Film &film, const Watching *watcher) const
{
    // Where the account left off, for "continue watching".
    std::pair<int, int> saved{1, 0};
    if (watcher)
        saved = watcher->progress.value(film.id, saved);
    QJsonArray tags;
    for (const QString &tag : film.tags)
        tags.append(tag);
    return QJsonObject{
        {QStringLiteral("id"), film.id},
        {QStringLiteral("title"), film.title},
        {QStringLiteral("cover"), Catalogue::cover(film, QUrl(QStringLiteral("https://localhost:%1").arg(port)), mediaBase())},
        {QStringLiteral("tags"), tags},
        {QStringLiteral("ep_count"), film.episodeCount},
        {QStringLiteral("ep"), saved.first},
        {QStringLiteral("position"), saved.second},
    };
}

// The leading slash makes the path absolute, so resolved() keeps the media server's scheme, host
// and port and replaces any path. Film 3, episode 2 becomes "/media/3/2.mp4" there.
QUrl LocalService::Private::episodeURL(int film, int ep) const
{
    return mediaBase().resolved(QUrl(QStringLiteral("/media/%1/%2.mp4").arg(film).arg(ep)));
}

Reply LocalService::Private::cover(const QString &method, const QString &path)
{
    static const QString prefix = QStringLiteral("/covers/");
    if (!path.startsWith(prefix) || !path.endsWith(QLatin1String(".jpg")))
        return Reply::error(404, QStringLiteral("未找到"));
    if (method != QLatin1String("GET") && method != QLatin1String("HEAD"))
        return Reply::error(405, QStringLiteral("不支持的请求方式"));
    // Cuts off the prefix and the four characters of ".jpg": "/covers/12.jpg" leaves "12".
    const QString name = path.mid(prefix.size(), path.size() - prefix.size() - 4);
    bool ok = false;
    const int id = name.toInt(&ok);
    // A leading plus would parse as the same number, so it is refused. Requiring a film in the
    // catalogue also limits the poster cache below to one entry per film.
    if (!ok || name.startsWith(QLatin1Char('+')) || !Catalogue::find(id))
        return Reply::error(404, QStringLiteral("未找到"));
    Reply reply;
    if (id == Catalogue::htmlCoverFilm) {
        // A cover address that answers with a web page instead of a picture.
        reply.body = "<!DOCTYPE html><html><body><h1>404</h1></body></html>";
        reply.contentType = "text/html; charset=utf-8";
    } else {
        // A poster is generated on the first request for its film, GET or HEAD, and reused from
        // then on.
        auto it = posters.find(id);
        if (it == posters.end())
            it = posters.insert(id, MediaGenerator::posterJpeg(id));
        reply.body = *it;
        reply.contentType = "image/jpeg";
    }
    reply.headOnly = method == QLatin1String("HEAD");
    return reply;
}

// Pages through one ordering of the films by cursor instead of page number. The cursor holds just
// an offset, so a client has to repeat the same seed and previous with it for the pages to
// continue the same order. With 45 films and a size of 20, the replies carry "r20", then "r40",
// then five films with an empty cursor.
Reply LocalService::Private::recommendations(const RecordedRequest &recorded)
{
    const QHash<QString, QString> query = formDecode(recorded.rawQuery);
    const auto size = queryInt(query, QStringLiteral("size"), 20);
    const auto seed = queryInt(query, QStringLiteral("seed"), 0);
    const auto previous = queryInt(query, QStringLiteral("previous"), 0);
    if (!size || !seed || !previous || *size < 1)
        return Reply::error(400, badRequest);
    // The cursor is "r" and the offset of the next film in the seed's order.
    const QString after = query.value(QStringLiteral("after"));
    qint64 offset = 0;
    if (!after.isEmpty()) {
        bool ok = false;
        // Without the leading "r" ok stays false, and text such as "rabc" makes toLongLong clear
        // it, so both end in the 400 below. A missing or empty cursor starts at offset 0.
        offset = after.startsWith(QLatin1Char('r')) ? after.mid(1).toLongLong(&ok) : -1;
        if (!ok || offset < 0)
            return Reply::error(400, QStringLiteral("推荐已过期，请刷新"));
    }
    const QList<int> order = Catalogue::recommendationOrder(*seed, int(*previous));
    // Sizes above 50 are cut, not refused.
    const qint64 pageSize = qMin<qint64>(*size, 50);
    const std::optional<Watching> state = watcher(recorded);
    QJsonArray items;
    for (qint64 i = offset; i < order.size() && i < offset + pageSize; ++i)
        items.append(filmJson(*Catalogue::find(order[i]), state ? &*state : nullptr));
    // Counts the films really added, so a short last page lands exactly on the end. An offset past
    // the end gives no items, and more is false.
    const qint64 next = offset + items.size();
    const bool more = next < order.size();
    return Reply::json(QJsonObject{
        {QStringLiteral("items"), items},
        {QStringLiteral("next_cursor"), more ? QStringLiteral("r%1").arg(next) : QString()},
        {QStringLiteral("has_more"), more},
    });
}

Reply LocalService::Private::catalog(const RecordedRequest &recorded)
{
    const QHash<QString, QString> query = formDecode(recorded.rawQuery);
    // The keyword is "q" here and is passed on untrimmed, unlike "kw" in "/search".
    const QList<int> ids = Catalogue::search(query.value(QStringLiteral("sort")), query.value(QStringLiteral("q")),
                                             query.value(QStringLiteral("category")));
    // The categories travel as the extra object, which filmPage completes with the page's own
    // members.
    return filmPage(ids, recorded,
                    QJsonObject{{QStringLiteral("categories"), QJsonArray::fromStringList(Catalogue::categories())}});
}

// One page of films by "page" (from 1) and "size" (at most 50).
Reply LocalService::Private::filmPage(const QList<int> &ids, const RecordedRequest &recorded, QJsonObject extra)
{
    const QHash<QString, QString> query = formDecode(recorded.rawQuery);
    const auto size = queryInt(query, QStringLiteral("size"), 20);
    const auto page = queryInt(query, QStringLiteral("page"), 1);
    // A value that queryInt does not return as a number and a size or page below 1 are refused
    // alike; a size above 50 is only cut down.
    if (!size || !page || *size < 1 || *page < 1)
        return Reply::error(400, badRequest);
    const qint64 pageSize = qMin<qint64>(*size, 50);
    // Pages count from 1: page 3 of size 20 starts at index 40. With 45 films it holds five, and
    // 40 + 5 < 45 is false, so has_more ends there. Page 4 starts at 60 and is simply empty.
    const qint64 first = (*page - 1) * pageSize;
    const std::optional<Watching> state = watcher(recorded);
    QJsonArray items;
    for (qint64 i = first; i < ids.size() && i < first + pageSize; ++i)
        items.append(filmJson(*Catalogue::find(ids[i]), state ? &*state : nullptr));
    // extra is the caller's object taken by value. A member of the same name in it would be
    // replaced by the ones set here.
    extra.insert(QStringLiteral("items"), items);
    extra.insert(QStringLiteral("total"), ids.size());
    extra.insert(QStringLiteral("page"), *page);
    extra.insert(QStringLiteral("has_more"), first + items.size() < ids.size());
    return Reply::json(extra);
}

// Films of the account, latest first. Purchases carry the episode bought
// last as "ep", so the list opens where the purchase was.
Reply LocalService::Private::personalList(const QString &path, const RecordedRequest &recorded)
{
    const std::optional<Watching> state = watcher(recorded);
    if (!state)
        return Reply::error(401, signInFirst);
    if (path == QLatin1String("/purchases")) {
        // filmPage knows nothing of purchases, so its finished reply is parsed again and two
        // members of each film are rewritten. An error reply, such as for a bad page, is passed on
        // untouched.
        Reply reply = filmPage(state->purchased, recorded);
        if (reply.status != 200)
            return reply;
        QJsonObject object = QJsonDocument::fromJson(reply.body).object();
        QJsonArray items = object.value(QStringLiteral("items")).toArray();
        for (qsizetype i = 0; i < items.size(); ++i) {
            QJsonObject film = items[i].toObject();
            const int id = film.value(QStringLiteral("id")).toInt();
            const int bought = state->lastPurchase.value(id, 1);
            // The saved position counts only if it belongs to the bought episode. With episode 8
            // bought, progress at episode 8, second 90 gives position 90, while progress at
            // episode 5, second 90 gives episode 8 from 0.
            const auto saved = state->progress.value(id, {bought, 0});
            film.insert(QStringLiteral("ep"), bought);
            film.insert(QStringLiteral("position"), saved.first == bought ? saved.second : 0);
            // film is a copy taken out of the array, so it has to be stored back; the same goes
            // for items in object below.
            items[i] = film;
        }
        object.insert(QStringLiteral("items"), items);
        return Reply::json(object);
    }
    if (path == QLatin1String("/likes"))
        return filmPage(state->liked, recorded);
    // routeWatching lets four paths in, so what is neither purchases, likes nor history is
    // favorites.
    return filmPage(path == QLatin1String("/history") ? state->watched : state->favorites, recorded);
}

// The server-configured links of the profile; "theater" lists the channels of
// the theater tab, one of them switched off.
Reply LocalService::Private::profileLinks() const
{
    QJsonArray theater;
    for (const auto &[key, title, enabled] : Catalogue::theaterChannels()) {
        theater.append(QJsonObject{{QStringLiteral("key"), key},
                                   {QStringLiteral("title"), title},
                                   {QStringLiteral("enabled"), enabled}});
    }
    QJsonObject links{{QStringLiteral("theater"), theater}};
    // addStudioLinks takes links by reference and fills in its "tools" member.
    addStudioLinks(*this, links);
    addMineLinks(*this, links);
    // The floating promotion, read by the studio and Mine tabs alike.
    links.insert(QStringLiteral("campaign"), QJsonObject{
        {QStringLiteral("enabled"), true},
        {QStringLiteral("floating"), true},
        {QStringLiteral("title"), QStringLiteral("柚岚短剧会员")},
        {QStringLiteral("subtitle"), QStringLiteral("开通会员 畅看全部短剧")},
        {QStringLiteral("action"), QStringLiteral("vip")},
    });
    return Reply::json(links);
}

// Gives the detail page: the list form of the film plus its episodes and price. It works without
// an account, with nothing unlocked and no favorite.
Reply LocalService::Private::video(int id, const RecordedRequest &recorded)
{
    const Catalogue::Film *film = Catalogue::find(id);
    if (!film)
        return Reply::error(404, filmMissing);
    const std::optional<Watching> state = watcher(recorded);
    QJsonArray episodes;
    for (const int ep : Catalogue::episodeOrder(*film)) {
        episodes.append(QJsonObject{
            {QStringLiteral("ep"), ep},
            {QStringLiteral("free"), Catalogue::isFree(*film, ep)},
            {QStringLiteral("unlocked"), state && state->unlocked.contains(episodeKey(id, ep))},
            {QStringLiteral("playable"), Catalogue::isPlayable(*film, ep)},
        });
    }
    QJsonObject object = filmJson(*film, state ? &*state : nullptr);
    object.insert(QStringLiteral("eps"), episodes);
    object.insert(QStringLiteral("description"), film->description);
    object.insert(QStringLiteral("ep_price"), film->price);
    object.insert(QStringLiteral("favorite"), state && state->favorites.contains(id));
    return Reply::json(QJsonObject{{QStringLiteral("video"), object}});
}

// Answers with the episode's URL, charging for it if needed and allowed. The checks run from the
// request's form to the film, the episode and its availability, and only then to money, so an
// episode that is not playable is refused before any charge. Free episodes need no account; a
// locked one needs an account, the client's consent and enough coins, in that order.
Reply LocalService::Private::play(const RecordedRequest &recorded)
{
    const auto body = jsonBody(recorded.body);
    if (!body)
        return Reply::error(400, badRequest);
    const auto id = jsonInteger(body->value(QStringLiteral("video_id")));
    const auto ep = jsonInteger(body->value(QStringLiteral("ep")));
    const QJsonValue allowValue = body->value(QStringLiteral("allow_charge"));
    // allow_charge may be left out, which counts as false. A null, a number or a string is
    // refused, so a charge is not started by a loosely typed value.
    if (!id || !ep || !(allowValue.isUndefined() || allowValue.isBool()))
        return Reply::error(400, badRequest);
    const bool allowCharge = allowValue.toBool(false);
    const Catalogue::Film *film = Catalogue::find(int(*id));
    if (!film)
        return Reply::error(404, filmMissing);
    // Compared before the narrowing to int below, so a huge episode number is refused instead of
    // wrapping into range.
    if (*ep < 1 || *ep > film->episodeCount)
        return Reply::error(404, QStringLiteral("该集不存在"));
    const int number = int(*ep);
    if (!Catalogue::isPlayable(*film, number))
        return Reply::error(409, QStringLiteral("该集暂未上线"));

    std::optional<Watching> state = watcher(recorded);
    QJsonObject reply{
        {QStringLiteral("video_id"), film->id},
        {QStringLiteral("ep"), number},
        {QStringLiteral("charged"), 0},
    };
    // An episode unlocked earlier is open again, so playing it a second time leaves "charged" at
    // 0.
    const bool open = Catalogue::isFree(*film, number) || (state && state->unlocked.contains(episodeKey(film->id, number)));
    if (!open) {
        // Sent with the refusals so that the client can show the price.
        const QJsonObject locked{{QStringLiteral("locked"), true}, {QStringLiteral("price"), film->price}};
        if (!state)
            return Reply::error(401, signInFirst, locked);
        if (!allowCharge)
            return Reply::error(402, QStringLiteral("解锁第 %1 集需要 %2 金币").arg(number).arg(film->price), locked);
        // An early answer from the snapshot that can name the balance. The UPDATE below repeats
        // the condition and is what decides.
        if (state->coins < film->price) {
            QJsonObject short_ = locked;
            short_.insert(QStringLiteral("coins"), state->coins);
            return Reply::error(402, QStringLiteral("金币不足"), short_);
        }
        // The charge and the unlock together, or neither.
        ServiceDatabase::Transaction transaction(db);
        int charged = 0;
        // Test and deduction are one statement, so coins cannot drop below zero even if the
        // balance changed since the snapshot was read. In that case no row matches, charged stays
        // 0 and the request ends in 402. Returning before commit rolls back whatever was done.
        if (!db.exec(QStringLiteral("UPDATE accounts SET coins = coins - ? WHERE username = ? AND coins >= ?"),
                     {film->price, state->username, film->price}, &charged))
            return Reply::error(503, storeBusy);
        if (charged != 1)
            return Reply::error(402, QStringLiteral("金币不足"), locked);
        // A matching row that already exists is left as it is instead of causing an error.
        if (!db.exec(QStringLiteral("INSERT OR IGNORE INTO unlocked (username, film, ep) VALUES (?, ?, ?)"),
                     {state->username, film->id, number}))
            return Reply::error(503, storeBusy);
        // Its own transaction nests inside this one, so the purchase entry is undone together with
        // the charge if the commit does not happen.
        putFirst(state->username, "purchased", film->id, number);
        if (!transaction.commit())
            return Reply::error(503, storeBusy);
        // The snapshot predates the charge, so it is adjusted for the reply: 50 coins and a price
        // of 12 report charged 12 and coins 38.
        state->coins -= film->price;
        reply.insert(QStringLiteral("charged"), film->price);
    }
    // A visitor without an account gets no "coins" member at all.
    if (state)
        reply.insert(QStringLiteral("coins"), state->coins);
    reply.insert(QStringLiteral("url"), episodeURL(film->id, number).toString());
    return Reply::json(reply);
}

// Saves where the account stopped in a film and moves the film to the front of its history. The
// account is checked before the body, so a request that lacks both gets the 401.
Reply LocalService::Private::progress(const RecordedRequest &recorded)
{
    const QString username = owner(recorded);
    if (username.isEmpty() || !hasAccount(username))
        return Reply::error(401, signInFirst);
    const auto body = jsonBody(recorded.body);
    if (!body)
        return Reply::error(400, badRequest);
    const auto id = jsonInteger(body->value(QStringLiteral("video_id")));
    const auto ep = jsonInteger(body->value(QStringLiteral("ep")));
    const auto position = jsonInteger(body->value(QStringLiteral("position")));
    if (!id || !ep || !position || *position < 0)
        return Reply::error(400, badRequest);
    const Catalogue::Film *film = Catalogue::find(int(*id));
    if (!film)
        return Reply::error(404, filmMissing);
    if (*ep < 1 || *ep > film->episodeCount)
        return Reply::error(400, QStringLiteral("该集不存在"));
    ServiceDatabase::Transaction transaction(db);
    // The position is capped at 1 << 30, which is 1073741824, so that the conversion to int cannot
    // wrap: 5000000000 is stored as the cap.
    db.exec(QStringLiteral("INSERT OR REPLACE INTO progress (username, film, ep, seconds) VALUES (?, ?, ?, ?)"),
            {username, film->id, int(*ep), int(qMin<qint64>(*position, 1 << 30))});
    // Within the same transaction, so the position and the history entry are committed together.
    putFirst(username, "watched", film->id);
    if (!transaction.commit())
        return Reply::error(503, storeBusy);
    return Reply::json(QJsonObject{{QStringLiteral("ok"), true}});
}

// Reads the like state with GET and sets it with PUT. The film is looked up first, so an unknown
// one is a 404 whatever the method. PUT names the wanted state, unlike the toggle in favorite, so
// repeating it leaves the account with the same like and the count unchanged.
Reply LocalService::Private::likeState(int id, const QString &method, const RecordedRequest &recorded)
{
    const Catalogue::Film *film = Catalogue::find(id);
    if (!film)
        return Reply::error(404, filmMissing);
    const std::optional<Watching> state = watcher(recorded);
    if (method == QLatin1String("PUT")) {
        if (!state)
            return Reply::error(401, signInFirst);
        const auto body = jsonBody(recorded.body);
        // "liked" has to be a JSON boolean; a missing member or a 1 is refused.
        if (!body || !body->value(QStringLiteral("liked")).isBool())
            return Reply::error(400, badRequest);
        const bool liked = body->value(QStringLiteral("liked")).toBool();
        if (liked)
            putFirst(state->username, "liked", id);
        else
            db.exec(QStringLiteral("DELETE FROM film_lists WHERE username = ? AND list = 'liked' AND film = ?"),
                    {state->username, id});
        // likesOf queries after the write, so the number already includes this change. The
        // snapshot in state does not.
        return Reply::json(QJsonObject{{QStringLiteral("liked"), liked},
                                       {QStringLiteral("likes"), likesOf(id)}});
    }
    if (method != QLatin1String("GET"))
        return Reply::error(405, QStringLiteral("不支持的请求方式"));
    // Open to visitors without an account, who see the counts with both flags false.
    return Reply::json(QJsonObject{
        {QStringLiteral("liked"), state && state->liked.contains(id)},
        {QStringLiteral("likes"), likesOf(id)},
        {QStringLiteral("favorites"), favoritesOf(id)},
        {QStringLiteral("favorite"), state && state->favorites.contains(id)},
        {QStringLiteral("comments_count"), Catalogue::comments(*film, 0).size()},
    });
}

Reply LocalService::Private::favorite(const RecordedRequest &recorded)
{
    const QString username = owner(recorded);
    if (username.isEmpty() || !hasAccount(username))
        return Reply::error(401, signInFirst);
    const auto body = jsonBody(recorded.body);
    // A body that does not parse and a missing or non-integer id both leave this empty and share
    // the 400 below.
    const auto id = body ? jsonInteger(body->value(QStringLiteral("video_id"))) : std::nullopt;
    if (!id)
        return Reply::error(400, badRequest);
    if (!Catalogue::find(int(*id)))
        return Reply::error(404, filmMissing);
    const int film = int(*id);
    // A toggle: the request names the film, not the wanted state.
    int removed = 0;
    // The delete doubles as the test: one removed row means the film was a favorite and now is
    // not, none means it has to be added. No earlier read is needed, and the reply's flag follows
    // from the same number.
    db.exec(QStringLiteral("DELETE FROM film_lists WHERE username = ? AND list = 'favorites' AND film = ?"),
            {username, film}, &removed);
    if (removed == 0)
        putFirst(username, "favorites", film);
    return Reply::json(QJsonObject{{QStringLiteral("favorite"), removed == 0},
                                   {QStringLiteral("favorites"), favoritesOf(film)}});
}

// POST takes in a new comment and needs an account; GET pages through the catalogue's comments and
// needs none. The list is built from Catalogue::comments, not from the table that POST writes to.
Reply LocalService::Private::commentList(int id, const QString &method, const RecordedRequest &recorded)
{
    const Catalogue::Film *film = Catalogue::find(id);
    if (!film)
        return Reply::error(404, filmMissing);
    if (method == QLatin1String("POST")) {
        const QString username = owner(recorded);
        if (username.isEmpty() || !hasAccount(username))
            return Reply::error(401, signInFirst);
        const auto body = jsonBody(recorded.body);
        if (!body || !body->value(QStringLiteral("content")).isString() || !jsonInteger(body->value(QStringLiteral("ep"))))
            return Reply::error(400, badRequest);
        // Counted as the app counts: characters as the user sees them.
        const qsizetype length = perceivedLength(body->value(QStringLiteral("content")).toString().trimmed());
        if (length < 2 || length > 300)
            return Reply::error(400, QStringLiteral("请输入 2 至 300 字"));
        // New comments wait for review and are not listed.
        if (!db.exec(QStringLiteral("INSERT INTO comments (username, film, ep, content, created_at) VALUES (?, ?, ?, ?, ?)"),
                     {username, film->id, *jsonInteger(body->value(QStringLiteral("ep"))),
                      body->value(QStringLiteral("content")).toString().trimmed(), QDateTime::currentSecsSinceEpoch()}))
            return Reply::error(503, storeBusy);
        return Reply::json(QJsonObject{{QStringLiteral("pending"), true}});
    }
    if (method != QLatin1String("GET"))
        return Reply::error(405, QStringLiteral("不支持的请求方式"));
    const QHash<QString, QString> query = formDecode(recorded.rawQuery);
    const auto ep = queryInt(query, QStringLiteral("ep"), 0);
    const auto page = queryInt(query, QStringLiteral("page"), 1);
    const auto size = queryInt(query, QStringLiteral("size"), 20);
    if (!ep || !page || !size || *ep < 0 || *page < 1 || *size < 1)
        return Reply::error(400, badRequest);
    // Hidden comments are dropped before paging, so a page is not left short by gaps. With 25
    // comments, 22 of them visible, and a size of 20, page 2 holds two items, total is 22,
    // display_total 25 and has_more false.
    QList<QJsonObject> visible;
    const QList<Catalogue::Comment> all = Catalogue::comments(*film, int(*ep));
    for (const Catalogue::Comment &comment : all) {
        if (comment.visible)
            visible.append(comment.json);
    }
    const qint64 pageSize = qMin<qint64>(*size, 50);
    // The same arithmetic as in filmPage: a page past the end is an empty list, not an error.
    const qint64 first = (*page - 1) * pageSize;
    QJsonArray items;
    for (qint64 i = first; i < visible.size() && i < first + pageSize; ++i)
        items.append(visible[i]);
    return Reply::json(QJsonObject{
        {QStringLiteral("items"), items},
        {QStringLiteral("total"), visible.size()},
        {QStringLiteral("display_total"), all.size()},
        {QStringLiteral("has_more"), first + items.size() < visible.size()},
    });
}
