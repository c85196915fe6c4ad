/*
 * Drives a paged film screen whose source string decides both the request that is sent and the
 * parts of the page that show. Appearing starts two keyed tasks, one for the theater's channels
 * and featured film, one for the list; user actions change the filter, query or attempt count, and
 * a changed list key starts the list again. Replies are applied through setters that signal only
 * on a real change, with listStateChanged covering the values derived from several fields. Loads
 * suspend, so after each wait they check that the screen still exists, and list pages also check
 * that their request ID is still current.
 */
#include "Catalog.h"

#include "API.h"
#include "Json.h"
#include "Navigation.h"
#include "Platform.h"
#include "Route.h"
#include "Theme.h"

#include <QJsonArray>
#include <QJsonValue>
#include <QPointer>

namespace {
const QString theaterSource = QStringLiteral("theater");
const QString librarySource = QStringLiteral("library");
const QString searchSource = QStringLiteral("search");
const QString discoverChannel = QStringLiteral("discover");
// Doubles as the label of the first category choice and as the marker for no category; pageRequest
// leaves it out of the query.
const QString hotCategory = QStringLiteral("热门");
// Named here rather than spelled inside the coroutines: GCC 12 cannot build
// QStringLiteral in a coroutine body.
const QString linksPath = QStringLiteral("/profile/links");
const QString homePath = QStringLiteral("/home");
const QString hotWordsPath = QStringLiteral("/hotwords");
const QString itemsKey = QStringLiteral("items");
const QString totalKey = QStringLiteral("total");
const QString categoriesKey = QStringLiteral("categories");
const QString heroKey = QStringLiteral("hero");

// The value as a list of strings; none when it is anything else.
std::optional<QStringList> stringList(const QJsonValue &value)
{
    if (!value.isArray())
        return std::nullopt;
    QStringList list;
    for (const QJsonValue &element : value.toArray()) {
        // One element that is not a string rejects the whole list, while an empty array still
        // yields an empty list. Callers can thus tell "no categories" from "no usable answer".
        if (!element.isString())
            return std::nullopt;
        list.append(element.toString());
    }
    return list;
}

// A failed request counts as no reply.
QCoro::Task<std::optional<QJsonObject>> replyOrNone(QString path, CancelToken cancel)
{
    try {
        // Awaiting inside the try is what lets a failure that arrives after suspension be caught
        // here. A cancellation ends as no reply too, so callers look at the token themselves.
        co_return co_await API::request(path, API::defaultQuery, API::defaultMethod, std::nullopt, cancel);
    } catch (...) {
        co_return std::nullopt;
    }
}

QVariantList channelMaps(const QList<TheaterChannel> &channels)
{
    QVariantList list;
    for (const TheaterChannel &channel : channels)
        list.append(QVariantMap{{QStringLiteral("id"), channel.id}, {QStringLiteral("title"), channel.title}});
    return list;
}
}

Catalog::Catalog(Session *session, const QString &title, const QString &source, QObject *parent)
    : Screen(QStringLiteral("Catalog"), QUrl(QStringLiteral("qrc:/Pomelaro/Watching/catalog/CatalogPage.qml")), parent),
      m_source(source), m_films(new CatalogFilms(source, this)), m_hotWordLines(new HotWordLines(this))
{
    // The lists need no sign-in; the session is not consulted.
    Q_UNUSED(session);
    setTitle(title);
    // hasMore and showsEmptyLine read the film count, so a change in the list model has to be
    // passed on as a change of their state.
    connect(m_films, &CatalogFilms::countChanged, this, &Catalog::listStateChanged);
    // The phase is the key of the theater task, so a phase change hands it a new key. A screen
    // that is not showing skips this, since onAppear starts the task with the phase of that
    // moment.
    connect(&ScenePhase::shared(), &ScenePhase::phaseChanged, this, [this] {
        if (appeared())
            startTheater();
    });
}

Catalog::~Catalog()
{
    // Stop while every member still exists: a cancelled load may resume at once.
    m_theaterTask.stop();
    m_listTask.stop();
}

