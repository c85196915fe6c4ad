/*
 * Runs a watch screen's loads and playback as coroutines on one thread. A feed page picks a film,
 * the film's reply picks an episode, the episode's address starts the player, and the player's
 * events come back as ticks, an end or a failure. Whatever waits must check on waking that it
 * still counts: film loads, social counts and player events compare m_generation, which loadFilm
 * and dropLoads raise, while feed pages go by their cancel token. activate() has to come first,
 * because guard() refuses everything on an inactive screen. Progress has to be saved before
 * teardown(), which clears the m_loaded flag that saving depends on.
 */
#include "Playback.h"

#include "API.h"
#include "Defaults.h"
#include "Errors.h"
#include "Json.h"
#include "SessionKey.h"

#include <QJsonArray>
#include <QRandomGenerator>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {
const QString retrySuffix = QStringLiteral(" · 点击重试");
const QString autoplayKey = QStringLiteral("autoplay");
const QString feedAutoplayKey = QStringLiteral("feedAutoplay");
const QString openingKey = QStringLiteral("recommendation_opening");

// Watchable without paying: released, and either free or already bought.
bool playableNow(const Episode &episode)
{
    return episode.playable && (episode.free || episode.unlocked);
}

// "favorites", or "favorites_count" when that key is absent; only a number counts.
std::optional<qint64> readCount(const QJsonObject &state)
{
    // The presence of the key decides, not its value: a "favorites" that holds null or text gives
    // no count, even when "favorites_count" holds a number.
    const QString key = state.contains(QStringLiteral("favorites")) ? QStringLiteral("favorites")
                                                                      : QStringLiteral("favorites_count");
    if (!state.value(key).isDouble())
        return std::nullopt;
    return jsonInt(key, state);
}

QString filmPath(qint64 filmID)
{
    return QStringLiteral("/video/") + QString::number(filmID);
}
}

// With episode 1 locked, episode 2 free and 1 requested, the feed gets 2, while a film page gets 1
// and deals with the lock itself. A request for an episode that is not in the list falls back to
// the first one.
std::optional<Episode> chooseEpisode(const QList<Episode> &episodes, qint64 requested, bool feedChooses)
{
    if (episodes.isEmpty())
        return std::nullopt;
    const auto current = std::find_if(episodes.cbegin(), episodes.cend(),
                                      [requested](const Episode &e) { return e.id == requested; });
    if (feedChooses) {
        if (current != episodes.cend() && playableNow(*current))
            return *current;
        const auto watchable = std::find_if(episodes.cbegin(), episodes.cend(), playableNow);
        if (watchable != episodes.cend())
            return *watchable;
    }
    // The feed also lands here when nothing is watchable, so that the caller still has an episode
    // whose lock or missing release it can report.
    if (current != episodes.cend())
        return *current;
    return episodes.first();
}

// Members are initialised in the order of their declaration, so m_isFeed reads `film` before
// m_film is moved out of it. The flag stays fixed: a feed that later holds a film is still a feed.
// Nothing loads until activate().
Playback::Playback(std::optional<Film> film, qint64 ep, qint64 position, Player *player,
                   PlaybackTimings timings, QObject *parent)
    : QObject(parent),
      m_player(player),
      m_isFeed(!film.has_value()),
      m_timings(std::move(timings)),
      m_film(std::move(film)),
      m_ep(ep),
      m_position(double(position))
{
    Q_ASSERT(m_player);
    if (!m_player->parent())
        m_player->setParent(this);
    m_recommendationSeed = drawSeed();
    m_previousOpening = storedOpening();
}

Playback::~Playback()
{
    // Loads and timers end with the model; saves already queued go on.
    if (m_request)
        m_request->cancel();
    if (m_catalogRequest)
        m_catalogRequest->cancel();
    if (m_frameTimeout)
        m_frameTimeout->cancel();
    QObject::disconnect(m_failedPlayback);
    QObject::disconnect(m_end);
    // A player with a parent of its own can outlive this object, so the observer is taken off by
    // hand. A player that is a child still exists here, since QObject deletes children after this
    // body has run.
    if (m_ticks && m_player)
        m_player->removeTimeObserver(*m_ticks);
}

// ---- field access ----------------------------------------------------------

namespace {
template<typename T>
QVariantList variantList(const QList<T> &values)
{
    QVariantList list;
    list.reserve(values.size());
    for (const T &value : values)
        list.append(QVariant::fromValue(value));
    return list;
}
}

QVariant Playback::filmValue() const
{
    return m_film ? QVariant::fromValue(*m_film) : QVariant();
}

QVariantList Playback::episodeValues() const
{
    return variantList(m_episodes);
}

QVariant Playback::favoritesCountValue() const
{
    return m_favoritesCount ? QVariant::fromValue(*m_favoritesCount) : QVariant();
}

QVariantList Playback::filmValues() const
{
    return variantList(m_films);
}

// An equal value emits nothing, so handlers may set the same state again at no cost to the view.
// The member is stored before the signal goes out, so a slot that reads the property sees the new
// value.
#define PLAYBACK_SETTER(Name, Type, member, signal) \
    void Playback::Name(Type value)                 \
    {                                               \
        if (member == value)                        \
            return;                                 \
        member = value;                             \
        emit signal();                              \
    }

