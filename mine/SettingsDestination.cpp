/*
 * Drives a settings page from the moment it appears until it closes. Appearing, or a token change
 * while shown, starts load(), which fills the draft, the binding, the cache size or the package
 * address depending on m_page. Its outcome lands in m_ready and m_note, and m_busy keeps load()
 * and save() from overlapping. Saving sends the trimmed draft through the session and then pops
 * the page. Since a page can be destroyed while a request is pending, the coroutines test a
 * guarded pointer after each await before they touch members.
 */
#include "SettingsDestination.h"

#include "API.h"
#include "AppVersion.h"
#include "FruitAvatar.h"
#include "Json.h"
#include "MediaCache.h"
#include "Navigation.h"
#include "Platform.h"
#include "Route.h"
#include "Session.h"
#include "WatchPosters.h"

namespace {
// Spelled out here: GCC 12 cannot build QStringLiteral inside a coroutine.
const QString bindingsPath = QStringLiteral("/account/bindings/");
const QString siteConfigPath = QStringLiteral("/site/config");
const QString signInToEdit = QStringLiteral("请登录后编辑资料");
const QString signInFirst = QStringLiteral("请先登录");
const QString noRelease = QStringLiteral("发布信息暂不可用");
const QString avatarKey = QStringLiteral("avatar_key");
const QString nicknameKey = QStringLiteral("nickname");
const QString bioKey = QStringLiteral("bio");
const QString supportName = QStringLiteral("帮助客服");

// Names the profile field that load() reads and save() writes, so both must go through here. Every
// page other than avatar and nickname falls to "bio"; callers have to exclude non-editor pages
// first, which save() does through canSave().
QString profileKey(SettingsPage page)
{
    switch (page) {
    case SettingsPage::avatar: return avatarKey;
    case SettingsPage::nickname: return nicknameKey;
    default: return bioKey;
    }
}
}

SettingsDestination::SettingsDestination(Session *session, SettingsPage page, QObject *parent)
    : Screen(QStringLiteral("SettingsDestination"), QUrl(QStringLiteral("qrc:/Pomelaro/Mine/SettingsDestinationPage.qml")), parent),
      m_session(session), m_page(page)
{
    setTitle(SettingsPages::rawValue(page));
    setHidesTabBar(true);
    // canSave, showsReload and editable are computed from these three states and share one notify
    // signal, so a change to any of them has to be passed on or the bindings go stale.
    for (auto signal : {&SettingsDestination::readyChanged, &SettingsDestination::busyChanged, &SettingsDestination::draftChanged})
        connect(this, signal, this, &SettingsDestination::canSaveChanged);
    if (session) {
        // The signed-in state is announced on every token change, but data is fetched again only
        // while the page is showing; a hidden page loads when it next appears.
        connect(session, &Session::tokenChanged, this, [this] {
            emit signedInChanged();
            if (appeared())
                onAppear();
        });
    }
}

SettingsDestination::~SettingsDestination()
{
    // The loader's callback holds a bare this, so it is stopped before the members go away.
    m_loader.stop();
}

// ---- State --------------------------------------------------------------------

namespace {
// Covers the Unicode line and paragraph separators and NEL as well as the ASCII breaks, since
// pasted text can carry any of them.
bool isLineBreak(QChar c)
{
    return c == u'\n' || c == u'\r' || c == u'\v' || c == u'\f' || c == QChar(0x85) || c == QChar::LineSeparator
           || c == QChar::ParagraphSeparator;
}
}

void SettingsDestination::setDraft(const QString &draft)
{
    // Works on a copy because breaks are removed, not replaced: "ab\r\ncd" becomes "abcd". The
    // comparison comes after that, so text that differs from the held draft only by breaks emits
    // nothing.
    QString value = draft;
    // The nickname is one line.
    if (SettingsPages::isNickname(m_page))
        value.removeIf(isLineBreak);
    if (value == m_draft)
        return;
    m_draft = value;
    emit draftChanged();
}

void SettingsDestination::setReady(bool ready)
{
    if (ready == m_ready)
        return;
    m_ready = ready;
    emit readyChanged();
}

void SettingsDestination::setBusy(bool busy)
{
    if (busy == m_busy)
        return;
    m_busy = busy;
    emit busyChanged();
}

void SettingsDestination::setNote(const QString &note)
{
    if (note == m_note)
        return;
    m_note = note;
    emit noteChanged();
}

void SettingsDestination::setBinding(const QJsonObject &binding)
{
    // Stored and announced without a comparison, so an identical reply still emits.
    m_binding = binding;
    emit bindingChanged();
}

void SettingsDestination::setBytes(qint64 bytes)
{
    m_bytes = bytes;
    emit bytesChanged();
}

void SettingsDestination::setConfirmClear(bool confirm)
{
    if (confirm == m_confirmClear)
        return;
    m_confirmClear = confirm;
    emit confirmClearChanged();
}

