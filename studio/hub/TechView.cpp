/*
 * Turns the stored links reply into what the studio page shows, and decides when that reply is
 * fetched again. Card lists, faces and the promotion are recomputed from m_config on each read, so
 * a new reply needs only one assignment and two change signals. Tool keys travel to QML as strings
 * and are mapped back to tools when the page asks for a face or opens a card. Tab, scene phase and
 * navigation changes all lead to restartLoader, which hands load to the keyed task; load then
 * checks the same three conditions itself before it requests anything.
 */
#include "TechView.h"

#include "API.h"
#include "Json.h"
#include "Navigation.h"
#include "Platform.h"
#include "Route.h"
#include "Session.h"
#include "StudioDisplay.h"

#include <QJsonValue>

namespace {
// Spelled outside the coroutine: GCC 12 cannot build QStringLiteral inside one.
const QString linksPath = QStringLiteral("/profile/links");

// "enabled" false: JSON false or the number 0. Anything else keeps the item.
bool switchedOff(const QJsonObject &item)
{
    const QJsonValue value = item.value(QStringLiteral("enabled"));
    // A missing or null "enabled" is neither a bool nor a number, so such an item stays on; so
    // does the string "false".
    if (value.isBool())
        return !value.toBool();
    return value.isDouble() && value.toDouble() == 0.0;
}

// Matches through the art name: "poster" finds the tool whose art is "tech_poster". The comparison
// is exact and case-sensitive, and callers treat an empty result as an entry to ignore.
std::optional<StudioTool> toolOfKey(const QString &key)
{
    for (StudioTool tool : StudioTools::allCases()) {
        if (StudioTools::artName(tool) == QStringLiteral("tech_") + key)
            return tool;
    }
    return std::nullopt;
}

QString phaseName(int phase)
{
    switch (phase) {
    case ScenePhase::Active:
        return QStringLiteral("active");
    case ScenePhase::Inactive:
        return QStringLiteral("inactive");
    // Any other phase value counts as background, so loaderKey always gets a name.
    default:
        return QStringLiteral("background");
    }
}

QVariantMap cardMap(const StudioCard &card)
{
    return QVariantMap{{QStringLiteral("key"), StudioTools::key(card.tool)},
                       {QStringLiteral("title"), card.title},
                       {QStringLiteral("subtitle"), card.subtitle}};
}
}

TechView::TechView(Session *session, StudioDisplay *display, QObject *parent)
    : Screen(QStringLiteral("TechView"), pageUrl(), parent),
      m_session(session), m_display(display ? display : &StudioDisplay::shared())
{
    setHidesNavigationBar(true);
    connect(m_display, &StudioDisplay::envelopeChanged, this, &TechView::displayChanged);
    connect(&ScenePhase::shared(), &ScenePhase::phaseChanged, this, &TechView::restartLoader);
    // Without a session no tab can be current: the loader key then uses tab -1, and load returns
    // before any request.
    if (session)
        connect(session, &Session::tabChanged, this, &TechView::restartLoader);
}

TechView::~TechView()
{
    // The running task holds a lambda that captured this view, so it is stopped before the members
    // go.
    m_loader.stop();
}

// ---- Cards ------------------------------------------------------------------

QList<StudioCard> TechView::defaultCards()
{
    QList<StudioCard> list;
    for (StudioTool tool : {StudioTool::poster, StudioTool::motion, StudioTool::face, StudioTool::story})
        list.append(StudioCard{tool, StudioTools::cardTitle(tool), StudioTools::subtitle(tool)});
    return list;
}

QList<StudioCard> TechView::parseCards(const QJsonArray &items)
{
    QList<StudioCard> list;
    QList<StudioTool> taken;
    for (const QJsonValue &value : items) {
        const QJsonObject item = value.toObject();
        // Tested before the tool is marked as taken: a disabled poster followed by an enabled one
        // still yields the second, while of two enabled ones the first wins.
        if (switchedOff(item))
            continue;
        const std::optional<StudioTool> tool = toolOfKey(jsonString(QStringLiteral("key"), item));
        if (!tool || taken.contains(*tool))
            continue;
        taken.append(*tool);
        const QJsonValue title = item.value(QStringLiteral("title"));
        const QJsonValue subtitle = item.value(QStringLiteral("subtitle"));
        // Only a missing or non-string text falls back to the tool's own. An empty string from the
        // reply is kept, and an empty subtitle is then not drawn.
        list.append(StudioCard{*tool, title.isString() ? title.toString() : StudioTools::cardTitle(*tool),
                               subtitle.isString() ? subtitle.toString() : StudioTools::subtitle(*tool)});
    }
    return list;
}

