/*
 * Loads the account's job list and keeps it whole in m_records; the chosen tool and state filter
 * it anew on each read, so changing them needs no request. load() is reached by two ways:
 * m_loadTask, keyed by token and retry count, and pulls to refresh, which m_pullCancel cancels.
 * After the reply it first checks that the screen, the run and the account are still the same, and
 * then sets either the records or the failure. content() reduces session, loading, failure and
 * filter to the one state the page shows.
 */
#include "AccountStudioShelf.h"

#include "API.h"
#include "Json.h"
#include "Navigation.h"
#include "Route.h"
#include "Session.h"

#include <QJsonArray>

namespace {
const QString jobsPath = QStringLiteral("/ai/jobs");
const QString itemsKey = QStringLiteral("items");

// "items" as a list of objects only: absent, another kind or mixed elements
// give none, which is not the same as an empty list.
std::optional<QList<QJsonObject>> objectList(const QJsonObject &reply)
{
    // A missing key gives an undefined value, which is no array, so it ends here too and load()
    // reports a failure.
    const QJsonValue items = reply.value(itemsKey);
    if (!items.isArray())
        return std::nullopt;
    QList<QJsonObject> list;
    for (const QJsonValue &element : items.toArray()) {
        if (!element.isObject())
            return std::nullopt;
        list.append(element.toObject());
    }
    return list;
}
}

AccountStudioShelf::AccountStudioShelf(Session *session, QObject *parent)
    : Screen(QStringLiteral("AccountStudioShelf"),
             QUrl(QStringLiteral("qrc:/Pomelaro/StudioForms/AccountStudioShelfPage.qml")), parent),
      m_session(session)
{
    if (session) {
        connect(session, &Session::tokenChanged, this, [this] {
            // content() depends on the token, so it may change even when no load follows, as on a
            // screen that is not showing.
            emit contentChanged();
            if (appeared())
                startLoad();
        });
    }
}

AccountStudioShelf::~AccountStudioShelf()
{
    m_loadTask.stop();
    // Pulled loads do not belong to m_loadTask and need their own cancel.
    if (m_pullCancel)
        m_pullCancel->cancel();
}

const QStringList &AccountStudioShelf::names()
{
    static const QStringList list{QStringLiteral("AI生图"), QStringLiteral("图生视频"), QStringLiteral("AI换脸"),
                                  QStringLiteral("AI小说")};
    return list;
}

const QStringList &AccountStudioShelf::states()
{
    static const QStringList list{QStringLiteral("成功"), QStringLiteral("处理中"), QStringLiteral("失败")};
    return list;
}

const QList<QStringList> &AccountStudioShelf::tools()
{
    // Row n holds the values accepted for names()[n], so both lists must keep the same order.
    // Entries are compared with lower-cased text: one with a capital letter would never match.
    static const QList<QStringList> table{
        {QStringLiteral("ai生图"), QStringLiteral("poster"), QStringLiteral("海报生图")},
        {QStringLiteral("图生视频"), QStringLiteral("motion")},
        {QStringLiteral("ai换脸"), QStringLiteral("face")},
        {QStringLiteral("ai小说"), QStringLiteral("story"), QStringLiteral("故事手稿")},
    };
    return table;
}

const QList<QStringList> &AccountStudioShelf::statuses()
{
    // Row n belongs to states()[n] in the same way, again in lower case.
    static const QList<QStringList> table{
        {QStringLiteral("done"), QStringLiteral("success"), QStringLiteral("completed"), QStringLiteral("成功")},
        {QStringLiteral("pending"), QStringLiteral("queued"), QStringLiteral("processing"), QStringLiteral("running"),
         QStringLiteral("处理中")},
        {QStringLiteral("failed"), QStringLiteral("error"), QStringLiteral("失败")},
    };
    return table;
}

// A tool of " Poster " with a status of "QUEUED" becomes "poster" and "queued", and so matches
// tool 0 and state 1. The whole word must be equal, and a value found in no row leaves the record
// out of every tab.
bool AccountStudioShelf::matches(const QJsonObject &record, int tool, int state)
{
    if (tool < 0 || tool >= tools().size() || state < 0 || state >= statuses().size())
        return false;
    // trimmed() drops what isSpace() calls white space: Zs (U+3000 and U+00A0 too), line breaks, tabs.
    const QString recordTool = jsonString(QStringLiteral("tool"), record).trimmed().toLower();
    const QString recordStatus = jsonString(QStringLiteral("status"), record).trimmed().toLower();
    return tools().at(tool).contains(recordTool) && statuses().at(state).contains(recordStatus);
}

QString AccountStudioShelf::caption(const QJsonObject &record)
{
    return QStringLiteral("任务号 ") + QString::number(jsonInt(QStringLiteral("id"), record)) + QStringLiteral("\u3000·\u3000")
           + jsonString(QStringLiteral("created_at"), record);
}

void AccountStudioShelf::selectTool(int tool)
{
    // The range check keeps m_tool a valid index, which rows() relies on when it calls at().
    if (tool == m_tool || tool < 0 || tool >= names().size())
        return;
    m_tool = tool;
    emit filterChanged();
    emit contentChanged();
}

void AccountStudioShelf::selectState(int state)
{
    if (state == m_state || state < 0 || state >= states().size())
        return;
    m_state = state;
    emit filterChanged();
    emit contentChanged();
}

