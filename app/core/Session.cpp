/*
 * Keeps the sign-in state, the account profile and the home stack, and turns deep links into
 * changes of these. Until the key store answers, links wait in a queue; settleToken then takes the
 * token and replays them in order. A route opened while signed out is kept as an action that
 * setToken runs after sign-in. Profile replies are checked against the token they were requested
 * with before applyAccountProfile stores them.
 */
#include "Session.h"
#include "API.h"
#include "SessionKey.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QRegularExpression>
#include <QTextBoundaryFinder>
#include <QUrl>
#include <QUrlQuery>

#include <utility>

Session::Session(QObject *parent)
    : QObject(parent),
      m_revision(QUuid::createUuid()),
      m_profileRevision(QUuid::createUuid()),
      m_home(new Navigation(this))
{
    // The store may take its time (or never answer): the token comes when
    // it is known, and requests wait for it meanwhile.
    if (const auto known = SessionKey::current()) {
        m_token = *known;
        return;
    }
    // The flag and the connection come before preload(), so an answer given during that call is
    // not missed.
    m_tokenPending = true;
    connect(SessionKey::notifier(), &SessionKeyNotifier::settled, this, [this] {
        const auto known = SessionKey::current();
        // The answer may come after setToken has ended the wait; the flag then keeps the stored
        // token from replacing the newer one.
        if (m_tokenPending && known)
            settleToken(*known);
    });
    SessionKey::preload();
}

void Session::settleToken(const QString &token)
{
    // Cleared before the replay, or handleDeepLink would put each link straight back in the queue.
    m_tokenPending = false;
    if (token != m_token) {
        m_token = token;
        emit tokenChanged();
    }
    const QStringList links = std::exchange(m_pendingLinks, {});
    for (const QString &link : links)
        handleDeepLink(link);
}

void Session::setTab(int tab)
{
    if (tab == m_tab)
        return;
    m_tab = tab;
    emit tabChanged();
}

void Session::setSignIn(bool signIn)
{
    if (signIn == m_signIn)
        return;
    m_signIn = signIn;
    emit signInChanged();
}

void Session::setRegistrationCode(std::optional<QString> code)
{
    if (code == m_registrationCode)
        return;
    m_registrationCode = std::move(code);
    emit registrationCodeChanged();
}

void Session::setToken(const QString &token)
{
    // A sign-in before the store answered: what came before it was seen
    // signed out.
    if (m_tokenPending)
        settleToken(QString());
    // Steps 1-3 capture before anything observable changes: closing the sheet
    // below runs its dismissal handler, which clears these fields.
    const bool invite = authenticatingForInvite && !token.isEmpty();
    const std::optional<Action> pending = token.isEmpty() ? std::nullopt : afterMenuLogin;
    // Emptied before it runs, so it cannot run twice; signing out with an empty token drops it as
    // well.
    afterMenuLogin.reset();
    m_accountProfile = QJsonObject();
    emit accountProfileChanged();
    // The new stamp makes a refresh still waiting for its reply drop it, even if the same token is
    // set again.
    m_profileRevision = QUuid::createUuid();
    SessionKey::save(token);
    m_token = token;
    emit tokenChanged();
    setSignIn(false);
    setRegistrationCode(std::nullopt);
    authenticatingForInvite = false;
    // A pending action or an invite sign-in leaves the user in place; otherwise, sign-out
    // included, the app goes back to an empty home tab with a new revision.
    if (pending) {
        (*pending)();
        return;
    }
    if (invite)
        return;
    m_home->setPath({});
    setTab(0);
    m_revision = QUuid::createUuid();
    emit revisionChanged();
}

void Session::open(const Route &route, Navigation *navigation)
{
    if (signedIn()) {
        if (navigation)
            navigation->push(route);
        return;
    }
    // The stack may be deleted before the user signs in, so the stored action holds it weakly and
    // then does nothing.
    QPointer<Navigation> weak(navigation);
    afterMenuLogin = [weak, route] {
        if (weak)
            weak->push(route);
    };
    setSignIn(true);
}

// Signed out, this only raises the sheet: the action is not kept for later, unlike the route in
// open().
void Session::requireSignIn(const Action &action)
{
    if (signedIn()) {
        action();
        return;
    }
    setSignIn(true);
}

QCoro::Task<void> Session::refreshAccountProfile(CancelToken cancel)
{
    if (!signedIn())
        co_return;
    QPointer<Session> self(this);
    // Both are taken before the wait and compared after it, so a reply that crosses a sign-in or a
    // completed profile update is dropped without an error.
    const QString token = m_token;
    const QUuid stamp = m_profileRevision;
    const QJsonObject reply = co_await API::request(QStringLiteral("/account/profile"), {}, QStringLiteral("GET"), std::nullopt, cancel);
    ensureAlive(self, cancel);
    if (m_token != token || m_profileRevision != stamp)
        co_return;
    applyAccountProfile(reply);
}