QList<StudioCard> TechView::cards(const QJsonObject &config)
{
    const QJsonValue tools = config.value(QStringLiteral("tools"));
    // Also the state before the first reply, when m_config is empty: the hub starts with the
    // default cards.
    if (!tools.isArray())
        return defaultCards();
    const QJsonArray items = tools.toArray();
    for (const QJsonValue &item : items) {
        // One malformed entry rejects the whole list, not just itself. An empty array passes this
        // loop and gives a hub without cards, unlike a missing "tools".
        if (!item.isObject())
            return defaultCards();
    }
    return parseCards(items);
}

CardFace TechView::cardFace(const StudioCard &card, bool remoteArtLoaded)
{
    const QString art = StudioTools::artName(card.tool);
    const QString plain = art + QStringLiteral("_plain");
    const bool hasSubtitle = !card.subtitle.isEmpty();
    CardFace face;
    face.drawsTitle = true;
    face.drawsSubtitle = hasSubtitle;
    // Remote art replaces both the app art and the overlay, so the texts are drawn over it even
    // when they are the default ones.
    if (remoteArtLoaded) {
        face.art.clear(); // the remote image stands in for the art
        return face;
    }
    const bool defaultTitle = card.title == StudioTools::cardTitle(card.tool);
    const bool defaultSubtitle = card.subtitle == StudioTools::subtitle(card.tool);
    switch (card.tool) {
    case StudioTool::poster:
        face.art = plain;
        // The overlay takes the place of the default title only. With a changed title the plain
        // art stays alone, the title is drawn and the subtitle may use two lines again.
        if (defaultTitle) {
            face.overlayArt = art;
            face.drawsTitle = false;
            face.subtitleLines = 1;
        }
        break;
    case StudioTool::motion:
    case StudioTool::face:
    case StudioTool::story:
        // Both texts must be the defaults, because the full art replaces both. If only the
        // subtitle differs, the plain art is used and the title is drawn as well.
        if (defaultTitle && defaultSubtitle) {
            face.art = art;
            face.drawsTitle = false;
            face.drawsSubtitle = false;
        } else {
            face.art = plain;
        }
        break;
    case StudioTool::style:
    case StudioTool::collage:
    case StudioTool::edit:
    case StudioTool::voice:
        face.art = art;
        break;
    }
    return face;
}

ProfileCampaign TechView::campaign(const QJsonObject &config)
{
    const QJsonValue value = config.value(QStringLiteral("campaign"));
    return ProfileCampaign(value.isObject() ? std::optional<QJsonObject>(value.toObject()) : std::nullopt);
}

QString TechView::loaderKey(int tab, int phase, int depth)
{
    return QString::number(tab) + QLatin1Char('-') + phaseName(phase) + QLatin1Char('-') + QString::number(depth);
}

// ---- View state ---------------------------------------------------------------

QVariantMap TechView::wideCard() const
{
    for (const StudioCard &card : cards()) {
        if (card.tool == StudioTool::poster)
            return cardMap(card);
    }
    return {};
}

bool TechView::hasWideCard() const
{
    const QList<StudioCard> list = cards();
    return std::any_of(list.cbegin(), list.cend(), [](const StudioCard &card) { return card.tool == StudioTool::poster; });
}

QVariantList TechView::gridCards() const
{
    // Every card but the wide one, in list order (a list holds one card per tool).
    QVariantList list;
    for (const StudioCard &card : cards()) {
        if (card.tool != StudioTool::poster)
            list.append(cardMap(card));
    }
    return list;
}

bool TechView::showsPromo() const
{
    const ProfileCampaign promo = campaign();
    // m_badge never returns to true, so a closed badge stays hidden for the life of this view,
    // even when a later reply brings another promotion.
    return m_badge && promo.enabled && promo.floating;
}

