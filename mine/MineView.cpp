/*
 * Feeds the profile tab's page and carries out its taps. A change of token, tab or scene phase
 * restarts the loader while the page is shown; load() then stores the links reply and, for a
 * signed-in session, the user object. The getters derive what QML shows from those two objects and
 * the session at each call, so a setter need only store and emit. Taps end in a pushed route, an
 * address handed to the system opener, or a notice.
 */
#include "MineView.h"

#include "API.h"
#include "BesideRefresh.h"
#include "Json.h"
#include "Navigation.h"
#include "Platform.h"
#include "Route.h"
#include "Session.h"

#include <QUrl>

namespace {
// Spelled out here: GCC 12 cannot build QStringLiteral inside a coroutine.
const QString linksPath = QStringLiteral("/profile/links");
const QString mePath = QStringLiteral("/auth/me");
const QString userKey = QStringLiteral("user");
const QString campaignKey = QStringLiteral("campaign");
const QString customerServiceKey = QStringLiteral("customer_service");
const QString notConfiguredPrefix = QStringLiteral("本站尚未配置");
const QString notConfiguredSuffix = QStringLiteral("地址");
const QString cannotOpen = QStringLiteral("无法打开这个地址");
const QString cannotOpenService = QStringLiteral("无法打开客服地址");
const QString copiedID = QStringLiteral("已复制用户 ID");
const QString serviceTitle = QStringLiteral("帮助客服");
const QString aboutTitle = QStringLiteral("关于我们");
const QString ordersTitle = QStringLiteral("我的订单");
const QString diamondsTitle = QStringLiteral("钻石明细");
const QString settingsTitle = QStringLiteral("设置");

QVariantMap entry(std::initializer_list<std::pair<const char *, QVariant>> fields)
{
    // insert() replaces, so a field name given twice keeps its last value.
    QVariantMap map;
    for (const auto &[key, value] : fields)
        map.insert(QString::fromLatin1(key), value);
    return map;
}

// An address the opener accepts: a URL with a host whose scheme, in any
// letter case, is http or https. The opener gets it with the scheme lowercased.
std::optional<QUrl> acceptedAddress(const QString &text)
{
    const QUrl url(text, QUrl::StrictMode);
    // The host test turns away text without a scheme: "pomelaro.app/help" parses as a relative
    // path with no host, so it gives no address.
    if (!url.isValid() || url.host().isEmpty())
        return std::nullopt;
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return std::nullopt;
    return url;
}

QString phaseName(ScenePhase::Phase phase)
{
    switch (phase) {
    case ScenePhase::Active: return QStringLiteral("active");
    case ScenePhase::Inactive: return QStringLiteral("inactive");
    case ScenePhase::Background: return QStringLiteral("background");
    }
    // Reached just for a value outside the enum; the switch has no default, so a compiler that
    // checks switches can point out a newly added phase.
    return QString();
}
}

MineView::MineView(Session *session, QObject *parent)
    : Screen(QStringLiteral("MineView"), QUrl(QStringLiteral("qrc:/Pomelaro/Mine/MinePage.qml")), parent),
      m_session(session)
{
    setTitle(QStringLiteral("我的"));
    setHidesNavigationBar(true);
    if (session) {
        // Token, tab and phase are the three parts of loadKey(). A new part there needs a
        // connection here as well, or its change would not restart the load.
        connect(session, &Session::tokenChanged, this, &MineView::restartIfShown);
        connect(session, &Session::tabChanged, this, &MineView::restartIfShown);
        // The header getters read the session directly, so its changes are passed on as
        // headerChanged for QML to read them again.
        connect(session, &Session::tokenChanged, this, &MineView::headerChanged);
        connect(session, &Session::accountProfileChanged, this, &MineView::headerChanged);
    }
    connect(&ScenePhase::shared(), &ScenePhase::phaseChanged, this, &MineView::restartIfShown);
}

MineView::~MineView()
{
    // Cancels a run still in progress; if its coroutine resumes later, it finds its QPointer to
    // this page null and leaves.
    m_loader.stop();
}

// ---- State --------------------------------------------------------------------