// These stand in m_channels until applyChannels accepts a list from the service.
const QList<TheaterChannel> &Catalog::defaultChannels()
{
    static const QList<TheaterChannel> table{
        {QStringLiteral("discover"), QStringLiteral("找剧")},
        {QStringLiteral("short"), QStringLiteral("短剧")},
        {QStringLiteral("comic"), QStringLiteral("漫剧")},
        {QStringLiteral("vip"), QStringLiteral("VIP专区")},
        {QStringLiteral("free"), QStringLiteral("免费视频")},
        {QStringLiteral("original"), QStringLiteral("柚岚原创")},
        {QStringLiteral("new"), QStringLiteral("新剧")},
        {QStringLiteral("rank"), QStringLiteral("排行榜")},
        {QStringLiteral("wish"), QStringLiteral("心愿榜")},
    };
    return table;
}

// Used only to test membership; the order on screen comes from the channel list being filtered.
const QStringList &Catalog::pinnedChannelIDs()
{
    static const QStringList ids{QStringLiteral("discover"), QStringLiteral("short"), QStringLiteral("comic"),
                                 QStringLiteral("vip"), QStringLiteral("free")};
    return ids;
}

QList<TheaterChannel> Catalog::pinnedChannels(const QList<TheaterChannel> &list)
{
    QList<TheaterChannel> pinned;
    for (const TheaterChannel &channel : list) {
        if (pinnedChannelIDs().contains(channel.id))
            pinned.append(channel);
    }
    return pinned;
}

// ---- Fields -------------------------------------------------------------------

void Catalog::setInput(const QString &input)
{
    if (input == m_input)
        return;
    m_input = input;
    emit inputChanged();
}

// Changes the value only. Callers follow with listKeyMaybeChanged, or the list would keep showing
// films of the previous filter.
void Catalog::setFilter(const QString &filter)
{
    if (filter == m_filter)
        return;
    m_filter = filter;
    emit filterChanged();
    emit listStateChanged();
}

void Catalog::setError(const QString &error)
{
    if (error == m_error)
        return;
    m_error = error;
    emit errorChanged();
    emit listStateChanged();
}

// Holds the number of the last page applied, not a count of films: after two pages of 24 films it
// is 2, and load asks for page 3.
void Catalog::setRows(qint64 rows)
{
    if (rows == m_rows)
        return;
    m_rows = rows;
    emit rowsChanged();
}

void Catalog::setTotal(qint64 total)
{
    if (total == m_total)
        return;
    m_total = total;
    emit totalChanged();
    emit listStateChanged();
}

void Catalog::setBusy(bool busy)
{
    if (busy == m_busy)
        return;
    m_busy = busy;
    emit busyChanged();
    emit listStateChanged();
}

void Catalog::setHero(std::optional<Film> hero)
{
    if (hero == m_hero)
        return;
    m_hero = std::move(hero);
    emit heroChanged();
    emit listStateChanged();
}

void Catalog::setWords(const QStringList &words)
{
    if (words == m_words)
        return;
    m_words = words;
    m_hotWordLines->setWords(words);
    emit wordsChanged();
}

// A new ID starts a new generation of the list: a load still waiting under the old ID finds the
// mismatch when it resumes and drops its reply.
void Catalog::newRequestID()
{
    m_requestID = QUuid::createUuid();
    emit requestIDChanged();
}

QString Catalog::errorLine() const
{
    return m_error.isEmpty() ? QString() : m_error + QStringLiteral(" · 重试");
}

QStringList Catalog::categoryChoices() const
{
    if (m_source != librarySource)
        return {};
    // The marker for no category comes first, so the user can always get back to the unfiltered
    // list.
    return QStringList{hotCategory} + m_categories;
}

QString Catalog::selectedCategory() const
{
    return m_filter.isEmpty() ? hotCategory : m_filter;
}

bool Catalog::hasMore() const
{
    // With 48 films loaded and a total of 50 there is more; load ends the paging by setting the
    // total to the film count.
    return m_films->count() < m_total;
}

QVariant Catalog::heroValue() const
{
    // Without a featured film this is an invalid QVariant, which QML sees as undefined.
    return m_hero ? QVariant::fromValue(*m_hero) : QVariant();
}

QVariantList Catalog::channelValues() const
{
    return channelMaps(m_channels);
}

QVariantList Catalog::pinnedChannelValues() const
{
    return channelMaps(pinnedChannels(m_channels));
}

