/*
 * Gathers the settings page's values from three places: the playback switches from Defaults, the
 * profile fields from the session, and the binding summaries that load() fetches and keeps here.
 * Signals from Defaults and the session are passed on as property changes, so QML reads the values
 * again. Appearing starts load() through m_loader, and disappearing stops it. The coroutines hold
 * a QPointer to the screen and test it after waiting, because the screen may be destroyed
 * meanwhile. Row taps arrive by title in activate().
 */
#include "AccountSettings.h"

#include "API.h"
#include "AppVersion.h"
#include "Defaults.h"
#include "Json.h"
#include "Navigation.h"
#include "Platform.h"
#include "Route.h"
#include "Session.h"

namespace {
// Spelled out here: GCC 12 cannot build QStringLiteral inside a coroutine.
const QString autoplayKey = QStringLiteral("autoplay");
const QString feedAutoplayKey = QStringLiteral("feedAutoplay");
// The binding kind is appended, as in "/account/bindings/phone".
const QString bindingsPath = QStringLiteral("/account/bindings/");
const QString logoutPath = QStringLiteral("/auth/logout");
const QString postMethod = QStringLiteral("POST");
const QString phoneKind = QStringLiteral("phone");
const QString emailKind = QStringLiteral("email");
const QString boundKey = QStringLiteral("bound");
const QString maskedKey = QStringLiteral("masked");
const QString enabledKey = QStringLiteral("enabled");
const QString unbound = QStringLiteral("未绑定");
const QString notOpen = QStringLiteral("暂未开放");
const QString checkStatus = QStringLiteral("查看状态");
const QString signInToSee = QStringLiteral("登录后查看");
}

AccountSettings::AccountSettings(Session *session, QObject *parent)
    : Screen(QStringLiteral("AccountSettings"), QUrl(QStringLiteral("qrc:/Pomelaro/Mine/AccountSettingsPage.qml")), parent),
      m_session(session)
{
    setTitle(QStringLiteral("设置"));
    setHidesTabBar(true);
    // The switches keep no copy here: the setters write to Defaults, and this signal, filtered by
    // key, tells QML to read the value again.
    connect(&Defaults::standard(), &Defaults::changed, this, [this](const QString &key) {
        if (key == autoplayKey)
            emit autoplayChanged();
        else if (key == feedAutoplayKey)
            emit feedAutoplayChanged();
    });
    if (session) {
        // The row values depend on signedIn() as well as on the stored summaries, so a new token
        // announces both groups. The reload happens only while the page is showing; otherwise the
        // next onAppear() does it.
        connect(session, &Session::tokenChanged, this, [this] {
            emit accountChanged();
            emit summariesChanged();
            if (appeared())
                onAppear();
        });
        // Binding summaries are not part of the profile, so only the account properties are
        // announced.
        connect(session, &Session::accountProfileChanged, this, &AccountSettings::accountChanged);
    }
}

AccountSettings::~AccountSettings()
{
    // The load's callback captures this, so it is stopped before the members go away.
    m_loader.stop();
}

bool AccountSettings::autoplay() const
{
    return Defaults::standard().boolValue(autoplayKey, true);
}

void AccountSettings::setAutoplay(bool on)
{
    Defaults::standard().setValue(autoplayKey, on);
}

bool AccountSettings::feedAutoplay() const
{
    return Defaults::standard().boolValue(feedAutoplayKey, true);
}

void AccountSettings::setFeedAutoplay(bool on)
{
    Defaults::standard().setValue(feedAutoplayKey, on);
}

void AccountSettings::setConfirmingExit(bool confirming)
{
    // Signalling only real changes keeps a QML handler that writes the same value back from
    // looping.
    if (confirming == m_confirmingExit)
        return;
    m_confirmingExit = confirming;
    emit confirmingExitChanged();
}

void AccountSettings::setNotice(const QString &notice)
{
    // The same text twice in a row signals once; dismissNotice() has to empty it before that text
    // can be announced again.
    if (notice == m_notice)
        return;
    m_notice = notice;
    emit noticeChanged();
}