void MineView::setNotice(const QString &notice)
{
    // Setting the text already shown emits nothing, so a repeated failure is signalled again only
    // after the notice was dismissed or replaced.
    if (notice == m_notice)
        return;
    m_notice = notice;
    emit noticeChanged();
}

void MineView::setUser(const QJsonObject &user)
{
    m_user = user;
    emit userChanged();
}

void MineView::setLinks(const QJsonObject &links)
{
    m_links = links;
    emit campaignChanged();
}

ProfileCampaign MineView::campaign() const
{
    // A missing or non-object "campaign" is passed on as nullopt, leaving the defaults to
    // ProfileCampaign.
    const QJsonValue value = m_links.value(campaignKey);
    return ProfileCampaign(value.isObject() ? std::optional<QJsonObject>(value.toObject()) : std::nullopt);
}

QString MineView::headerTitle() const
{
    // Three cases: no session or signed out gives the sign-in prompt, signed in without a nickname
    // gives a general account title, otherwise the nickname itself.
    if (!m_session || !m_session->signedIn())
        return QStringLiteral("登录 / 注册");
    const QString nickname = jsonString(QStringLiteral("nickname"), m_session->accountProfile());
    return nickname.isEmpty() ? QStringLiteral("我的账号") : nickname;
}

bool MineView::showsIDLine() const
{
    return m_session && !m_session->publicID().isEmpty();
}

QString MineView::idLine() const
{
    return m_session ? QStringLiteral("ID  ") + m_session->publicID() : QString();
}

QString MineView::tagline() const
{
    return QStringLiteral("柚岚短剧 · ") + siteDomain;
}

QString MineView::bio() const
{
    return m_session ? jsonString(QStringLiteral("bio"), m_session->accountProfile()) : QString();
}

QString MineView::avatarKey() const
{
    return m_session ? jsonString(QStringLiteral("avatar_key"), m_session->accountProfile()) : QString();
}

// The keys come back through openCard(), so a card added here needs a branch there. VIP state and
// coin count come from m_user, which load() empties when the session is signed out.
QVariantList MineView::benefitCards() const
{
    const bool vip = jsonBool(QStringLiteral("vip"), m_user);
    return {
        entry({{"key", QStringLiteral("vip")}, {"title", QStringLiteral("会员中心")},
               {"subtitle", vip ? QStringLiteral("会员已开通") : QStringLiteral("畅享精彩权益")},
               {"trailing", QStringLiteral("查看权益")}}),
        entry({{"key", QStringLiteral("coin")}, {"title", QStringLiteral("金币钱包")},
               {"subtitle", QString::number(jsonInt(QStringLiteral("coins"), m_user))},
               {"trailing", QStringLiteral("金币充值")}}),
        entry({{"key", QStringLiteral("invite")}, {"title", QStringLiteral("邀请好友")},
               {"subtitle", QStringLiteral("邀请好友一起看剧")}, {"trailing", QStringLiteral("领取邀请奖励")}}),
    };
}

bool MineView::showsBanner() const
{
    // Both must hold: the user has not closed the banner and the current links carry an enabled
    // campaign. A later reply can therefore hide it, but cannot bring a closed one back.
    return m_banner && campaign().enabled;
}

bool MineView::showsBadge() const
{
    // Built once and kept, as each campaign() call parses the links again.
    const ProfileCampaign current = campaign();
    return m_badge && current.enabled && current.floating;
}

// Each path is handed back to openQuickLink() and equals one of the paths in
// PersonalContent::choices(), which lets that page mark the matching segment.
QVariantList MineView::quickLinks() const
{
    return {
        entry({{"icon", QStringLiteral("profile_history")}, {"title", QStringLiteral("观看历史")}, {"path", QStringLiteral("/history")}}),
        entry({{"icon", QStringLiteral("profile_favorite")}, {"title", QStringLiteral("我的收藏")}, {"path", QStringLiteral("/favorites")}}),
        entry({{"icon", QStringLiteral("heart.fill")}, {"title", QStringLiteral("我的点赞")}, {"path", QStringLiteral("/likes")}}),
        entry({{"icon", QStringLiteral("profile_purchase")}, {"title", QStringLiteral("我的购买")}, {"path", QStringLiteral("/purchases")}}),
    };
}