PLAYBACK_SETTER(setEp, qint64, m_ep, epChanged)
PLAYBACK_SETTER(setSummary, const QString &, m_summary, summaryChanged)
PLAYBACK_SETTER(setPrice, qint64, m_price, priceChanged)
PLAYBACK_SETTER(setPosition, double, m_position, positionChanged)
PLAYBACK_SETTER(setDuration, double, m_duration, durationChanged)
PLAYBACK_SETTER(setAspect, double, m_aspect, aspectChanged)
PLAYBACK_SETTER(setPaused, bool, m_paused, pausedChanged)
PLAYBACK_SETTER(setEnded, bool, m_ended, endedChanged)
PLAYBACK_SETTER(setStatus, const QString &, m_status, statusChanged)
PLAYBACK_SETTER(setLocked, bool, m_locked, lockedChanged)
PLAYBACK_SETTER(setLiked, bool, m_liked, likedChanged)
PLAYBACK_SETTER(setFavorite, bool, m_favorite, favoriteChanged)
PLAYBACK_SETTER(setLikes, qint64, m_likes, likesChanged)
PLAYBACK_SETTER(setFavoritesCount, std::optional<qint64>, m_favoritesCount, favoritesCountChanged)
PLAYBACK_SETTER(setComments, qint64, m_comments, commentsChanged)
PLAYBACK_SETTER(setChannel, int, m_channel, channelChanged)
PLAYBACK_SETTER(setSocialReady, bool, m_socialReady, socialReadyChanged)
PLAYBACK_SETTER(setHasFrame, bool, m_hasFrame, hasFrameChanged)
PLAYBACK_SETTER(setFilm, std::optional<Film>, m_film, filmChanged)
PLAYBACK_SETTER(setEpisodes, QList<Episode>, m_episodes, episodesChanged)
PLAYBACK_SETTER(setFilms, QList<Film>, m_films, filmsChanged)

#undef PLAYBACK_SETTER

void Playback::setDisplayItem(PlayerItem *item)
{
    // m_displayItem is a QPointer and turns null by itself when the item is destroyed; that change
    // emits no signal.
    if (m_displayItem == item)
        return;
    m_displayItem = item;
    emit displayItemChanged();
}

// ---- helpers ---------------------------------------------------------------

bool Playback::guard(quint64 g, const CancelToken &token) const
{
    // Work counts while the screen is active, no newer load has begun and its own token is not
    // cancelled. Player handlers pass no token and rely on the first two.
    return m_active && g == m_generation && !token.isCancelled();
}

bool Playback::feedAutoplay() const
{
    // Read from the settings at each call, so a change made while a load waits is seen at the next
    // check.
    return Defaults::standard().boolValue(feedAutoplayKey, true);
}

qint64 Playback::storedOpening()
{
    return Defaults::standard().integerValue(openingKey).value_or(0);
}

qint64 Playback::drawSeed()
{
    // The upper bound is exclusive: the seed lies between 0 and 2147483646.
    return QRandomGenerator::global()->bounded(2147483647);
}

std::chrono::milliseconds Playback::now() const
{
    if (m_timings.now)
        return m_timings.now();
    // A steady clock does not follow changes of the system time, so those can neither delay nor
    // hasten a periodic save. The value has a meaning only as a difference from another one.
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch());
}

QCoro::Task<void> Playback::feedPause(CancelToken token)
{
    return m_timings.feedPause ? m_timings.feedPause(std::move(token)) : sleepFor(m_timings.feedWait, std::move(token));
}

qint64 Playback::filmIndex() const
{
    // -1 stands for no film or for one that is not in the list. If a film is listed twice, its
    // first place counts.
    if (!m_film)
        return -1;
    for (qint64 i = 0; i < m_films.size(); ++i)
        if (m_films[i].id == m_film->id)
            return i;
    return -1;
}

qint64 Playback::episodeIndex() const
{
    // Compares episode numbers, not places, so gaps in the numbering do no harm: with episodes 1,
    // 2 and 5, number 5 has index 2.
    for (qint64 i = 0; i < m_episodes.size(); ++i)
        if (m_episodes[i].id == m_ep)
            return i;
    return -1;
}

// ---- film and episode loading ----------------------------------------------

void Playback::loadFilm(bool allowCharge)
{
    // A feed without a film needs a page first; fetchFeedPage then selects a film, and
    // selectFeedFilm comes back here.
    if (!m_film) {
        loadFeedPage(false);
        return;
    }
    // Cancelling alone would not stop a load that already has its reply and is about to go on; the
    // new number makes its next guard() fail.
    ++m_generation;
    if (m_request)
        m_request->cancel();
    const qint64 requested = m_ep;
    setStatus(QString());
    setLocked(false);
    setSocialReady(false);
    // toggleReaction releases its flag only within its own generation, so a reaction overtaken by
    // this load would leave the flag set and block that button.
    m_busyLike = false;
    m_busyFavorite = false;
    // On a retry or reload something may still be playing. Saving also copies the player's time to
    // m_position, from which startPlayback resumes, so it has to happen while the item is still
    // loaded.
    if (m_displayItem) {
        saveProgress();
        teardown();
    }
    m_request.emplace();
    const quint64 g = m_generation;
    const qint64 filmID = m_film->id;
    const CancelToken token = m_request->token();
    spawn([this, g, allowCharge, requested, filmID, token] { return fetchFilm(g, allowCharge, requested, filmID, token); });
}

