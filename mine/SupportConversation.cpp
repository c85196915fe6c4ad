/*
 * Keeps a support chat up to date by opening a conversation and then polling it until cancelled.
 * start() runs openAndPoll(), which settles a stored visitor id, opens the chat, allows sending
 * and then asks repeatedly for messages after the newest one held. Sending runs beside that loop
 * and feeds its reply into the same model, which drops repeated ids and keeps its rows in
 * ascending order. A retry or a token change produces a new load key and starts over with an empty
 * list.
 */
#include "SupportConversation.h"

#include "API.h"
#include "Defaults.h"
#include "Json.h"
#include "Session.h"

#include <QTextBoundaryFinder>
#include <QUuid>

#include <algorithm>

namespace {
// Spelled out here: GCC 12 cannot build QStringLiteral inside a coroutine.
const QString mePath = QStringLiteral("/auth/me");
const QString openPath = QStringLiteral("/chat/open");
const QString pollPath = QStringLiteral("/chat/poll");
const QString sendPath = QStringLiteral("/chat/send");
const QString postMethod = QStringLiteral("POST");
const QString userKey = QStringLiteral("user");
const QString idKey = QStringLiteral("id");
const QString messagesKey = QStringLiteral("messages");
const QString visitorField = QStringLiteral("visitor");
const QString pageField = QStringLiteral("page");
const QString afterField = QStringLiteral("after");
const QString contentField = QStringLiteral("content");
const QString guestSuffix = QStringLiteral("guest");
const QString noAccount = QStringLiteral("账号信息不可用");
const QString tooLong = QStringLiteral("请输入 500 字以内的问题");

// Long out-of-order batches are merged in one pass instead of row by row.
constexpr qsizetype rowByRowLimit = 32;

// A message's id. A number must be a whole one that fits 64 bits: clamped or
// cut, it would collide with a real id or become an "after" that nothing
// follows. Other kinds (absent included) read as 0.
std::optional<qint64> messageId(const QJsonObject &message)
{
    const QJsonValue id = message.value(idKey);
    if (id.isDouble())
        return jsonWholeNumber(id);
    return jsonInt(idKey, message);
}
}

// ---- Messages -----------------------------------------------------------------

QVariant ChatMessages::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_items.size())
        return {};
    const QJsonObject &item = m_items.at(index.row());
    switch (role) {
    // m_ids and m_items are parallel lists: a row means the same message in both, so every change
    // has to touch the two together.
    case IdRole: return m_ids.at(index.row());
    case SenderRole: return jsonString(QStringLiteral("sender"), item);
    case ContentRole: return jsonString(QStringLiteral("content"), item);
    case TimeRole: return jsonString(QStringLiteral("time"), item);
    case MineRole: return jsonString(QStringLiteral("sender"), item) == QLatin1String("user");
    default: return {};
    }
}

QHash<int, QByteArray> ChatMessages::roleNames() const
{
    // The id is exposed as "messageId" because "id" has a meaning of its own in QML.
    return {{IdRole, "messageId"}, {SenderRole, "sender"}, {ContentRole, "content"}, {TimeRole, "time"}, {MineRole, "mine"}};
}

QList<qint64> ChatMessages::ids() const
{
    return m_ids;
}

qint64 ChatMessages::lastId() const
{
    // Rows are sorted, so the last id is the highest. The 0 for an empty list makes the first poll
    // ask from the beginning.
    return m_ids.isEmpty() ? 0 : m_ids.last();
}