// The key names the field of the links reply that holds the address; the title is what
// openLinkTask() puts in its notice when that field has no usable address.
QVariantList MineView::officialLinks() const
{
    return {
        entry({{"key", QStringLiteral("website")}, {"title", QStringLiteral("品牌官网")}, {"icon", QStringLiteral("profile_website")}}),
        entry({{"key", QStringLiteral("telegram")}, {"title", QStringLiteral("官方TG")}, {"icon", QStringLiteral("profile_telegram")}}),
        entry({{"key", QStringLiteral("x")}, {"title", QStringLiteral("官方推特")}, {"icon", QStringLiteral("profile_twitter")}}),
    };
}

// Entries have no key: menuAction() tells them apart by title, and ProfileDestination::kindOf()
// compares the same texts. Rewording a title here alone would send the tap to the wrong page.
QVariantList MineView::menu() const
{
    return {
        entry({{"title", serviceTitle}, {"icon", QStringLiteral("profile_service")}}),
        entry({{"title", QStringLiteral("账号凭证")}, {"icon", QStringLiteral("profile_credential")}}),
        entry({{"title", QStringLiteral("填写邀请码")}, {"icon", QStringLiteral("profile_invite_code")}}),
        entry({{"title", QStringLiteral("填写兑换码")}, {"icon", QStringLiteral("profile_redeem")}}),
        entry({{"title", ordersTitle}, {"icon", QStringLiteral("receipt")}}),
        entry({{"title", diamondsTitle}, {"icon", QStringLiteral("diamond.fill")}}),
        entry({{"title", aboutTitle}, {"icon", QStringLiteral("info.circle")}}),
    };
}

// ---- Loader -------------------------------------------------------------------

QString MineView::loadKey() const
{
    // Token "abc" on tab 4 in the active phase gives "abc-4-active"; without a session the key is
    // "--1-active".
    const QString token = m_session ? m_session->token() : QString();
    const int tab = m_session ? m_session->tab() : -1;
    return token + QLatin1Char('-') + QString::number(tab) + QLatin1Char('-') + phaseName(ScenePhase::shared().phase());
}

void MineView::onAppear()
{
    m_loader.start(loadKey(), [this](CancelToken token) { return load(token); });
}

void MineView::onDisappear()
{
    m_loader.stop();
}

void MineView::restartIfShown()
{
    // A hidden page ignores the change; its next onAppear() builds the key from the state at that
    // time.
    if (appeared())
        onAppear();
}

QCoro::Task<void> MineView::load(CancelToken cancel)
{
    // Tab 4 is the one this page loads for. In any other state the run ends here and leaves the
    // stored data as it is.
    if (!m_session || m_session->tab() != 4 || !ScenePhase::shared().isActive())
        co_return;
    // The page or the session can be destroyed during an await. Both pointers live in the
    // coroutine frame, so they can be tested afterwards without touching this.
    QPointer<MineView> self(this);
    QPointer<Session> session = m_session;

    // The links never show a failure, a cancellation included.
    try {
        const QJsonObject reply = co_await API::request(linksPath, API::defaultQuery, API::defaultMethod, std::nullopt, cancel);
        // A failed or cancelled request skips this, so the links of an earlier run stay in place.
        if (self && !cancel.isCancelled())
            setLinks(reply);
    } catch (...) {
    }
    if (!self || !session)
        co_return;

    // The links are loaded for signed-out visitors too; only the user object needs a sign-in.
    // Emptying it keeps the previous account's coins and VIP state off the cards.
    if (!session->signedIn()) {
        setUser(QJsonObject());
        co_return;
    }

    // The reply is taken only while the run is current.
    const std::function<void(const QJsonObject &)> apply = [self, cancel](const QJsonObject &reply) {
        // The lines below use self without a null test, so this call has to leave the lambda when
        // the page is gone.
        ensureAlive(self, cancel);
        const QJsonValue user = reply.value(userKey);
        self->setUser(user.isObject() ? user.toObject() : QJsonObject());
    };
    const std::exception_ptr failure = (co_await fetchBesideRefresh(session, mePath, cancel, apply)).failure;
    // Tested in this order so that setNotice() runs only on a live page, and a run that was merely
    // replaced or stopped shows no error.
    if (!failure || !self || cancel.isCancelled() || isCancellation(failure))
        co_return;
    setNotice(describeFailure(failure));
}