QList<QJsonObject> AccountStudioShelf::filtered() const
{
    QList<QJsonObject> list;
    for (const QJsonObject &record : m_records) {
        if (matches(record, m_tool, m_state))
            list.append(record);
    }
    return list;
}

AccountStudioShelf::Content AccountStudioShelf::content() const
{
    // The order matters: without a token nothing else counts, and a running load hides the records
    // and failure beneath it.
    if (!m_session || m_session->token().isEmpty())
        return SignedOut;
    if (m_loading)
        return Loading;
    if (m_failed)
        return Failed;
    for (const QJsonObject &record : m_records) {
        if (matches(record, m_tool, m_state))
            return List;
    }
    // Reached both when the account has no jobs and when none fits the filter.
    return Empty;
}

QVariantList AccountStudioShelf::rows() const
{
    // The title names the chosen tab and segment, not the record's own values.
    const QString title = names().at(m_tool) + QChar(0x3000) + states().at(m_state);
    QVariantList list;
    for (const QJsonObject &record : filtered())
        list.append(QVariantMap{{QStringLiteral("title"), title}, {QStringLiteral("caption"), caption(record)}});
    return list;
}

QString AccountStudioShelf::loadKey() const
{
    // Token "abc" gives "abc-0" at first and "abc-1" after one retry; without a session the key
    // starts with "-".
    return (m_session ? m_session->token() : QString()) + QLatin1Char('-') + QString::number(m_retry);
}

void AccountStudioShelf::setRecords(QList<QJsonObject> records)
{
    if (records == m_records)
        return;
    m_records = std::move(records);
    emit contentChanged();
}

void AccountStudioShelf::setLoading(bool loading)
{
    if (loading == m_loading)
        return;
    m_loading = loading;
    emit contentChanged();
}

void AccountStudioShelf::setFailed(bool failed)
{
    if (failed == m_failed)
        return;
    m_failed = failed;
    emit contentChanged();
}

QCoro::Task<void> AccountStudioShelf::load(CancelToken cancel)
{
    QPointer<AccountStudioShelf> self(this);
    // Kept for the whole run, so that the reply can be checked against the account that asked for
    // it.
    const QString token = m_session ? m_session->token() : QString();
    setRecords({});
    setFailed(false);
    setLoading(!token.isEmpty());
    // Signed out: the old records and failure are already cleared, and no request is sent.
    if (token.isEmpty())
        co_return;
    // A reply meant for another account, or for a cancelled run, is dropped.
    const auto stale = [&self, &token, &cancel] {
        return !self || cancel.isCancelled() || !self->m_session || self->m_session->token() != token;
    };
    QJsonObject reply;
    try {
        reply = co_await API::request(jobsPath, API::defaultQuery, API::defaultMethod, std::nullopt, cancel);
    } catch (...) {
        // Asked before the failure is set, so an error from an abandoned run does not mark the
        // present one as failed.
        if (stale())
            co_return;
        self->setFailed(true);
        self->setLoading(false);
        co_return;
    }
    if (stale())
        co_return;
    if (std::optional<QList<QJsonObject>> items = objectList(reply))
        self->setRecords(std::move(*items));
    else
        self->setFailed(true);
    // Cleared last: until then content() says Loading, so the page does not flash Empty before the
    // result is in.
    self->setLoading(false);
}

void AccountStudioShelf::startLoad()
{
    m_loadTask.start(loadKey(), [this](CancelToken cancel) { return load(cancel); });
}

void AccountStudioShelf::onAppear()
{
    startLoad();
}

void AccountStudioShelf::onDisappear()
{
    m_loadTask.stop();
    if (m_pullCancel)
        m_pullCancel->cancel();
    // Dropped so that the next pull makes a fresh source; a reused one would already be cancelled.
    m_pullCancel.reset();
}

void AccountStudioShelf::retryLoad()
{
    // The new count changes loadKey(). On a screen that is not showing, the next appearance picks
    // it up.
    ++m_retry;
    emit retryChanged();
    if (appeared())
        startLoad();
}

void AccountStudioShelf::refresh()
{
    // Pulls made during one appearance share this source, so a second pull does not cancel the
    // first, and leaving cancels both.
    if (!m_pullCancel)
        m_pullCancel = std::make_unique<CancelSource>();
    const CancelToken token = m_pullCancel->token();
    QPointer<AccountStudioShelf> self(this);
    // The lambda is no coroutine itself: it returns load()'s task, or an empty one when the screen
    // is already gone.
    spawn([self, token]() -> QCoro::Task<void> {
        if (self)
            return self->load(token);
        return []() -> QCoro::Task<void> { co_return; }();
    });
}

void AccountStudioShelf::openRow(int row)
{
    // The row counts within the filtered list, in the same order as rows().
    const QList<QJsonObject> list = filtered();
    if (row < 0 || row >= list.size())
        return;
    // Stored as finished text, so a later reload or filter change leaves an open detail as it is.
    m_detail = caption(list.at(row)) + QLatin1Char('\n') + states().at(m_state);
    emit detailChanged();
}

void AccountStudioShelf::closeDetail()
{
    if (!m_detail)
        return;
    m_detail.reset();
    emit detailChanged();
}

void AccountStudioShelf::askSignIn()
{
    if (!m_session)
        return;
    // A present action that does nothing: after sign-in the user stays here.
    m_session->afterMenuLogin = [] {};
    m_session->setSignIn(true);
}

void AccountStudioShelf::openLocalWorks()
{
    if (navigation())
        navigation()->push(Route::localWorks());
}