// Adds unseen messages in id order and tells views about as few rows as it can. The first copy of
// an id wins, so a later message with a held id changes nothing. With 5 and 7 held, incoming 7, 6,
// 6 leaves only 6, which goes in at row 1.
void ChatMessages::merge(const QList<QJsonObject> &incoming)
{
    QList<std::pair<qint64, QJsonObject>> fresh;
    for (const QJsonObject &message : incoming) {
        const std::optional<qint64> read = messageId(message);
        if (!read)
            continue;
        const qint64 id = *read;
        if (m_held.contains(id))
            continue;
        // Recorded at once, so that duplicates inside the same batch are caught too.
        m_held.insert(id);
        fresh.append({id, message});
    }
    if (fresh.isEmpty())
        return;
    // Sorting puts the lowest new id first, which is all the append test below needs to look at.
    std::stable_sort(fresh.begin(), fresh.end(), [](const auto &a, const auto &b) { return a.first < b.first; });

    if (m_ids.isEmpty() || fresh.first().first > m_ids.last()) {
        // The usual case: newer messages at the end.
        const int first = int(m_items.size());
        // The last row is inclusive: with 3 rows held and 2 new ones, the range is 3 to 4.
        beginInsertRows({}, first, first + int(fresh.size()) - 1);
        for (const auto &[id, message] : fresh) {
            m_ids.append(id);
            m_items.append(message);
        }
        endInsertRows();
    } else if (fresh.size() <= rowByRowLimit) {
        for (const auto &[id, message] : fresh) {
            // Searched anew for each message because earlier inserts shift the rows. With 5 and 7
            // held, adding 6 and 9 gives row 1 and then row 3.
            const int row = int(std::lower_bound(m_ids.cbegin(), m_ids.cend(), id) - m_ids.cbegin());
            beginInsertRows({}, row, row);
            m_ids.insert(row, id);
            m_items.insert(row, message);
            endInsertRows();
        }
    } else {
        // Both lists are sorted, so one walk over them builds the result. A reset makes views
        // reread everything, in place of one insert notice per message.
        beginResetModel();
        QList<qint64> ids;
        QList<QJsonObject> items;
        ids.reserve(m_ids.size() + fresh.size());
        items.reserve(m_ids.size() + fresh.size());
        qsizetype held = 0;
        for (const auto &[id, message] : fresh) {
            // Held messages with lower ids go first; equal ids cannot occur, as duplicates were
            // dropped above.
            while (held < m_ids.size() && m_ids.at(held) < id) {
                ids.append(m_ids.at(held));
                items.append(m_items.at(held));
                ++held;
            }
            ids.append(id);
            items.append(message);
        }
        // Whatever is held beyond the last new id follows as it is; this is empty when the walk
        // has used everything up.
        ids.append(m_ids.mid(held));
        items.append(m_items.mid(held));
        m_ids = std::move(ids);
        m_items = std::move(items);
        endResetModel();
    }
    // Emitted once per merge, after the rows are in place, so listeners read the finished list.
    emit countChanged();
}

void ChatMessages::clear()
{
    if (m_items.isEmpty())
        return;
    beginResetModel();
    m_items.clear();
    m_ids.clear();
    // Without this, messages fetched again after a restart would be rejected as already held.
    m_held.clear();
    endResetModel();
    emit countChanged();
}

// ---- Conversation -------------------------------------------------------------

SupportConversation::SupportConversation(Session *session, QObject *parent)
    : QObject(parent), m_session(session), m_messages(new ChatMessages(this)), m_sleeper(sleepFor)
{
    qint64 last = 0;
    // The lambda keeps its own copy of the last value seen, so countChanged is passed on only when
    // lastMessageId() really differs.
    auto track = [this, last]() mutable {
        if (lastMessageId() != last) {
            last = lastMessageId();
            emit lastMessageIdChanged();
        }
    };
    connect(m_messages, &ChatMessages::countChanged, this, track);
    connect(this, &SupportConversation::enabledChanged, this, &SupportConversation::canSendChanged);
    connect(this, &SupportConversation::sendingChanged, this, &SupportConversation::canSendChanged);
    connect(this, &SupportConversation::draftChanged, this, &SupportConversation::canSendChanged);
    if (session) {
        // A new token restarts the chat only between start() and stop().
        connect(session, &Session::tokenChanged, this, [this] {
            if (m_started)
                start();
        });
    }
}

SupportConversation::~SupportConversation()
{
    m_loader.stop();
}

void SupportConversation::setDraft(const QString &draft)
{
    if (draft == m_draft)
        return;
    m_draft = draft;
    emit draftChanged();
}

void SupportConversation::setError(const QString &error)
{
    if (error == m_error)
        return;
    m_error = error;
    emit errorChanged();
}

void SupportConversation::setLoading(bool loading)
{
    if (loading == m_loading)
        return;
    m_loading = loading;
    emit loadingChanged();
}

void SupportConversation::setSending(bool sending)
{
    if (sending == m_sending)
        return;
    m_sending = sending;
    emit sendingChanged();
}

void SupportConversation::setEnabled(bool enabled)
{
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    emit enabledChanged();
}

void SupportConversation::setVisitor(const QString &visitor)
{
    if (visitor == m_visitor)
        return;
    m_visitor = visitor;
    emit visitorChanged();
}

bool SupportConversation::canSend() const
{
    // Length is not part of this test; a text that is too long is refused with an error in
    // sendTask().
    return m_enabled && !m_sending && !m_draft.trimmed().isEmpty();
}

// Counts grapheme clusters, so a letter with a combining accent is 1. For "ab" the finder returns
// 1, 2 and then -1, giving 2; empty text gives 0.
qsizetype SupportConversation::perceivedLength(const QString &text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() > 0)
        ++count;
    return count;
}

QString SupportConversation::loadKey() const
{
    // Joins attempt and token, for example "2-abc", so a retry under an unchanged token still gets
    // a different key.
    return QString::number(m_attempt) + QLatin1Char('-') + (m_session ? m_session->token() : QString());
}

