/*
 * Serves several small profile pages from one class: notices, account credentials, two code forms,
 * support chat and about. The name given at construction is turned into a kind once, and that kind
 * decides the texts, whether a chat is made and what load() requests. Replies go through
 * setData(), which keeps the object and refills the notice rows; the getters read from it. The
 * code forms run through submitCode(), with the busy flag keeping submissions apart.
 */
#include "ProfileDestination.h"

#include "API.h"
#include "AppVersion.h"
#include "BesideRefresh.h"
#include "Json.h"
#include "Navigation.h"
#include "Platform.h"
#include "Session.h"
#include "SupportConversation.h"

namespace {
// Spelled out here: GCC 12 cannot build QStringLiteral inside a coroutine.
const QString siteConfigPath = QStringLiteral("/site/config");
const QString mePath = QStringLiteral("/auth/me");
const QString bindPath = QStringLiteral("/invite/bind");
const QString redeemPath = QStringLiteral("/redeem");
const QString postMethod = QStringLiteral("POST");
const QString siteKey = QStringLiteral("site");
const QString userKey = QStringLiteral("user");
const QString codeField = QStringLiteral("code");
const QString msgKey = QStringLiteral("msg");
const QString supportName = QStringLiteral("帮助客服");

// A missing or non-object value becomes an empty object, so callers can look up fields without
// testing first.
QJsonObject objectUnder(const QJsonObject &reply, const QString &key)
{
    const QJsonValue value = reply.value(key);
    return value.isObject() ? value.toObject() : QJsonObject();
}
}

ProfileDestination::ProfileDestination(Session *session, const QString &name, QObject *parent)
    : Screen(QStringLiteral("ProfileDestination"), QUrl(QStringLiteral("qrc:/Pomelaro/Mine/ProfilePage.qml")), parent),
      m_session(session), m_name(name), m_kind(kindOf(name)),
      m_notices(new RowModel({QByteArrayLiteral("title"), QByteArrayLiteral("text")}, this))
{
    setTitle(name);
    setHidesTabBar(true);
    // For the other kinds m_chat stays null, hence the tests in onAppear() and onDisappear().
    if (m_kind == Support)
        m_chat = new SupportConversation(session, this);
    if (session) {
        connect(session, &Session::accountProfileChanged, this, &ProfileDestination::profileChanged);
        connect(session, &Session::tokenChanged, this, &ProfileDestination::profileChanged);
    }
    // The credentials mix loaded data with the session's public ID, so a change in either is
    // reported as profileChanged.
    connect(this, &ProfileDestination::dataChanged, this, &ProfileDestination::profileChanged);
    // canSubmit() depends on both the code and the busy flag, so each passes its change on.
    connect(this, &ProfileDestination::codeChanged, this, &ProfileDestination::canSubmitChanged);
    connect(this, &ProfileDestination::busyChanged, this, &ProfileDestination::canSubmitChanged);
}

ProfileDestination::~ProfileDestination()
{
    m_loader.stop();
}

// Compares the exact text, so the names must match the titles other pages push. Any other name,
// "关于我们" included, gives About.
ProfileDestination::Kind ProfileDestination::kindOf(const QString &name)
{
    if (name == QStringLiteral("消息"))
        return Notices;
    if (name == QStringLiteral("账号凭证"))
        return Credentials;
    if (name == QStringLiteral("填写邀请码"))
        return InviteCode;
    if (name == QStringLiteral("填写兑换码"))
        return RedeemCode;
    if (name == supportName)
        return Support;
    return About;
}

void ProfileDestination::setCode(const QString &code)
{
    if (code == m_code)
        return;
    m_code = code;
    emit codeChanged();
}

void ProfileDestination::setMessage(const QString &message)
{
    if (message == m_message)
        return;
    m_message = message;
    emit messageChanged();
}

void ProfileDestination::setBusy(bool busy)
{
    if (busy == m_busy)
        return;
    m_busy = busy;
    emit busyChanged();
}

void ProfileDestination::setData(const QJsonObject &data)
{
    // Stored before the rows are reset and the signal is sent, so whoever reads in response sees
    // the new data.
    m_data = data;
    const QList<QJsonObject> items = jsonArray(QStringLiteral("notice_items"), m_data);
    // The lambda holds its own copy of the items, so the rows do not depend on m_data later. Role
    // 0 is "title" and role 1 "text", in the order given to the model in the constructor.
    m_notices->reset(int(items.size()), [items](int row, int role) -> QVariant {
        const QJsonObject &item = items.at(row);
        if (role == 0)
            return jsonString(QStringLiteral("title"), item);
        const QString text = jsonString(QStringLiteral("text"), item);
        // An item may carry its body under "content" instead; "text" wins when both are filled.
        return text.isEmpty() ? jsonString(QStringLiteral("content"), item) : text;
    });
    emit dataChanged();
}

QString ProfileDestination::fallbackNotice() const
{
    // Reads the single "notice" object, separate from the "notice_items" list behind the rows.
    const QString text = jsonString(QStringLiteral("text"), objectUnder(m_data, QStringLiteral("notice")));
    return text.isEmpty() ? QStringLiteral("暂无公告") : text;
}

QString ProfileDestination::username() const
{
    return jsonString(QStringLiteral("username"), m_data);
}

QString ProfileDestination::inviteCode() const
{
    return jsonString(QStringLiteral("invite_code"), m_data);
}