void AccountSettings::setSigningOut(bool signingOut)
{
    if (signingOut == m_signingOut)
        return;
    m_signingOut = signingOut;
    emit signingOutChanged();
}

void AccountSettings::setSummaries(const QString &phone, const QString &email)
{
    // Both fields are set before the single signal, so a reader never meets a new phone text
    // beside an old e-mail one.
    m_phoneSummary = phone;
    m_emailSummary = email;
    emit summariesChanged();
}

bool AccountSettings::signedIn() const
{
    // The session is held by a QPointer, so this also turns false once the session is destroyed.
    return m_session && m_session->signedIn();
}

QString AccountSettings::avatarKey() const
{
    return m_session ? jsonString(QStringLiteral("avatar_key"), m_session->accountProfile()) : QString();
}

QString AccountSettings::nickname() const
{
    return m_session ? jsonString(QStringLiteral("nickname"), m_session->accountProfile()) : QString();
}

QString AccountSettings::bio() const
{
    return m_session ? jsonString(QStringLiteral("bio"), m_session->accountProfile()) : QString();
}

QString AccountSettings::userIDValue() const
{
    if (!signedIn())
        return signInToSee;
    const QString id = m_session->publicID();
    // Signed in but without an ID, the row offers a reload, which copyUserID() carries out when
    // tapped.
    return id.isEmpty() ? QStringLiteral("重新加载") : id;
}

QString AccountSettings::phoneValue() const
{
    // Testing signedIn() here hides the previous account's summary at once on sign-out, before
    // load() has cleared it.
    return signedIn() ? m_phoneSummary : signInToSee;
}

QString AccountSettings::emailValue() const
{
    return signedIn() ? m_emailSummary : signInToSee;
}

QString AccountSettings::versionText() const
{
    return appVersionText();
}

// ---- Loader -------------------------------------------------------------------

void AccountSettings::onAppear()
{
    // The session's token is the key, which ties the load to the account it was started for.
    m_loader.start(m_session ? m_session->token() : QString(), [this](CancelToken token) { return load(token); });
}

void AccountSettings::onDisappear()
{
    m_loader.stop();
}

// The kind is taken by value because a coroutine's reference parameter could dangle once it is
// suspended.
QCoro::Task<QString> AccountSettings::bindingSummary(QString kind, CancelToken cancel)
{
    try {
        const QJsonObject reply = co_await API::request(bindingsPath + kind, API::defaultQuery, API::defaultMethod, std::nullopt, cancel);
        // A bound account shows its masked value whatever "enabled" says; that flag only chooses
        // between the two texts for an unbound one.
        if (jsonBool(boundKey, reply))
            co_return jsonString(maskedKey, reply);
        co_return jsonBool(enabledKey, reply) ? unbound : notOpen;
    } catch (...) {
        // Cancellation lands here too, so load() can await this without a try and drops the text
        // by testing its own token.
        co_return checkStatus;
    }
}

QCoro::Task<void> AccountSettings::load(CancelToken cancel)
{
    if (!m_session)
        co_return;
    if (!m_session->signedIn()) {
        // Signed out, the old summaries are emptied and no request is made.
        setSummaries(QString(), QString());
        co_return;
    }
    QPointer<AccountSettings> self(this);
    // QCoro tasks start when called, so both requests are already under way while the profile
    // refresh is awaited.
    auto phone = bindingSummary(phoneKind, cancel);
    auto email = bindingSummary(emailKind, cancel);
    try {
        co_await m_session->refreshAccountProfile(cancel);
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        // A cancelled load, such as one stopped by leaving the page, is not a failure to report,
        // and a destroyed screen has nowhere to show one.
        if (self && !cancel.isCancelled() && !isCancellation(failure))
            setNotice(describeFailure(failure));
    }
    // Reached even when the profile refresh failed, so the binding rows fill in independently of
    // it.
    const QString phoneText = co_await phone;
    const QString emailText = co_await email;
    // Tested again after the last wait: a cancelled load must not overwrite the summaries of the
    // one that followed it.
    if (!self || cancel.isCancelled())
        co_return;
    setSummaries(phoneText, emailText);
}

// ---- Actions ------------------------------------------------------------------