// Wraps fetchFilmBody so that each way out of it passes through one cleanup. The prefetch task
// lives in this frame and the body borrows it by reference, which holds because the body is
// awaited here to its end.
QCoro::Task<void> Playback::fetchFilm(quint64 g, bool allowCharge, qint64 requested, qint64 filmID, CancelToken token)
{
    QPointer<Playback> self(this);
    // The prefetch is a child of the load: cancelled with it, and always
    // cancelled and finished before the load ends.
    CancelSource child;
    // Passes a cancellation of the load on to the prefetch; the link is cut once the prefetch has
    // ended.
    QMetaObject::Connection link;
    if (CancelState *notifier = token.notifier())
        link = QObject::connect(notifier, &CancelState::cancelled, notifier, [child]() mutable { child.cancel(); });

    std::optional<QCoro::Task<std::optional<QUrl>>> prefetch;
    std::exception_ptr failure;
    try {
        co_await fetchFilmBody(g, allowCharge, requested, filmID, token, child, prefetch);
    } catch (...) {
        // Kept for later, because C++ allows no co_await inside a catch block and the prefetch
        // must finish before the failure is shown.
        failure = std::current_exception();
    }
    if (prefetch) {
        // Left unused (a locked episode, a failure, no episode): still in its
        // pause, it would ask for an address after the load is over.
        child.cancel();
        // Neither the address nor an error of an unused prefetch matters any more; the await is
        // there just to see it end.
        try {
            co_await *prefetch;
        } catch (...) {
        }
    }
    QObject::disconnect(link);
    // A cancellation is never shown; a stale failure neither.
    if (failure && !isCancellation(failure) && self && self->guard(g, token))
        self->setStatus(describeFailure(failure) + retrySuffix);
}

QCoro::Task<void> Playback::fetchFilmBody(quint64 g, bool allowCharge, qint64 requested, qint64 filmID,
                                          CancelToken token, CancelSource child,
                                          std::optional<QCoro::Task<std::optional<QUrl>>> &prefetch)
{
    QPointer<Playback> self(this);
    if (!guard(g, token))
        co_return;
    const bool feed = m_isFeed;
    // A film page plays at once; the feed follows the user's setting, and with it off the film's
    // details still load but no address is requested.
    const bool autoplay = !feed || feedAutoplay();
    // QCoro tasks start when created, so the address request runs alongside the details request
    // and shortens the start. A load that may charge is left out: whether the episode needs paying
    // for is known only from the reply.
    if (autoplay && !allowCharge && requested >= 1)
        prefetch.emplace(prefetchPlayURL(filmID, requested, g, child.token()));

    const QJsonObject reply = co_await API::request(filmPath(filmID), API::defaultQuery, API::defaultMethod,
                                                    std::nullopt, token);
    // `self` is tested first, since the object may have been destroyed during the wait. This check
    // is repeated after each wait that is followed by use of the members.
    if (!self || !self->guard(g, token))
        co_return;
    const QJsonValue videoValue = reply.value(QStringLiteral("video"));
    if (!videoValue.isObject()) {
        setStatus(QStringLiteral("剧集加载失败") + retrySuffix);
        co_return;
    }
    const QJsonObject video = videoValue.toObject();
    // The page stays on the film it asked for: a reply with another "id", or
    // none, must not send later loads, saves and swipes to another film.
    Film film(video);
    film.id = filmID;
    setFilm(film);
    QList<Episode> episodes;
    for (const QJsonObject &item : jsonArray(QStringLiteral("eps"), video))
        episodes.append(Episode(item));
    // move(), neighbor() and the step to the next episode take the neighbour in this list as the
    // neighbour in number, so it has to be sorted. Equal numbers keep the order of the reply.
    std::stable_sort(episodes.begin(), episodes.end(), [](const Episode &a, const Episode &b) { return a.id < b.id; });
    setEpisodes(episodes);
    setSummary(jsonString(QStringLiteral("description"), video));
    setPrice(jsonInt(QStringLiteral("ep_price"), video));
    setFavorite(jsonBool(QStringLiteral("favorite"), video));

    // The feed chooses for itself until an episode has been selected in it; from then on that
    // selection is respected, even if it is locked.
    const std::optional<Episode> chosen = chooseEpisode(m_episodes, requested, feed && !m_selectedFeedEpisode);
    if (!chosen) {
        setStatus(QStringLiteral("暂无剧集"));
        co_return;
    }
    setEp(chosen->id);
    const qint64 chosenID = chosen->id;
    // The early request was for the requested episode: another one never uses it.
    if (chosenID != requested)
        child.cancel();
    // Runs apart from playback, so likes and counts also appear when the load stops below at a
    // lock, an unreleased episode or disabled autoplay.
    spawn([this, filmID, chosenID, g] { return loadSocial(filmID, chosenID, g); });

    if (!autoplay)
        co_return;
    if (!chosen->playable) {
        setStatus(QStringLiteral("该集暂未上线"));
        co_return;
    }
    // Coins may go only to the very episode that was asked for. If 7 is to be unlocked but the
    // list holds 1 to 6, episode 1 is chosen, `charged` is false, and a paid episode 1 ends in the
    // lock below instead of a purchase.
    const bool charged = !feed && allowCharge && chosenID == requested;
    if (!chosen->free && !chosen->unlocked && !charged) {
        setLocked(true);
        // The whole chain of + belongs to the second branch. Episode 12 at a price of 30 reads
        // "解锁第 12 集 · 30 金币"; m_price was set from this same reply.
        setStatus(feed ? QStringLiteral("观看完整短剧")
                       : QStringLiteral("解锁第 ") + QString::number(chosenID) + QStringLiteral(" 集 · ")
                               + QString::number(m_price) + QStringLiteral(" 金币"));
        co_return;
    }

    std::optional<QUrl> url;
    // The task is moved out and the optional emptied, so that fetchFilm does not cancel and await
    // it a second time. An error thrown by it still reaches fetchFilm. An empty result means that
    // the load went stale or autoplay was switched off, and nothing is shown.
    if (prefetch && chosenID == requested) {
        QCoro::Task<std::optional<QUrl>> early = std::move(*prefetch);
        prefetch.reset();
        url = co_await early;
        if (!url)
            co_return;
    } else if (feed) {
        // Reached when the feed chose another episode than the requested one, whose prefetch is
        // cancelled. The pause is taken again, so a film that is quickly swiped past ends here
        // without asking for an address.
        co_await feedPause(token);
        if (!self || !self->guard(g, token) || !self->feedAutoplay())
            co_return;
        url = co_await requestPlayURL(filmID, chosenID, false, token);
    } else {
        url = co_await requestPlayURL(filmID, chosenID, charged, token);
    }
    if (!self || !self->guard(g, token))
        co_return;
    // The setting may have been switched off while the address was on its way.
    if (feed && !self->feedAutoplay())
        co_return;
    // `url` is set on every path to this line: the first branch returns when it is empty, and the
    // other two store an address or throw.
    self->startPlayback(*url, g);
}