// ---- Actions ------------------------------------------------------------------

void MineView::push(const Route &route)
{
    // Without a navigation stack the push is dropped silently.
    if (Navigation *nav = navigation())
        nav->push(route);
}

// Key and title are taken by value: the coroutine frame keeps its own copies, where references
// could dangle once the caller returns during the await.
QCoro::Task<void> MineView::openLinkTask(QString key, QString title)
{
    QPointer<MineView> self(this);
    // The request is made only when the address is missing, so a tap before the links have loaded,
    // or after they failed, still gets its chance.
    if (jsonString(key, m_links).isEmpty()) {
        try {
            const QJsonObject reply = co_await API::request(linksPath);
            if (!self)
                co_return;
            // Stored for the whole page, so the campaign is refreshed too and the next tap needs
            // no request.
            setLinks(reply);
        } catch (...) {
            if (self)
                setNotice(describeFailure(std::current_exception()));
            co_return;
        }
    }
    // Read again from m_links, which the request above may have replaced.
    if (const auto address = acceptedAddress(jsonString(key, m_links))) {
        if (!UrlOpener::open(address->toString(QUrl::FullyEncoded)))
            setNotice(cannotOpen);
        co_return;
    }
    // Reached for an empty or unusable address. With the title "品牌官网" the notice reads
    // "本站尚未配置品牌官网地址".
    setNotice(notConfiguredPrefix + title + notConfiguredSuffix);
}

void MineView::openLink(const QString &key, const QString &title)
{
    QPointer<MineView> self(this);
    spawn([self, key, title]() -> QCoro::Task<void> {
        // The page is tested before its member coroutine is entered, since the task may start
        // after the page is gone.
        if (self)
            co_await self->openLinkTask(key, title);
    });
}

void MineView::menuAction(const QString &title)
{
    if (title == serviceTitle) {
        // Uses the links at hand and makes no request. Without a usable address the tap leads to
        // the in-app support page; an address the system fails to open gives a notice instead,
        // with no fallback.
        if (const auto address = acceptedAddress(jsonString(customerServiceKey, m_links))) {
            if (!UrlOpener::open(address->toString(QUrl::FullyEncoded)))
                setNotice(cannotOpenService);
            return;
        }
        push(Route::profile(serviceTitle));
        return;
    }
    // Support and about are pushed directly and work without a session. The entries below go
    // through Session::open(), as openAccount() does for its sign-in gate.
    if (title == aboutTitle) {
        push(Route::profile(title));
        return;
    }
    if (!m_session)
        return;
    // Orders and diamonds are account pages; the remaining titles are passed on as profile pages
    // under their own name.
    if (title == ordersTitle || title == diamondsTitle)
        m_session->open(Route::account(title), navigation());
    else
        m_session->open(Route::profile(title), navigation());
}

void MineView::copyPublicID()
{
    if (!m_session)
        return;
    Pasteboard::setText(m_session->publicID());
    setNotice(copiedID);
}

void MineView::openCampaign()
{
    push(campaign().route);
}

void MineView::openCard(const QString &key)
{
    // The keys are those of benefitCards(); an unknown one does nothing.
    if (key == QLatin1String("vip"))
        push(Route::account(QStringLiteral("会员中心")));
    else if (key == QLatin1String("coin"))
        push(Route::account(QStringLiteral("金币钱包")));
    else if (key == QLatin1String("invite"))
        push(Route::invite(false));
}

void MineView::openQuickLink(const QString &path)
{
    if (m_session)
        m_session->open(Route::personalContent(path), navigation());
}

void MineView::openMessages()
{
    push(Route::profile(QStringLiteral("消息")));
}

void MineView::openSettings()
{
    // The same route as openAccount(), but pushed without passing through the session.
    push(Route::account(settingsTitle));
}

void MineView::openAccount()
{
    if (m_session)
        m_session->open(Route::account(settingsTitle), navigation());
}

void MineView::closeBanner()
{
    // The flag is not saved and nothing in this class sets it back: the banner stays closed for
    // the life of this object, and a new page starts with it open.
    m_banner = false;
    emit campaignChanged();
}

void MineView::closeBadge()
{
    m_badge = false;
    emit campaignChanged();
}