QVariantList Catalog::otherChannelValues() const
{
    QList<TheaterChannel> others;
    for (const TheaterChannel &channel : m_channels) {
        if (!pinnedChannelIDs().contains(channel.id))
            others.append(channel);
    }
    return channelMaps(others);
}

QString Catalog::effectiveChannel() const
{
    return m_filter.isEmpty() ? discoverChannel : m_filter;
}

bool Catalog::showsSearchBar() const
{
    return m_source == searchSource;
}

bool Catalog::showsSearchButton() const
{
    return m_source == theaterSource || m_source == librarySource;
}

bool Catalog::showsChannels() const
{
    return m_source == theaterSource;
}

bool Catalog::showsHotWords() const
{
    return m_source == searchSource && m_query.isEmpty();
}

bool Catalog::showsHero() const
{
    // The featured film stays stored while another channel is chosen and shows again on return to
    // discover.
    return m_source == theaterSource && (m_filter.isEmpty() || m_filter == discoverChannel) && m_hero.has_value();
}

bool Catalog::showsFoundLine() const
{
    return m_source == searchSource && !m_query.isEmpty();
}

QString Catalog::foundLine() const
{
    return QStringLiteral("找到 ") + QString::number(m_total) + QStringLiteral(" 部短剧");
}

bool Catalog::showsEmptyLine() const
{
    // A search page without a query has not asked for anything yet, so its empty list is not
    // reported as an empty result.
    const bool unsearched = m_source == searchSource && m_query.isEmpty();
    return !m_busy && m_films->count() == 0 && !unsearched && m_error.isEmpty();
}

bool Catalog::showsLoadMore() const
{
    return !m_busy && hasMore();
}

QColor Catalog::accent() const
{
    return appAccent();
}

QString Catalog::listKey() const
{
    // The attempt count makes a repeated search a new key: submitting "abc" twice gives "\nabc\n1"
    // and then "\nabc\n2" when no filter is set.
    return m_filter + QLatin1Char('\n') + m_query + QLatin1Char('\n') + QString::number(m_searchAttempt);
}

// ---- Lifecycle ----------------------------------------------------------------

void Catalog::onAppear()
{
    startTheater();
    startList();
}

void Catalog::onDisappear()
{
    m_theaterTask.stop();
    m_listTask.stop();
}

void Catalog::startTheater()
{
    m_theaterTask.start(QString::number(int(ScenePhase::shared().phase())),
                        [this](CancelToken token) { return loadTheater(token); });
}

void Catalog::startList()
{
    // Every start of the list goes through loadHotWords, which chooses between the hot words and
    // page 1 of the films.
    m_listTask.start(listKey(), [this](CancelToken token) { return loadHotWords(token); });
}

void Catalog::listKeyMaybeChanged()
{
    // While the screen is hidden nothing starts here; onAppear starts the list with whatever key
    // holds by then.
    if (appeared() && m_listTask.key() != listKey())
        startList();
}

// ---- Actions ------------------------------------------------------------------

void Catalog::loadMore()
{
    QPointer<Catalog> self(this);
    // This load runs outside the list task and has no cancel token, so stopping that task does not
    // end it. A later reset makes its reply stale through the request ID instead.
    spawn([self]() -> QCoro::Task<void> {
        if (self)
            co_await self->load(false);
    });
}

void Catalog::retry()
{
    // With films on screen only the failed page is asked again: a failure leaves m_rows alone, so
    // if page 3 failed it is still 2 and load requests page 3. With none, the list starts over.
    const bool reset = m_films->count() == 0;
    QPointer<Catalog> self(this);
    spawn([self, reset]() -> QCoro::Task<void> {
        if (self)
            co_await self->load(reset);
    });
}

void Catalog::selectFilter(const QString &filter)
{
    setFilter(filter);
    listKeyMaybeChanged();
}

void Catalog::submitSearch()
{
    // The query holds the trimmed text, so input of blanks alone becomes an empty query and leads
    // back to the hot words.
    const QString trimmed = m_input.trimmed();
    if (trimmed != m_query) {
        m_query = trimmed;
        emit queryChanged();
        emit listStateChanged();
    }
    // Counted even when the query is unchanged, so that submitting the same words again changes
    // the list key and repeats the search.
    ++m_searchAttempt;
    emit searchAttemptChanged();
    listKeyMaybeChanged();
}