// Returns nothing when the load is no longer wanted, and throws when the request itself fails. It
// asks with charging off, so an early guess cannot cost coins.
QCoro::Task<std::optional<QUrl>> Playback::prefetchPlayURL(qint64 filmID, qint64 requested, quint64 g, CancelToken token)
{
    QPointer<Playback> self(this);
    const bool feed = m_isFeed;
    if (feed)
        co_await feedPause(token);
    if (!self || !self->guard(g, token))
        co_return std::nullopt;
    if (feed && !self->feedAutoplay())
        co_return std::nullopt;
    co_return co_await requestPlayURL(filmID, requested, false, token);
}

// Static and without access to the model's state, so the caller has to check after the await
// whether the address is still wanted.
QCoro::Task<QUrl> Playback::requestPlayURL(qint64 filmID, qint64 ep, bool allowCharge, CancelToken cancel)
{
    const QJsonObject body{
        {QStringLiteral("video_id"), filmID},
        {QStringLiteral("ep"), ep},
        {QStringLiteral("allow_charge"), allowCharge},
    };
    const QJsonObject reply = co_await API::request(QStringLiteral("/play"), API::defaultQuery, QStringLiteral("POST"),
                                                    body, cancel);
    const std::optional<QUrl> url = resolveMediaURL(jsonString(QStringLiteral("url"), reply));
    // "http://" alone resolves, but names no place to play from.
    if (!url || url->host().isEmpty())
        throw APIError(QStringLiteral("片源暂不可用"));
    co_return *url;
}

void Playback::selectEpisode(const Episode &episode)
{
    if (!episode.playable || episode.id == m_ep)
        return;
    // Set before loadFilm, because in the feed chooseEpisode would otherwise replace the selection
    // with the first watchable episode whenever the selected one is locked.
    m_selectedFeedEpisode = true;
    // saveProgress sends m_ep, so it must run before setEp, or the old episode's time would be
    // stored under the new number. After teardown no item is on display, so loadFilm does not save
    // again.
    saveProgress();
    teardown();
    setEp(episode.id);
    setPosition(0);
    setDuration(0);
    setPaused(false);
    loadFilm(false);
}

// ---- feed paging and channels ----------------------------------------------

void Playback::loadFeedPage(bool advance)
{
    // Remembers which film the user tried to leave at the end of the list. This comes before the
    // check for a running request, so that a page already on its way will carry out the step.
    if (advance)
        m_advanceFrom = m_film ? std::optional<qint64>(m_film->id) : std::nullopt;
    if (m_catalogRequest)
        return;
    // While a film is present, the status text belongs to it and a page loading in the background
    // leaves it alone.
    if (!m_film)
        setStatus(QString());
    const bool recommendations = m_channel == 2;
    API::Query query;
    query.insert(QStringLiteral("size"), QStringLiteral("20"));
    if (recommendations) {
        query.insert(QStringLiteral("seed"), QString::number(m_recommendationSeed));
        query.insert(QStringLiteral("previous"), QString::number(m_previousOpening));
        query.insert(QStringLiteral("after"), m_recommendationCursor);
    } else {
        // m_page counts the pages received, so the first request, at 0, asks for page 1.
        query.insert(QStringLiteral("page"), QString::number(m_page + 1));
        query.insert(QStringLiteral("sort"), m_channel == 1 ? QStringLiteral("hot") : QStringLiteral("new"));
        if (m_channel == 1)
            query.insert(QStringLiteral("q"), QStringLiteral("漫剧"));
    }
    m_catalogRequest.emplace();
    const CancelToken token = m_catalogRequest->token();
    spawn([this, recommendations, query, token] { return fetchFeedPage(recommendations, query, token); });
}