int SettingsDestination::limit() const
{
    // canSave() repeats 24 and 160 in its own checks; change them together, or the counter and the
    // save button will disagree.
    return SettingsPages::isNickname(m_page) ? 24 : 160;
}

qsizetype SettingsDestination::scalarCount(const QString &text)
{
    // UCS-4 gives one unit per code point, so an emoji outside the basic plane counts as 1
    // although QString stores it as 2 units. Spaces at either end are free, matching what save()
    // sends.
    return text.trimmed().toUcs4().size();
}

bool SettingsDestination::canSave() const
{
    if (!m_ready || m_busy)
        return false;
    switch (m_page) {
    case SettingsPage::avatar:
        // The draft must be the raw value of a known avatar; any other text keeps saving off.
        return FruitAvatars::fromRawValue(m_draft).has_value();
    case SettingsPage::nickname: {
        const qsizetype count = scalarCount(m_draft);
        // Counted after trimming, so a nickname of spaces has count 0 and is refused.
        return count >= 1 && count <= 24;
    }
    case SettingsPage::bio:
        // There is no lower bound: an empty bio may be saved, which is how it is cleared.
        return scalarCount(m_draft) <= 160;
    default:
        return false;
    }
}

bool SettingsDestination::showsReload() const
{
    // True after a failed load of these pages, and also before the first load has begun, since
    // both flags start out false.
    const bool reloadable = isProfileEditor() || m_page == SettingsPage::phone || m_page == SettingsPage::email;
    return reloadable && !m_ready && !m_busy;
}

QString SettingsDestination::counterText() const
{
    return QStringLiteral("%1 / %2").arg(scalarCount(m_draft)).arg(limit());
}

QVariantList SettingsDestination::avatars() const
{
    QVariantList list;
    // The selection is derived from the draft on each read, so the list is rebuilt whenever the
    // draft changes.
    for (FruitAvatar avatar : FruitAvatars::allCases()) {
        const QString raw = FruitAvatars::rawValue(avatar);
        list.append(QVariantMap{{QStringLiteral("key"), raw},
                                {QStringLiteral("label"), FruitAvatars::label(avatar)},
                                {QStringLiteral("selected"), raw == m_draft}});
    }
    return list;
}

QString SettingsDestination::bindingStatus() const
{
    return jsonBool(QStringLiteral("bound"), m_binding) ? jsonString(QStringLiteral("masked"), m_binding) : QStringLiteral("未绑定");
}

QString SettingsDestination::bindingNote() const
{
    // An empty binding means no reply has been stored yet, which must not be shown as a closed
    // service.
    if (m_binding.isEmpty() || jsonBool(QStringLiteral("enabled"), m_binding))
        return QString();
    return m_page == SettingsPage::phone ? QStringLiteral("短信验证暂未开放。") : QStringLiteral("邮箱验证暂未开放。");
}

QString SettingsDestination::sizeText() const
{
    return MediaCache::formatSize(m_bytes);
}

QString SettingsDestination::versionText() const
{
    return appVersionText();
}

bool SettingsDestination::signedIn() const
{
    return m_session && m_session->signedIn();
}

// ---- Loading and saving ---------------------------------------------------------

void SettingsDestination::onAppear()
{
    // The token is the loader's key, with an empty string standing for no session.
    m_loader.start(m_session ? m_session->token() : QString(), [this](CancelToken token) { return load(token); });
}

void SettingsDestination::onDisappear()
{
    m_loader.stop();
}

void SettingsDestination::applyRelease(const QJsonObject &reply)
{
    const QJsonValue site = reply.value(QStringLiteral("site"));
    // A "site" that is not an object yields a null value here, so the single test below covers
    // both missing levels. The exception reaches the user as the note set in load().
    const QJsonValue download = site.isObject() ? site.toObject().value(QStringLiteral("download")) : QJsonValue();
    if (!download.isObject())
        throw APIError(noRelease);
    // A download object without a usable iOS address is no error: the optional stays empty and the
    // note says nothing is published.
    m_packageURL = resolveMediaURL(jsonString(QStringLiteral("ios"), download.toObject()));
    emit packageChanged();
    setNote(m_packageURL ? QStringLiteral("发布页已提供 iOS 安装包。") : QStringLiteral("目前尚未发布 iOS 安装包。"));
}