void AccountSettings::push(const Route &route)
{
    // Goes straight to the navigation without asking the session, and does nothing while the
    // screen has none.
    if (Navigation *nav = navigation())
        nav->push(route);
}

void AccountSettings::open(const Route &route)
{
    // The session gets the route together with the navigation to use; without a session the tap is
    // ignored.
    if (m_session)
        m_session->open(route, navigation());
}

void AccountSettings::activate(const QString &title)
{
    // Titles are the lookup keys, so they must equal the row texts exactly. This map's pages go
    // through the session and the next one's straight to the navigation: "昵称" is opened, "清理缓存" is
    // pushed. A title found nowhere does nothing.
    static const QHash<QString, SettingsPage> opened{
        {QStringLiteral("头像"), SettingsPage::avatar}, {QStringLiteral("昵称"), SettingsPage::nickname},
        {QStringLiteral("简介"), SettingsPage::bio}, {QStringLiteral("绑定手机"), SettingsPage::phone},
        {QStringLiteral("绑定邮箱"), SettingsPage::email}};
    static const QHash<QString, SettingsPage> pushed{
        {QStringLiteral("账号找回"), SettingsPage::recovery}, {QStringLiteral("清理缓存"), SettingsPage::cache},
        {QStringLiteral("版本更新"), SettingsPage::update}, {QStringLiteral("常见问题"), SettingsPage::help}};
    if (const auto it = opened.constFind(title); it != opened.cend())
        open(Route::settings(*it));
    else if (const auto page = pushed.constFind(title); page != pushed.cend())
        push(Route::settings(*page));
    else if (title == QStringLiteral("用户 ID"))
        copyUserID();
    else if (title == QStringLiteral("账号凭证"))
        open(Route::profile(title));
    else if (title == QStringLiteral("帮助客服") || title == QStringLiteral("关于我们"))
        push(Route::profile(title));
}

void AccountSettings::copyUserID()
{
    if (!m_session)
        return;
    if (!m_session->signedIn()) {
        // Stay here after signing in instead of going back to the home tab.
        m_session->afterMenuLogin = [] {};
        m_session->setSignIn(true);
        return;
    }
    const QString id = m_session->publicID();
    // Without an ID there is nothing to copy, so the tap loads again. This load runs outside
    // m_loader with a default token, so onDisappear() does not stop it.
    if (id.isEmpty()) {
        QPointer<AccountSettings> self(this);
        spawn([self]() -> QCoro::Task<void> {
            if (self)
                co_await self->load();
        });
        return;
    }
    Pasteboard::setText(id);
    setNotice(QStringLiteral("已复制用户 ID"));
}

void AccountSettings::accountButton()
{
    if (!m_session)
        return;
    // Signed in, the tap only raises the question, and logout() acts on the answer. While a
    // sign-out is running the tap is ignored.
    if (m_session->signedIn()) {
        if (!m_signingOut)
            setConfirmingExit(true);
        return;
    }
    // Drops the callback that copyUserID() may have left, so this sign-in does not inherit its
    // stay-here behaviour.
    m_session->afterMenuLogin.reset();
    m_session->setSignIn(true);
}

QCoro::Task<void> AccountSettings::logoutTask()
{
    // The flag is set before the first suspension, so a second call during the request returns at
    // once.
    if (m_signingOut)
        co_return;
    setSigningOut(true);
    QPointer<AccountSettings> self(this);
    // Held separately from the screen, so the token is still cleared if the screen is destroyed
    // during the request.
    QPointer<Session> session = m_session;
    try {
        co_await API::request(logoutPath, API::defaultQuery, postMethod, QJsonObject());
    } catch (...) {
        // Signing out is local; the service's answer changes nothing.
    }
    // Cleared only after the request has ended, so the token is still in place while the service
    // is being told.
    if (session)
        session->setToken(QString());
    // Clearing the token sends signals whose receivers may remove this screen, so the pointer is
    // tested only now.
    if (self)
        setSigningOut(false);
}

void AccountSettings::logout()
{
    setConfirmingExit(false);
    QPointer<AccountSettings> self(this);
    spawn([self]() -> QCoro::Task<void> {
        if (self)
            co_await self->logoutTask();
    });
}