void Catalog::selectHotWord(const QString &word)
{
    // The word must be in the input first, because submitSearch takes its query from there.
    setInput(word);
    submitSearch();
}

void Catalog::openSearch()
{
    if (Navigation *nav = navigation())
        nav->push(Route::search());
}

void Catalog::openFilm(int row)
{
    if (row < 0 || row >= m_films->count())
        return;
    const Film film = m_films->at(row);
    // Opens at the film's own last episode and position, where openHero passes fixed values of 1
    // and 0.
    if (Navigation *nav = navigation())
        nav->push(Route::watch(film, film.lastEpisode, film.position));
}

void Catalog::openHero()
{
    if (!m_hero)
        return;
    if (Navigation *nav = navigation())
        nav->push(Route::watch(*m_hero, 1, 0));
}

// ---- Loading --------------------------------------------------------------------

std::pair<QString, API::Query> Catalog::pageRequest(qint64 page) const
{
    // Size and page go with every source. Page 2 of the library under category "x" becomes
    // /catalog with size 24, page 2, sort hot and category "x".
    API::Query query{{QStringLiteral("size"), QString::number(pageSize)}, {QStringLiteral("page"), QString::number(page)}};
    if (m_source == searchSource) {
        query.insert(QStringLiteral("sort"), QStringLiteral("hot"));
        query.insert(QStringLiteral("kw"), m_query);
        return {QStringLiteral("/search"), query};
    }
    if (m_source == theaterSource) {
        query.insert(QStringLiteral("channel"), effectiveChannel());
        return {QStringLiteral("/theater"), query};
    }
    query.insert(QStringLiteral("sort"), QStringLiteral("hot"));
    if (m_source == librarySource) {
        // An empty filter and the hot category both mean no restriction, so neither sends a
        // category.
        if (!m_filter.isEmpty() && m_filter != hotCategory)
            query.insert(QStringLiteral("category"), m_filter);
        return {QStringLiteral("/catalog"), query};
    }
    // Any other source is an API path, asked unchanged.
    return {m_source, query};
}

API::Query Catalog::hotWordsQuery()
{
    return {{QStringLiteral("limit"), QString::number(hotWordLimit)}};
}

// Both outcomes of the request pass the same checks in order: screen alive, generation current,
// then failure or cancellation. Only after these are the films, page number, total and categories
// updated.
QCoro::Task<void> Catalog::load(bool reset, CancelToken cancel)
{
    // One continuation at a time; a reset never waits.
    if (!reset && m_busy)
        co_return;
    if (reset) {
        // The new ID has to be set before the token below is taken; otherwise this load would
        // share its generation with the one it replaces.
        newRequestID();
        setRows(0);
        setTotal(0);
        m_films->clear();
    }
    const QUuid token = m_requestID;
    // After a reset m_rows is 0, so this gives page 1; otherwise it is the page after the last one
    // applied.
    const qint64 page = m_rows + 1;
    setBusy(true);
    setError({});

    const auto [path, query] = pageRequest(page);
    QPointer<Catalog> self(this);
    std::optional<QJsonObject> reply;
    std::exception_ptr failure;
    try {
        reply = co_await API::request(path, query, API::defaultMethod, std::nullopt, cancel);
    } catch (...) {
        // Kept rather than handled here, so that a failure also passes the checks below before it
        // touches the screen.
        failure = std::current_exception();
    }
    // The screen may have been destroyed during the wait, so this comes before any use of a
    // member.
    if (!self)
        co_return;

    // A newer generation owns the screen, its busy flag included.
    if (m_requestID != token)
        co_return;
    if (failure) {
        // A cancelled load shows no error but still clears the busy flag, or later calls for the
        // next page would be turned away.
        if (!cancel.isCancelled() && !isCancellation(failure))
            setError(describeFailure(failure));
        setBusy(false);
        co_return;
    }
    // A reply that came in despite cancellation is dropped with m_rows unchanged, so the same page
    // can be asked again.
    if (cancel.isCancelled()) {
        setBusy(false);
        co_return;
    }

    QList<Film> pageFilms;
    for (const QJsonObject &item : jsonArray(*reply))
        pageFilms.append(Film(item));
    m_films->append(pageFilms);
    setRows(page);
    // An empty page, or one that does not say how many there are, ends the paging.
    // A total beyond the 64-bit range counts no better than a fraction.
    const std::optional<qint64> total = jsonWholeNumber(reply->value(totalKey));
    // Runs after the append because the fallback is the new film count. If 48 films are loaded and
    // the next page is empty, the total becomes 48 and hasMore turns false, whatever total the
    // reply gave.
    setTotal(!pageFilms.isEmpty() && total ? *total : m_films->count());
    // A reply with missing or malformed categories keeps the ones already known.
    if (const auto categories = stringList(reply->value(categoriesKey));
        categories && *categories != m_categories) {
        m_categories = *categories;
        emit categoriesChanged();
    }
    // Cleared last, so that showsLoadMore stays false until the films and total agree.
    setBusy(false);
}