QCoro::Task<void> Playback::fetchFeedPage(bool recommendations, QMap<QString, QString> query, CancelToken token)
{
    QPointer<Playback> self(this);
    QJsonObject reply;
    std::exception_ptr failure;
    try {
        reply = co_await API::request(recommendations ? QStringLiteral("/recommendations") : QStringLiteral("/catalog"),
                                      query, API::defaultMethod, std::nullopt, token);
    } catch (...) {
        failure = std::current_exception();
    }
    // No generation here: a page request is ended by cancelling it, and a
    // cancelled one must not clear the handle of a newer request.
    if (!self || !self->m_active || token.isCancelled())
        co_return;
    // Must be emptied before a film is selected below: selectFeedFilm may ask for the next page at
    // once, and loadFeedPage returns early while a handle is set.
    m_catalogRequest.reset();
    if (failure) {
        if (!m_film)
            setStatus(describeFailure(failure));
        // The wish to move on ends with the failed request; otherwise a later page loaded in the
        // background could make the feed jump.
        m_advanceFrom.reset();
        co_return;
    }
    QList<Film> fresh;
    for (const QJsonObject &item : jsonArray(reply))
        fresh.append(Film(item));
    // Counted after success, so a failed page is requested again under the same number.
    ++m_page;
    setFilms(m_films + fresh);
    if (recommendations) {
        m_recommendationCursor = jsonString(QStringLiteral("next_cursor"), reply);
        // These replies are not read for a total, so one more than the loaded films stands for
        // "there is more". With 20 films and a cursor the total is 21 and the test size < total
        // holds; without a cursor it is 20 and paging stops.
        m_total = m_films.size() + (m_recommendationCursor.isEmpty() ? 0 : 1);
        // The film that opens the first page is stored, and storedOpening() supplies it as
        // "previous" for a later run of recommendations.
        if (m_page == 1 && !fresh.isEmpty())
            Defaults::standard().setValue(openingKey, QJsonValue(fresh.first().id));
    } else {
        m_total = jsonInt(QStringLiteral("total"), reply);
    }
    if (!fresh.isEmpty()) {
        // A new page takes over the screen in two cases: there is no film yet, or the user is
        // still on the film from which they tried to move on. If they have swiped elsewhere
        // meanwhile, the page is just appended.
        if (!m_film || (m_advanceFrom && *m_advanceFrom == m_film->id))
            selectFeedFilm(fresh.first());
    } else {
        // An empty page ends the list whatever total the reply claims; otherwise each further
        // swipe would ask for it again.
        m_total = m_films.size();
        if (!m_film)
            setStatus(QStringLiteral("暂无短剧"));
    }
    m_advanceFrom.reset();
}

void Playback::selectChannel(int channel)
{
    if (channel == m_channel)
        return;
    // Has to come while the film, the episode number and the loaded player are still those being
    // watched.
    saveProgress();
    teardown();
    // Also empties the page handle, without which loadFeedPage at the end would see a request
    // running and do nothing for the new channel.
    dropLoads();
    setChannel(channel);
    setFilms({});
    setFilm(std::nullopt);
    setEpisodes({});
    m_page = 0;
    m_total = 0;
    resetSocial();
    // A fresh seed and an empty cursor start the recommendations over; the opening is read again
    // because a first page may have stored another since.
    if (channel == 2) {
        m_recommendationSeed = drawSeed();
        m_previousOpening = storedOpening();
        m_recommendationCursor.clear();
    }
    loadFeedPage(false);
}

void Playback::selectFeedFilm(const Film &film)
{
    m_selectedFeedEpisode = false;
    m_advanceFrom.reset();
    resetSocial();
    // The save uses m_film and m_ep, so both must still name the old film here. With the teardown
    // done as well, loadFilm finds nothing on display and cannot save the old time under the new
    // film.
    saveProgress();
    teardown();
    setFilm(film);
    setEp(1);
    setPosition(0);
    setDuration(0);
    setEpisodes({});
    setSummary(QString());
    setPaused(false);
    loadFilm(false);
    // Ask for the next page while the current film is one of the last three.
    for (qint64 i = 0; i < m_films.size(); ++i) {
        if (m_films[i].id != film.id)
            continue;
        // With 20 films loaded, index 17 asks for more (17 + 3 = 20) and index 16 does not.
        if (i + 3 >= m_films.size() && m_films.size() < m_total)
            loadFeedPage(false);
        break;
    }
}

std::optional<Film> Playback::neighbor(int offset) const
{
    if (!m_film)
        return std::nullopt;
    if (m_isFeed) {
        const qint64 i = filmIndex();
        if (i < 0 || i + offset < 0 || i + offset >= m_films.size())
            return std::nullopt;
        return m_films[i + offset];
    }
    // On a film page the neighbour is an episode, and the returned film is the current one: a
    // value just says that a playable episode lies at that offset.
    const qint64 i = episodeIndex();
    if (i < 0 || i + offset < 0 || i + offset >= m_episodes.size() || !m_episodes[i + offset].playable)
        return std::nullopt;
    return m_film;
}

QVariant Playback::neighborValue(int offset) const
{
    const std::optional<Film> film = neighbor(offset);
    return film ? QVariant::fromValue(*film) : QVariant();
}

void Playback::move(int offset)
{
    if (m_isFeed) {
        const qint64 i = filmIndex();
        if (i < 0)
            return;
        const qint64 j = i + offset;
        if (j < 0)
            return;
        // Stepping past the end of 20 films with a total of 21 asks for a page and moves on when
        // it arrives. With a total of 20 the swipe does nothing.
        if (j < m_films.size())
            selectFeedFilm(m_films[j]);
        else if (m_films.size() < m_total)
            loadFeedPage(true);
        return;
    }
    const qint64 i = episodeIndex();
    if (i < 0 || i + offset < 0 || i + offset >= m_episodes.size())
        return;
    selectEpisode(m_episodes[i + offset]);
}

// ---- player lifecycle ------------------------------------------------------

void Playback::activate(bool pausedByScene)
{
    if (m_active)
        return;
    // Both flags are set before loading, since guard() rejects the load's steps on an inactive
    // screen and startPlayback reads the scene's hold.
    m_active = true;
    m_pausedByScene = pausedByScene;
    if (m_film)
        loadFilm(false);
    else
        loadFeedPage(false);
}