QCoro::Task<void> SettingsDestination::load(CancelToken cancel)
{
    // save() refuses through canSave() while m_busy is set, so the one flag excludes both a second
    // load and a load during a save.
    if (m_busy)
        co_return;
    setBusy(true);
    setNote(QString());
    QPointer<SettingsDestination> self(this);
    try {
        switch (m_page) {
        case SettingsPage::avatar:
        case SettingsPage::nickname:
        case SettingsPage::bio: {
            QPointer<Session> session = m_session;
            if (session)
                co_await session->refreshAccountProfile(cancel);
            if (!self)
                co_return;
            // A session that vanished during the await and an empty profile lead to the same
            // sign-in message.
            if (!session || session->accountProfile().isEmpty())
                throw APIError(signInToEdit);
            // Each successful load replaces the draft, unsaved edits included.
            setDraft(jsonString(profileKey(m_page), session->accountProfile()));
            break;
        }
        case SettingsPage::phone:
        case SettingsPage::email: {
            const QJsonObject reply = co_await API::request(bindingsPath + SettingsPages::bindingKey(m_page),
                                                            API::defaultQuery, API::defaultMethod, std::nullopt, cancel);
            if (!self)
                co_return;
            setBinding(reply);
            break;
        }
        case SettingsPage::cache:
            setBytes(MediaCache::usage());
            break;
        case SettingsPage::update: {
            const QJsonObject reply = co_await API::request(siteConfigPath, API::defaultQuery, API::defaultMethod, std::nullopt, cancel);
            if (!self)
                co_return;
            applyRelease(reply);
            break;
        }
        case SettingsPage::recovery:
        case SettingsPage::help:
            break;
        }
        // A cancelled load leaves m_ready as it was.
        if (!cancel.isCancelled())
            setReady(true);
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        // Cancellation stays silent. A real failure drops m_ready, which locks the editor and, on
        // the pages that offer it, brings up the reload button once busy clears.
        if (self && !cancel.isCancelled() && !isCancellation(failure)) {
            setReady(false);
            setNote(describeFailure(failure));
        }
    }
    // The early returns after an await happen only when the page is gone, so every surviving path,
    // cancelled ones too, clears the flag here.
    if (self)
        setBusy(false);
}

QCoro::Task<void> SettingsDestination::save()
{
    if (!canSave())
        co_return;
    setBusy(true);
    setNote(QString());
    QPointer<SettingsDestination> self(this);
    // Only the edited field is sent, trimmed the same way scalarCount() measures it.
    const QJsonObject body{{profileKey(m_page), m_draft.trimmed()}};
    try {
        // Thrown inside the try so that a missing session is reported like a failed request.
        if (!m_session)
            throw APIError(signInFirst);
        co_await m_session->updateAccountProfile(body);
        if (self)
            dismiss();
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        // The draft and m_ready are left alone, so the user can try again with the same text.
        if (self && !isCancellation(failure))
            setNote(describeFailure(failure));
    }
    // Tested again because dismiss() may have popped this page.
    if (self)
        setBusy(false);
}

void SettingsDestination::dismiss()
{
    Navigation *nav = navigation();
    // The user may have moved on while the save was running; an unconditional pop would then close
    // some other page.
    if (nav && !nav->path().isEmpty() && nav->path().last() == Route::settings(m_page))
        nav->pop();
}

// ---- Actions ------------------------------------------------------------------

void SettingsDestination::reload()
{
    // The guarded pointer covers a page destroyed before the body runs. This load gets a default
    // token, so stopping m_loader does not cancel it.
    QPointer<SettingsDestination> self(this);
    spawn([self]() -> QCoro::Task<void> {
        if (self)
            co_await self->load();
    });
}

void SettingsDestination::saveDraft()
{
    QPointer<SettingsDestination> self(this);
    spawn([self]() -> QCoro::Task<void> {
        if (self)
            co_await self->save();
    });
}

void SettingsDestination::selectAvatar(const QString &key)
{
    // Choices made before the profile has loaded, or during a save, are ignored.
    if (editable())
        setDraft(key);
}

void SettingsDestination::clearCache()
{
    setConfirmClear(false);
    MediaCache::clear();
    WatchPosters::shared().removeAllObjects();
    // Usage is measured again after clearing instead of being assumed to be zero.
    setBytes(MediaCache::usage());
    setNote(QStringLiteral("缓存已清理"));
}

void SettingsDestination::openPackage()
{
    if (m_packageURL)
        UrlOpener::open(m_packageURL->toString(QUrl::FullyEncoded));
}

void SettingsDestination::contactSupport()
{
    if (Navigation *nav = navigation())
        nav->push(Route::profile(supportName));
}

void SettingsDestination::openCredentials()
{
    if (m_session)
        m_session->open(Route::profile(QStringLiteral("账号凭证")), navigation());
}

void SettingsDestination::signInWithAccount()
{
    if (!m_session)
        return;
    // Reset first, so that nothing left pending from an earlier menu login is carried into this
    // sign-in.
    m_session->afterMenuLogin.reset();
    m_session->setSignIn(true);
}

void SettingsDestination::openRecovery()
{
    if (Navigation *nav = navigation())
        nav->push(Route::settings(SettingsPage::recovery));
}