void SupportConversation::start()
{
    m_started = true;
    m_loader.start(loadKey(), [this](CancelToken token) { return openAndPoll(token); });
}

void SupportConversation::stop()
{
    // Cleared so that a later token change or retry() does not start the chat again.
    m_started = false;
    m_loader.stop();
}

void SupportConversation::retry()
{
    // Counted even while stopped; the next start() then uses the new key.
    ++m_attempt;
    emit attemptChanged();
    if (m_started)
        start();
}

QCoro::Task<void> SupportConversation::openAndPoll(CancelToken cancel)
{
    // Every run begins from a blank state, since the messages held may belong to another visitor.
    // The draft is kept.
    setLoading(true);
    setEnabled(false);
    setError(QString());
    m_messages->clear();
    QPointer<SupportConversation> self(this);
    try {
        // Guests share one storage key, while a signed-in user gets a key by account id, so
        // accounts on the same device keep separate visitor ids.
        QString key = visitorKeyPrefix + guestSuffix;
        if (m_session && m_session->signedIn()) {
            const QJsonObject reply = co_await API::request(mePath, API::defaultQuery, API::defaultMethod, std::nullopt, cancel);
            ensureAlive(self);
            const QJsonValue user = reply.value(userKey);
            const qint64 id = user.isObject() ? jsonInt(idKey, user.toObject()) : 0;
            // A reply without a user object reads as 0 and is refused here along with other ids
            // below 1.
            if (id < 1)
                throw APIError(noAccount);
            key = visitorKeyPrefix + QString::number(id);
        }
        // A stored id is reused so that the user returns to the same conversation; otherwise a new
        // UUID is made, and it is written back for next time.
        const QJsonValue stored = Defaults::standard().value(key);
        const QString visitor = stored.isString() ? stored.toString() : QUuid::createUuid().toString(QUuid::WithoutBraces);
        Defaults::standard().setValue(key, visitor);
        setVisitor(visitor);

        // Built before the await: GCC 12 cannot keep an initializer list across one.
        const QJsonObject openBody{{visitorField, visitor}, {pageField, page}};
        const QJsonObject opened = co_await API::request(openPath, API::defaultQuery, postMethod, openBody, cancel);
        // A cancelled run leaves without touching state, because a newer run may already have set
        // its own.
        if (!self || cancel.isCancelled())
            co_return;
        merge(jsonArray(messagesKey, opened));
        // Set only once the chat is open, so a failure before this point leaves sending disabled,
        // while a later polling failure does not.
        setEnabled(true);
        setLoading(false);

        while (!cancel.isCancelled()) {
            // The last id is read again each round, as a sent message may have been merged in the
            // meantime.
            const QJsonObject body{{visitorField, visitor}, {afterField, m_messages->lastId()}};
            const QJsonObject polled = co_await API::request(pollPath, API::defaultQuery, postMethod, body, cancel);
            if (!self || cancel.isCancelled())
                co_return;
            merge(jsonArray(messagesKey, polled));
            co_await m_sleeper(pollInterval, cancel);
            // Only lifetime is tested here; the loop condition takes care of cancellation.
            if (!self)
                co_return;
        }
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        if (!self || cancel.isCancelled() || isCancellation(failure))
            co_return;
        // Any real failure, a single failed poll included, ends the loop; polling resumes only
        // with a new run such as retry().
        setLoading(false);
        setError(describeFailure(failure));
    }
}

QCoro::Task<void> SupportConversation::sendTask()
{
    const QString content = m_draft.trimmed();
    // Tested here as well as in canSend(), since m_sending is what keeps a second call from
    // posting the text twice.
    if (content.isEmpty() || m_sending)
        co_return;
    if (perceivedLength(content) > messageLimit) {
        setError(tooLong);
        co_return;
    }
    setSending(true);
    QPointer<SupportConversation> self(this);
    try {
        const QJsonObject body{{visitorField, m_visitor}, {pageField, page}, {contentField, content}};
        // No cancel token is passed, so stop() does not withdraw a message already on its way.
        const QJsonObject reply = co_await API::request(sendPath, API::defaultQuery, postMethod, body);
        if (!self)
            co_return;
        // A poll may deliver the same message too; the model keeps only one copy.
        merge(jsonArray(messagesKey, reply));
        // Cleared only after success; on failure the text stays in the draft for another try.
        setDraft(QString());
        setError(QString());
        setSending(false);
    } catch (...) {
        if (!self)
            co_return;
        setError(describeFailure(std::current_exception()));
        setSending(false);
    }
}

void SupportConversation::send()
{
    // The task may outlive this object, so it holds a guarded pointer instead of this.
    QPointer<SupportConversation> self(this);
    spawn([self]() -> QCoro::Task<void> {
        if (self)
            co_await self->sendTask();
    });
}