// A newer generation makes every reply in flight stale; the requests themselves are cancelled too.
void Playback::dropLoads()
{
    ++m_generation;
    if (m_request)
        m_request->cancel();
    if (m_catalogRequest)
        m_catalogRequest->cancel();
    // fetchFeedPage leaves the handle alone once its token is cancelled, so it must be emptied
    // here or no later page could be requested.
    m_catalogRequest.reset();
    m_advanceFrom.reset();
}

void Playback::deactivate()
{
    if (!m_active)
        return;
    // Saved before teardown unloads the item. The film and m_position stay, so a later activate()
    // loads the same film and resumes there.
    saveProgress();
    m_active = false;
    dropLoads();
    teardown();
}

void Playback::cancelFrameTimeout()
{
    if (m_frameTimeout)
        m_frameTimeout->cancel();
    m_frameTimeout.reset();
}

void Playback::restartFrameTimeout(quint64 g, PlayerItem *item)
{
    cancelFrameTimeout();
    // Each wait gets its own cancel source, so ending an old wait does not touch the one that
    // replaced it.
    m_frameTimeout.emplace();
    const CancelToken token = m_frameTimeout->token();
    const QPointer<PlayerItem> target(item);
    spawn([this, g, target, token] { return startFrameTimeout(g, target, token); });
}

QCoro::Task<void> Playback::startFrameTimeout(quint64 g, QPointer<PlayerItem> item, CancelToken token)
{
    QPointer<Playback> self(this);
    co_await sleepFor(m_timings.frameTimeout, token);
    if (!self || !self->guard(g, token))
        co_return;
    // The hint fits only an item that is still on display, has no picture yet and is held by
    // neither the user nor the scene.
    if (!item || self->m_displayItem != item || self->m_hasFrame || self->m_paused || self->m_pausedByScene)
        co_return;
    self->setStatus(slowStartHintText);
}

void Playback::teardown()
{
    cancelFrameTimeout();
    // The connections go before the item is taken from the player, so that its removal cannot be
    // reported as a failure or an end of playback.
    QObject::disconnect(m_failedPlayback);
    m_failedPlayback = {};
    setHasFrame(false);
    // Cleared before the player lets go of the item: if the item were destroyed first, the
    // QPointer would already be null, the setter would see no change and displayItemChanged would
    // not be emitted.
    setDisplayItem(nullptr);
    setEnded(false);
    if (m_ticks) {
        m_player->removeTimeObserver(*m_ticks);
        m_ticks.reset();
    }
    QObject::disconnect(m_end);
    m_end = {};
    m_observe.reset();
    m_player->pause();
    m_player->replaceCurrentItem(nullptr);
    m_loaded = false;
}

void Playback::startPlayback(const QUrl &url, quint64 g)
{
    teardown();
    auto *item = new PlayerItem(url);
    // Copied now and used once the item is ready, when handleItemStatus seeks to it.
    const double start = m_position;
    m_player->replaceCurrentItem(item);
    // Comes after the player has taken the item, because markFrameReady accepts an item only when
    // it is both on display and current in the player.
    setDisplayItem(item);
    // While the scene holds playback no time limit runs; setScenePaused(false) starts it.
    if (!m_pausedByScene)
        restartFrameTimeout(g, item);

    // Each event is handled one turn later, so every handler re-checks the
    // guard and the item's identity; `this` as context stands for a weak hold.
    const QPointer<PlayerItem> target(item);
    m_failedPlayback = connect(m_player, &Player::itemFailedToPlayToEnd, this, [this, g, target](PlayerItem *failed) {
        // The signal belongs to the player, not to one item, so it may name another item than the
        // one started here.
        if (failed != target)
            return;
        QTimer::singleShot(0, this, [this, g, target] { handlePlaybackInterrupted(g, target); });
    });
    m_observe = item->observeStatus(this, [this, g, target, start](PlayerItem::Status) {
        QTimer::singleShot(0, this, [this, g, target, start] { handleItemStatus(g, target, start); });
    });
    // The observer takes seconds as a fraction: 400 ms becomes 0.4.
    const double interval = std::chrono::duration<double>(m_timings.tick).count();
    m_ticks = m_player->addPeriodicTimeObserver(interval, this, [this, g, target](double time) {
        QTimer::singleShot(0, this, [this, g, target, time] { handleTick(g, time, target); });
    });
    m_end = connect(m_player, &Player::itemPlayedToEnd, this, [this, g, target](PlayerItem *finished) {
        if (finished != target)
            return;
        QTimer::singleShot(0, this, [this, g, target] { handlePlayedToEnd(g, target); });
    });
}

void Playback::handleItemStatus(quint64 g, QPointer<PlayerItem> item, double start)
{
    if (!guard(g) || !item || !m_player->isCurrent(item))
        return;
    // Reads the status as it is now, since it may have changed in the turn between the event and
    // this call. A failure before the item was ready saves nothing and leaves m_position at the
    // intended start.
    if (item->status() == PlayerItem::Status::Failed) {
        saveProgress();
        teardown();
        setStatus(QStringLiteral("播放失败") + retrySuffix);
        return;
    }
    // m_loaded lets this pass once per item; a repeated ready status would otherwise seek back to
    // the start position in the middle of playback.
    if (item->status() != PlayerItem::Status::ReadyToPlay || m_loaded)
        return;
    m_loaded = true;
    setStatus(QString());
    if (start > 0)
        m_player->seek(start, Player::SeekMode::Default);
    if (!m_paused && !m_pausedByScene)
        m_player->play();
}