QCoro::Task<void> Catalog::loadTheater(CancelToken cancel)
{
    // Other sources have no channels or featured film, and an inactive scene asks for nothing; the
    // phase change back to active starts the task again.
    if (m_source != theaterSource || !ScenePhase::shared().isActive())
        co_return;
    QPointer<Catalog> self(this);
    // Both requests start now; their replies apply channels first.
    auto links = replyOrNone(linksPath, cancel);
    auto home = replyOrNone(homePath, cancel);

    const std::optional<QJsonObject> linksReply = co_await links;
    if (!self)
        co_return;
    // replyOrNone does not report cancellation, and a reply may have arrived before it, so the
    // token is checked before anything is applied.
    if (linksReply && !cancel.isCancelled())
        applyChannels(*linksReply);

    const std::optional<QJsonObject> homeReply = co_await home;
    if (!self)
        co_return;
    if (homeReply && !cancel.isCancelled()) {
        const QList<QJsonObject> hero = jsonArray(heroKey, *homeReply);
        // An answer without featured films clears the old one, whereas a failed request leaves it
        // in place.
        setHero(hero.isEmpty() ? std::nullopt : std::optional<Film>(Film(hero.first())));
    }
}

void Catalog::applyChannels(const QJsonObject &reply)
{
    QList<TheaterChannel> accepted;
    for (const QJsonObject &entry : jsonArray(QStringLiteral("theater"), reply)) {
        const QJsonValue enabled = entry.value(QStringLiteral("enabled"));
        const QJsonValue key = entry.value(QStringLiteral("key"));
        const QJsonValue title = entry.value(QStringLiteral("title"));
        // The flag counts as on when it is true or the number 1; a string, another number or a
        // missing value leaves the channel out.
        const bool on = enabled.isBool() ? enabled.toBool() : (enabled.isDouble() && enabled.toDouble() == 1.0);
        if (on && key.isString() && title.isString())
            accepted.append({key.toString(), title.toString()});
    }
    const QList<TheaterChannel> pinned = pinnedChannels(accepted);
    // A list without any pinned channel is ignored as a whole.
    if (pinned.isEmpty())
        return;
    if (accepted != m_channels) {
        m_channels = accepted;
        emit channelsChanged();
    }
    // Taken as the effective channel, so an empty filter is checked as discover. If the new list
    // lacks discover and its first pinned channel is "short", the filter becomes "short" and the
    // list restarts; if discover is present, the filter stays empty.
    const QString effective = effectiveChannel();
    const bool kept = std::any_of(accepted.cbegin(), accepted.cend(),
                                  [&effective](const TheaterChannel &channel) { return channel.id == effective; });
    if (!kept) {
        setFilter(pinned.first().id);
        listKeyMaybeChanged();
    }
}

QCoro::Task<void> Catalog::loadHotWords(CancelToken cancel)
{
    if (m_source == searchSource && m_query.isEmpty()) {
        // Touches only the words, so it needs no staleness check.
        QPointer<Catalog> self(this);
        std::optional<QJsonObject> reply;
        try {
            reply = co_await API::request(hotWordsPath, hotWordsQuery());
        } catch (...) {
        }
        // A failed request keeps the words already shown.
        if (!self || !reply)
            co_return;
        // A reply whose items are not a list of strings clears the words.
        setWords(stringList(reply->value(itemsKey)).value_or(QStringList()));
        co_return;
    }
    // Reached for a new key or a fresh start, so the list begins a new generation rather than
    // adding to the old films.
    co_await load(true, cancel);
}