void Session::applyAccountProfile(const QJsonObject &reply)
{
    const QJsonValue user = reply.value(QStringLiteral("user"));
    // Thrown before anything is assigned, so a malformed reply leaves the held profile as it was.
    if (!user.isObject() || !user.toObject().contains(QStringLiteral("public_id")))
        throw APIError(QStringLiteral("账号资料加载失败，请重试"));
    m_accountProfile = user.toObject();
    emit accountProfileChanged();
}

QCoro::Task<void> Session::updateAccountProfile(QJsonObject body)
{
    if (!signedIn())
        throw APIError(QStringLiteral("请先登录"));
    QPointer<Session> self(this);
    const QString token = m_token;
    const QJsonObject reply = co_await API::request(QStringLiteral("/account/profile"), {}, QStringLiteral("PATCH"), body);
    ensureAlive(self);
    // The caller is told that the change was not applied here, where a refresh would just end.
    if (m_token != token)
        throw CancelledError();
    applyAccountProfile(reply);
    // Makes a refresh begun before this update drop its reply, which could hold the older profile.
    m_profileRevision = QUuid::createUuid();
}

QString Session::publicID() const
{
    const auto it = m_accountProfile.constFind(QStringLiteral("public_id"));
    if (it == m_accountProfile.constEnd())
        return QString();
    const QJsonValue value = *it;
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Double: {
        // Whole numbers are printed from 64 bits, since a double loses exactness above 2^53.
        const QVariant variant = value.toVariant();
        if (variant.typeId() == QMetaType::LongLong)
            return QString::number(variant.toLongLong());
        // Seventeen significant digits are enough to read the same double back.
        return QString::number(value.toDouble(), 'g', 17);
    }
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Null:
        return QStringLiteral("<null>");
    default:
        // QJsonDocument takes only an array or object at the top, so the value is wrapped and the
        // brackets cut off: [{"a":1}] becomes {"a":1}.
        return QString::fromUtf8(QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact)).mid(1).chopped(1);
    }
}

namespace {
// An optional sign, at least one digit and nothing else, within 64 bits.
std::optional<qint64> strictInteger(const QString &text)
{
    // toLongLong alone would also accept spaces around the number.
    static const QRegularExpression pattern(QStringLiteral("^[+-]?[0-9]+$"));
    if (!pattern.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    const qint64 value = text.toLongLong(&ok, 10);
    // Out of range: 9223372036854775808 is one above the largest qint64.
    if (!ok)
        return std::nullopt;
    return value;
}

// The first `limit` user-perceived characters, never cutting inside one.
QString firstCharacters(const QString &text, int limit)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    qsizetype position = 0;
    while (count < limit) {
        const qsizetype next = finder.toNextBoundary();
        // The text ended before the limit, so it is returned whole.
        if (next < 0)
            return text;
        position = next;
        ++count;
    }
    return text.left(position);
}

// The first of repeated names wins; a name present without a value gives an empty string, not
// nullopt.
std::optional<QString> firstItem(const QUrlQuery &query, const QString &name)
{
    for (const auto &[key, value] : query.queryItems(QUrl::FullyDecoded)) {
        if (key == name)
            return value;
    }
    return std::nullopt;
}
}

void Session::handleDeepLink(const QString &text)
{
    if (m_tokenPending) {
        m_pendingLinks.append(text);
        return;
    }
    // The scheme and host are compared on the raw text: QUrl lowercases both.
    static const QRegularExpression shape(QStringLiteral("^([A-Za-z][A-Za-z0-9+.\\-]*)://([^/?#]*)"));
    const auto match = shape.match(text);
    if (!match.hasMatch() || match.captured(1) != QLatin1String("pmshort"))
        return;
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid())
        return;
    // Holds everything up to the path, a port included, so "play:80" matches neither host below.
    const QString host = match.captured(2);
    const QUrlQuery query(url);

    if (host == QLatin1String("register")) {
        if (signedIn())
            return;
        const QString code = firstItem(query, QStringLiteral("invite")).value_or(QString());
        setRegistrationCode(firstCharacters(code, 32));
        setSignIn(true);
        return;
    }
    if (host == QLatin1String("play")) {
        const auto id = strictInteger(firstItem(query, QStringLiteral("id")).value_or(QString()));
        if (!id || *id <= 0)
            return;
        setTab(0);
        const Film film(QJsonObject{{QStringLiteral("id"), *id}});
        QString epText = firstItem(query, QStringLiteral("ep")).value_or(QString());
        if (epText.isEmpty())
            epText = QStringLiteral("1");
        const auto ep = strictInteger(epText);
        // A missing, malformed or too small episode falls back to the first: "0" and "abc" give 1,
        // "7" gives 7.
        const qint64 episode = (!ep || *ep < 2) ? 1 : *ep;
        // Replaces the whole home stack, so going back from the film leads to the tab's root.
        m_home->setPath({Route::watch(film, episode, 0)});
    }
}