void Playback::handleTick(quint64 g, double time, QPointer<PlayerItem> item)
{
    // Ticks before the item is ready are dropped, as an early time of 0 would overwrite the
    // position to resume from.
    if (!guard(g) || !m_loaded || !item)
        return;
    if (std::isfinite(time))
        setPosition(std::max(0.0, time));
    const double length = item->duration();
    if (std::isfinite(length))
        setDuration(std::max(0.0, length));
    const QSizeF size = item->presentationSize();
    // Without a height there is no ratio, and the previous one stays. A picture of 1920 by 1080
    // gives about 1.78.
    if (size.height() > 0)
        setAspect(size.width() / size.height());
    const auto moment = now();
    // The first tick of playback saves at once, since m_lastSaved is still empty. Afterwards the
    // gap must exceed the period: at 15000 ms, a tick exactly 15000 ms later waits for the next
    // one. Other saves do not restart the period.
    if ((!m_lastSaved || moment - *m_lastSaved > m_timings.periodicSave) && !m_paused) {
        m_lastSaved = moment;
        saveProgress();
    }
}

void Playback::handlePlayedToEnd(quint64 g, QPointer<PlayerItem> item)
{
    if (!guard(g) || !item || m_displayItem != item)
        return;
    if (m_ended)
        return;
    // Paused playback or disabled autoplay stays on the finished episode.
    if (m_pausedByScene || m_paused || !Defaults::standard().boolValue(autoplayKey, true)) {
        stopAtEnd();
        return;
    }
    const qint64 i = episodeIndex();
    if (i >= 0 && i + 1 < m_episodes.size()) {
        // The next entry must also be the next number: after 4 in a list of 4 and 6, playback
        // stops. A paid next episode is still selected, and the load then shows its lock.
        const Episode next = m_episodes[i + 1];
        // The last 64-bit episode number has no successor.
        if (m_ep < std::numeric_limits<qint64>::max() && next.id == m_ep + 1 && next.playable) {
            selectEpisode(next);
            return;
        }
    }
    stopAtEnd();
}

void Playback::stopAtEnd()
{
    // Saved while the player still stands at the end. Ended and paused are set together, so that
    // togglePause turns the next tap into a replay from the start.
    saveProgress();
    m_player->pause();
    setEnded(true);
    setPaused(true);
}

void Playback::handlePlaybackInterrupted(quint64 g, QPointer<PlayerItem> item)
{
    if (!guard(g) || !item || m_displayItem != item)
        return;
    // A retry goes through loadFilm, which resumes at the m_position kept here.
    saveProgress();
    teardown();
    setStatus(QStringLiteral("播放中断") + retrySuffix);
}

void Playback::markFrameReady(PlayerItem *item)
{
    // The report comes from outside and may be late: one for an item that has been replaced, or
    // has failed, must not mark the current item as visible.
    if (!m_active || !item || m_displayItem != item || !m_player->isCurrent(item)
        || item->status() == PlayerItem::Status::Failed)
        return;
    cancelFrameTimeout();
    setHasFrame(true);
    // Clears the slow-start hint but leaves other messages, which a first frame does not settle.
    if (m_status == slowStartHintText)
        setStatus(QString());
}

void Playback::setScenePaused(bool held)
{
    if (!m_active)
        return;
    // Kept apart from m_paused, so that a user's own pause survives when the scene takes hold and
    // lets go again.
    m_pausedByScene = held;
    if (held) {
        cancelFrameTimeout();
        m_player->pause();
        saveProgress();
        return;
    }
    // An item still without a picture gets the full waiting time again, since the hold ended the
    // previous wait.
    if (m_displayItem && !m_hasFrame)
        restartFrameTimeout(m_generation, m_displayItem);
    if (!m_paused && m_loaded)
        m_player->play();
}

void Playback::togglePause()
{
    if (!m_displayItem)
        return;
    // stopAtEnd left m_paused set, so the flip below resumes playback; the seek puts it at the
    // beginning and clears the ended state first.
    if (m_ended)
        seek(0);
    setPaused(!m_paused);
    if (m_paused) {
        m_player->pause();
        cancelFrameTimeout();
        if (m_status == slowStartHintText)
            setStatus(QString());
        return;
    }
    // The user's wish is recorded, and setScenePaused(false) starts playback when the hold ends.
    if (m_pausedByScene)
        return;
    if (m_displayItem && !m_hasFrame)
        restartFrameTimeout(m_generation, m_displayItem);
    // An item that is not ready yet is started by handleItemStatus, which reads m_paused then.
    if (m_loaded)
        m_player->play();
}

void Playback::seek(double seconds)
{
    if (!m_loaded)
        return;
    // With a duration of 90, a seek to 120 lands on 90 and one to -5 on 0. While the duration is
    // still 0, every target becomes 0. Durations are stored as 0 or more, which std::clamp needs
    // for its bounds.
    setPosition(std::clamp(seconds, 0.0, m_duration));
    // Seeking to the very end keeps the ended state. The test for 0 covers a replay with an
    // unknown duration, where 0 < 0 would be false.
    if (m_position < m_duration || seconds == 0)
        setEnded(false);
    m_player->seek(m_position, Player::SeekMode::Exact);
}

void Playback::saveProgress()
{
    if (!m_loaded || !m_film)
        return;
    // Known by now (the film's own load waited for it); never waits here.
    const QString token = SessionKey::current().value_or(QString());
    if (token.isEmpty())
        return;
    const double t = m_player->currentTime();
    // A time of 0 or a non-finite one says nothing about progress and would overwrite a better
    // position saved earlier.
    if (!std::isfinite(t) || t <= 0)
        return;
    setPosition(t);
    const QJsonObject body{
        {QStringLiteral("video_id"), m_film->id},
        {QStringLiteral("ep"), m_ep},
        {QStringLiteral("position"), truncatedInt64(t)},
    };
    m_saves.enqueue(body, token);
}