QUrl TechView::headerImageUrl() const
{
    return m_display->headerImageUrlOrEmpty();
}

int TechView::displayRevision() const
{
    // -1 tells the page that no envelope has arrived yet.
    return m_display->hasEnvelope() ? int(m_display->envelope()->revision) : -1;
}

QVariantMap TechView::faceOf(const QString &toolKey, const QString &title, const QString &subtitle,
                             bool remoteArtLoaded) const
{
    const std::optional<StudioTool> tool = toolOfKey(toolKey);
    if (!tool)
        return {};
    // The face depends on comparing these texts with the tool's defaults, so the page must pass
    // them exactly as cardMap gave them.
    const CardFace face = cardFace(StudioCard{*tool, title, subtitle}, remoteArtLoaded);
    return QVariantMap{{QStringLiteral("art"), face.art},
                       {QStringLiteral("overlayArt"), face.overlayArt},
                       {QStringLiteral("drawsTitle"), face.drawsTitle},
                       {QStringLiteral("drawsSubtitle"), face.drawsSubtitle},
                       {QStringLiteral("subtitleLines"), face.subtitleLines}};
}

QUrl TechView::cardImageUrl(const QString &toolKey) const
{
    return m_display->cardImageUrl(toolKey);
}

void TechView::setConfig(const QJsonObject &config)
{
    // Stored before the signals, since bindings read the getters again as soon as they are
    // emitted.
    m_config = config;
    emit cardsChanged();
    emit promoChanged();
}

// ---- Actions ------------------------------------------------------------------

void TechView::openCard(const QString &toolKey, const QString &title)
{
    const std::optional<StudioTool> tool = toolOfKey(toolKey);
    if (tool && navigation())
        navigation()->push(Route::studio(*tool, title));
}

void TechView::openWorks()
{
    if (navigation())
        navigation()->push(Route::job(QString()));
}

void TechView::openPromo()
{
    if (navigation())
        navigation()->push(campaign().route);
}

void TechView::closePromo()
{
    if (!m_badge)
        return;
    m_badge = false;
    emit promoChanged();
}

// ---- Loading ------------------------------------------------------------------

QString TechView::currentLoaderKey() const
{
    return loaderKey(m_session ? m_session->tab() : -1, int(ScenePhase::shared().phase()),
                     navigation() ? navigation()->depth() : 0);
}

void TechView::onAppear()
{
    // The screen can appear more than once; the unique connection keeps a path change from
    // restarting the loader several times.
    if (Navigation *nav = navigation())
        connect(nav, &Navigation::pathChanged, this, &TechView::restartLoader, Qt::UniqueConnection);
    restartLoader();
}

void TechView::onDisappear()
{
    m_loader.stop();
}

void TechView::restartLoader()
{
    // The signals stay connected while the screen is hidden, so changes arriving then are dropped
    // here; onAppear starts the loader with the key current at that time.
    if (!appeared())
        return;
    m_loader.start(currentLoaderKey(), [this](CancelToken token) { return load(token); });
}

QCoro::Task<void> TechView::load(CancelToken token)
{
    // The view can be destroyed while the coroutine is suspended, so after the first co_await it
    // is reached only through this pointer.
    QPointer<TechView> self(this);
    const bool atRoot = !navigation() || navigation()->depth() == 0;
    if (!m_session || m_session->tab() != tabIndex || !ScenePhase::shared().isActive() || !atRoot)
        co_return;
    // The display refresh runs beside the links request, under the same token.
    QCoro::Task<void> refresh = m_display->refresh(token);
    try {
        const QJsonObject reply = co_await API::request(linksPath, API::defaultQuery, API::defaultMethod,
                                                        std::nullopt, token);
        // A reply to a cancelled run belongs to an earlier state and is dropped.
        if (self && !token.isCancelled())
            self->setConfig(reply);
    } catch (...) {
        // A failed read keeps what the hub shows.
    }
    // Reached after a failed or dropped reply too, so the run ends only once the refresh has. It
    // uses just the local task, not the view, which may be gone by now.
    co_await refresh;
}