QString ProfileDestination::publicID() const
{
    return m_session ? m_session->publicID() : QString();
}

bool ProfileDestination::canCopy() const
{
    // The ID comes from the session and the username from the reply, so this stays false until
    // both are there.
    return !publicID().isEmpty() && !username().isEmpty();
}

bool ProfileDestination::canSubmit() const
{
    // A code of nothing but spaces counts as empty, matching the trimmed text that
    // submitCodeTask() sends.
    return !m_busy && !m_code.trimmed().isEmpty();
}

QString ProfileDestination::sectionTitle() const
{
    switch (m_kind) {
    case Notices: return QStringLiteral("站点公告");
    case Credentials: return QStringLiteral("账号信息");
    case InviteCode: return QStringLiteral("绑定邀请人");
    case RedeemCode: return QStringLiteral("兑换权益");
    // Support and About have no section title.
    default: return QString();
    }
}

QString ProfileDestination::placeholder() const
{
    // Only the two code forms have a use for this; any kind but InviteCode gets the redeem
    // wording, as in submitTitle().
    return m_kind == InviteCode ? QStringLiteral("邀请人的邀请码") : QStringLiteral("兑换码");
}

QString ProfileDestination::submitTitle() const
{
    return m_kind == InviteCode ? QStringLiteral("确认绑定") : QStringLiteral("立即兑换");
}

QString ProfileDestination::aboutVersion() const
{
    return BundleInfo::shortVersion().value_or(QString());
}

QString ProfileDestination::aboutHost() const
{
    return API::baseURL().host();
}

// ---- Lifecycle ----------------------------------------------------------------

void ProfileDestination::onAppear()
{
    // The key is constant because, unlike MineView's, this load does not depend on token, tab or
    // phase.
    m_loader.start(QStringLiteral("shown"), [this](CancelToken token) { return load(token); });
    if (m_chat)
        m_chat->start();
}

void ProfileDestination::onDisappear()
{
    m_loader.stop();
    if (m_chat)
        m_chat->stop();
}

QCoro::Task<void> ProfileDestination::load(CancelToken cancel)
{
    // The code forms, support and about request nothing on appearing.
    if (m_kind != Notices && m_kind != Credentials)
        co_return;
    QPointer<ProfileDestination> self(this);
    std::exception_ptr failure;
    if (m_kind == Notices) {
        try {
            const QJsonObject reply = co_await API::request(siteConfigPath, API::defaultQuery, API::defaultMethod, std::nullopt, cancel);
            if (!self)
                co_return;
            setData(objectUnder(reply, siteKey));
        } catch (...) {
            // Kept rather than reported here, so that both branches share the cancellation tests
            // below.
            failure = std::current_exception();
        }
    } else {
        // This page takes the reply without a cancellation check.
        const std::function<void(const QJsonObject &)> apply = [self](const QJsonObject &reply) {
            if (self)
                self->setData(objectUnder(reply, userKey));
        };
        failure = (co_await fetchBesideRefresh(m_session, mePath, cancel, apply)).failure;
    }
    // A cancelled run stays silent, and a page that is gone is not touched.
    if (!failure || !self || cancel.isCancelled() || isCancellation(failure))
        co_return;
    setMessage(describeFailure(failure));
}

// ---- Actions ------------------------------------------------------------------

QCoro::Task<void> ProfileDestination::submitCodeTask()
{
    // Turns away a second tap while a request is running. The flag is raised before the first
    // await, so no other call can slip in between.
    if (m_busy)
        co_return;
    setBusy(true);
    QPointer<ProfileDestination> self(this);
    // The two forms differ only in their path; any kind other than InviteCode redeems.
    const QString path = m_kind == InviteCode ? bindPath : redeemPath;
    try {
        // Built before the await: GCC 12 cannot keep an initializer list across one.
        const QJsonObject body{{codeField, m_code.trimmed()}};
        const QJsonObject reply = co_await API::request(path, API::defaultQuery, postMethod, body);
        if (!self)
            co_return;
        // The server's own "msg" is shown as the result, and the field is emptied for the next
        // code.
        setMessage(jsonString(msgKey, reply));
        setCode(QString());
        setBusy(false);
    } catch (...) {
        if (!self)
            co_return;
        // The code is left in the field so the user can correct it or try again; busy has to drop
        // here too, or the form would stay locked.
        setMessage(describeFailure(std::current_exception()));
        setBusy(false);
    }
}

void ProfileDestination::submitCode()
{
    QPointer<ProfileDestination> self(this);
    spawn([self]() -> QCoro::Task<void> {
        // The page may be gone before the task starts, so it is tested before its member is used.
        if (self)
            co_await self->submitCodeTask();
    });
}

void ProfileDestination::copyAccountInfo()
{
    // Gives four lines: the app name, then account, ID and invite code, each behind its label.
    // canCopy() does not ask for an invite code; without one the last line is just the label.
    const QStringList lines{QStringLiteral("柚岚短剧"), QStringLiteral("账号 ") + username(),
                            QStringLiteral("ID ") + publicID(), QStringLiteral("邀请码 ") + inviteCode()};
    Pasteboard::setText(lines.join(QLatin1Char('\n')));
    setMessage(QStringLiteral("账号信息已复制"));
}

void ProfileDestination::openSupport()
{
    // Pushes this same class under the support name, which kindOf() turns into the chat page.
    if (Navigation *nav = navigation())
        nav->push(Route::profile(supportName));
}