// ---- likes, favourites and counts ------------------------------------------

void Playback::resetSocial()
{
    // Blanks the values of the previous film. With socialReady off, toggleReaction refuses to act
    // until loadSocial has brought the real state, so no toggle is built on these placeholders.
    setFavorite(false);
    setLikes(0);
    setLiked(false);
    setFavoritesCount(std::nullopt);
    setComments(0);
    setSocialReady(false);
}

namespace {
// The like state, or none on any failure.
QCoro::Task<std::optional<QJsonObject>> fetchLikeState(qint64 filmID)
{
    // The counts are an extra: an error ends here as "none" and does not disturb the film's load.
    try {
        co_return co_await API::request(filmPath(filmID) + QStringLiteral("/like"));
    } catch (...) {
        co_return std::nullopt;
    }
}

QCoro::Task<std::optional<QJsonObject>> fetchCommentTotal(qint64 filmID, qint64 ep)
{
    API::Query query;
    query.insert(QStringLiteral("ep"), QString::number(ep));
    // Only "total" is read from the reply, so one comment per page is enough.
    query.insert(QStringLiteral("size"), QStringLiteral("1"));
    try {
        co_return co_await API::request(QStringLiteral("/comments/") + QString::number(filmID), query);
    } catch (...) {
        co_return std::nullopt;
    }
}
}

QCoro::Task<void> Playback::loadSocial(qint64 filmID, qint64 ep, quint64 g)
{
    QPointer<Playback> self(this);
    const bool feed = m_isFeed;
    // Both requests are under way before either is awaited.
    QCoro::Task<std::optional<QJsonObject>> likeTask = fetchLikeState(filmID);
    std::optional<QCoro::Task<std::optional<QJsonObject>>> commentTask;
    if (!feed)
        commentTask.emplace(fetchCommentTotal(filmID, ep));
    std::optional<QJsonObject> comment;
    if (commentTask)
        comment = co_await *commentTask;
    const std::optional<QJsonObject> state = co_await likeTask;
    // These requests carry no cancel token; a newer generation or an inactive screen is what
    // discards their result.
    if (!self || !self->m_active || g != self->m_generation)
        co_return;
    // Without a like state socialReady stays off and the buttons remain blocked, as the current
    // values would be unknown.
    if (state) {
        self->setLiked(jsonBool(QStringLiteral("liked"), *state));
        self->setLikes(jsonInt(QStringLiteral("likes"), *state));
        self->setSocialReady(true);
        self->setFavoritesCount(readCount(*state));
    }
    // The feed takes the film's comment count from the like state and saves a request; a film page
    // shows the count of the episode. A failed request gives 0.
    if (feed)
        self->setComments(state ? jsonInt(QStringLiteral("comments_count"), *state) : 0);
    else
        self->setComments(comment ? jsonInt(QStringLiteral("total"), *comment) : 0);
}

QCoro::Task<void> Playback::toggleReaction(bool like)
{
    QPointer<Playback> self(this);
    if (!m_film || !m_socialReady)
        co_return;
    // Picks the flag once, so both reactions share one path and still block only themselves: a
    // like can run while a favourite is pending.
    bool Playback::*busy = like ? &Playback::m_busyLike : &Playback::m_busyFavorite;
    if (this->*busy)
        co_return;
    const quint64 g = m_generation;
    this->*busy = true;
    const qint64 filmID = m_film->id;
    // After a newer load the flag may already belong to another reaction, so it is left alone.
    // Capturing `self` by reference holds because it lives in the coroutine's frame for as long as
    // the lambda does.
    const auto release = [&self, busy, g] {
        if (self && g == self->m_generation)
            (*self).*busy = false;
    };
    const auto current = [&self, g] { return self && self->m_active && g == self->m_generation; };

    QJsonObject body;
    // A like sends the value it wants, the opposite of the shown one. A favourite sends just the
    // film and takes the new state from the reply.
    if (like)
        body.insert(QStringLiteral("liked"), !m_liked);
    else
        body.insert(QStringLiteral("video_id"), filmID);
    const QString path = like ? filmPath(filmID) + QStringLiteral("/like") : QStringLiteral("/favorite");
    const QString method = like ? QStringLiteral("PUT") : QStringLiteral("POST");
    QJsonObject reply;
    try {
        reply = co_await API::request(path, API::defaultQuery, method, body);
    } catch (...) {
        // The flag is freed before the error goes to the caller, or the button would stay blocked
        // until the next load.
        release();
        throw;
    }
    if (!current()) {
        release();
        co_return;
    }
    if (like) {
        self->setLiked(jsonBool(QStringLiteral("liked"), reply));
        self->setLikes(jsonInt(QStringLiteral("likes"), reply));
        release();
        co_return;
    }
    self->setFavorite(jsonBool(QStringLiteral("favorite"), reply));
    // The old count no longer fits the changed favourite, and the reply is not read for one, so it
    // stays blank until the second request brings it.
    self->setFavoritesCount(std::nullopt);
    QJsonObject state;
    try {
        state = co_await API::request(filmPath(filmID) + QStringLiteral("/like"));
    } catch (...) {
        // If this request fails, the favourite itself stays changed; the count remains blank and
        // the caller gets the error.
        release();
        throw;
    }
    if (current())
        self->setFavoritesCount(readCount(state));
    release();
}
