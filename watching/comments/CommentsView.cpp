/*
 * Shows a film's comments and replies as one flat list of lines, loads them page by page and posts
 * new ones. Page requests go through loadPage, which takes a number from m_loadGeneration and,
 * once the reply is in, writes to the sheet only if that number is still current. The comment
 * count makes a loop: a loaded page writes it to the host, whose commentsChanged signal brings it
 * back into m_count and the title. Since the sheet can be destroyed during a request, coroutines
 * check a QPointer after waiting and before touching members.
 */
#include "CommentsView.h"
#include "API.h"
#include "Json.h"
#include "Playback.h"
#include "Session.h"

#include <QJsonArray>
#include <QTextBoundaryFinder>

namespace {
QString commentsPath(qint64 filmId)
{
    return QStringLiteral("/comments/") + QString::number(filmId);
}
}

CommentsView::CommentsView(Session *session, qint64 filmId, qint64 ep, qint64 postEpisode, Playback *host,
                           QObject *parent)
    : Screen(QStringLiteral("CommentsView"), QUrl(QStringLiteral("qrc:/Pomelaro/Watching/comments/CommentsPage.qml")),
             parent),
      m_session(session),
      m_filmId(filmId),
      m_ep(ep),
      m_postEpisode(postEpisode),
      m_host(host)
{
    // The order of these names fixes the role numbers that the reader in setRows answers: 0
    // header, 1 content, 2 reply.
    m_lines = new RowModel({QByteArrayLiteral("header"), QByteArrayLiteral("content"), QByteArrayLiteral("reply")}, this);
    // Must run before updateTitle, which would otherwise build the first title with a count of 0.
    followHost();
    updateTitle();
}

CommentsView::~CommentsView()
{
    // Members are still alive here but the QPointers to this object are not
    // yet cleared: make the sheet's own load stale before cancelling it.
    ++m_loadGeneration;
    m_appearTask.stop();
}

void CommentsView::followHost()
{
    if (!m_host)
        return;
    // A copy, so the count and title keep their last value when the host is gone; without a host
    // the count stays 0.
    m_count = m_host->comments();
    connect(m_host, &Playback::commentsChanged, this, [this] {
        if (!m_host || m_host->comments() == m_count)
            return;
        m_count = m_host->comments();
        emit countChanged();
        updateTitle();
    });
}

void CommentsView::updateTitle()
{
    // Episode 0 means the whole film. Episode 3 with 12 comments gives "第 3 集评论 · 12".
    const QString head = m_ep == 0 ? QStringLiteral("全剧评论")
                                   : QStringLiteral("第 ") + QString::number(m_ep) + QStringLiteral(" 集评论");
    setTitle(head + QStringLiteral(" · ") + QString::number(m_count));
}

void CommentsView::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    emit textChanged();
}

QString CommentsView::placeholder() const
{
    return QStringLiteral("评论第 ") + QString::number(m_postEpisode) + QStringLiteral(" 集");
}

QString CommentsView::summary() const
{
    if (!summaryVisible())
        return QString();
    // With 60 comments in total and 45 available this reads "共 60 条评论，当前可查看 45 条".
    return QStringLiteral("共 ") + QString::number(m_displayTotal) + QStringLiteral(" 条评论，当前可查看 ")
        + QString::number(m_available) + QStringLiteral(" 条");
}

QString CommentsView::emptyText() const
{
    if (m_loading || !m_rows.isEmpty())
        return QString();
    // Tells a film without comments from one whose comments are counted but have no rows to list.
    return m_displayTotal < 1 ? noCommentsText : nothingToShowText;
}

QString CommentsView::originLabel(const QString &source)
{
    if (source.isEmpty() || source == QLatin1String("local"))
        return QStringLiteral("本站");
    if (source == QLatin1String("imported"))
        return QStringLiteral("外部来源");
    return QStringLiteral("外部 · ") + source;
}

QString CommentsView::headerLine(const QJsonObject &comment)
{
    return jsonString(QStringLiteral("nickname"), comment) + QStringLiteral("  ·  ")
        + originLabel(jsonString(QStringLiteral("source"), comment));
}

qsizetype CommentsView::perceivedLength(const QString &text)
{
    // Counts the steps from one grapheme boundary to the next, so an emoji joined from several
    // code points counts as 1, though QString::size() would give more. Empty text has no further
    // boundary and gives 0.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}

void CommentsView::setMessage(const QString &message)
{
    if (message == m_message)
        return;
    m_message = message;
    emit messageChanged();
}

void CommentsView::setBusy(bool busy)
{
    if (busy == m_busy)
        return;
    m_busy = busy;
    emit busyChanged();
}

void CommentsView::setLoading(bool loading)
{
    if (loading == m_loading)
        return;
    m_loading = loading;
    emit loadingChanged();
    // emptyText is blank during a load, so its value can change with this flag.
    emit emptyTextChanged();
}

void CommentsView::setRows(QList<QJsonObject> rows, bool appended)
{
    m_rows = std::move(rows);
    // Each line: its comment and, for a reply, the reply (-1 for the comment itself).
    QList<std::pair<qsizetype, qsizetype>> places;
    // Two comments, the first with two replies, give the places (0,-1), (0,0), (0,1), (1,-1): four
    // lines, each reply under its comment.
    QList<QList<QJsonObject>> replies;
    replies.reserve(m_rows.size());
    for (qsizetype comment = 0; comment < m_rows.size(); ++comment) {
        replies.append(jsonArray(QStringLiteral("replies"), m_rows.at(comment)));
        places.append({comment, -1});
        for (qsizetype reply = 0; reply < replies.last().size(); ++reply)
            places.append({comment, reply});
    }
    // The reader holds its own copies, so the indexes in places keep matching the comments and
    // replies they were built from, even after m_rows is replaced. Qt's lists share their data, so
    // the copies are cheap.
    const QList<QJsonObject> comments = m_rows;
    auto reader = [comments, replies, places](int line, int role) -> QVariant {
        const auto [comment, reply] = places.at(line);
        if (role == 2)
            return reply >= 0;
        const QJsonObject &shown = reply >= 0 ? replies.at(comment).at(reply) : comments.at(comment);
        return role == 0 ? headerLine(shown) : jsonString(QStringLiteral("content"), shown);
    };
    // Both calls pass the count of all lines and a reader for all of them, not just for the added
    // ones.
    if (appended)
        m_lines->append(int(places.size()), std::move(reader));
    else
        m_lines->reset(int(places.size()), std::move(reader));
    emit rowsChanged();
    emit emptyTextChanged();
}

void CommentsView::setLoadedPage(qint64 page)
{
    if (page == m_page)
        return;
    m_page = page;
    emit loadedPageChanged();
}

void CommentsView::setHasMore(bool hasMore)
{
    if (hasMore == m_hasMore)
        return;
    m_hasMore = hasMore;
    emit hasMoreChanged();
}

void CommentsView::setTotals(qint64 available, qint64 displayTotal)
{
    const bool availableMoved = available != m_available;
    const bool displayMoved = displayTotal != m_displayTotal;
    // Both totals are stored before any signal goes out: summary and summaryVisible compare the
    // two, and a handler must not see one new and one old.
    m_available = available;
    m_displayTotal = displayTotal;
    if (availableMoved)
        emit availableChanged();
    if (displayMoved) {
        emit displayTotalChanged();
        emit emptyTextChanged();
    }
    if (availableMoved || displayMoved)
        emit summaryChanged();
}

QCoro::Task<void> CommentsView::load(bool reset)
{
    // With an empty token and no tie to the sheet's appearance, this load runs on when the sheet
    // is hidden.
    return loadPage(reset, {}, false);
}

QCoro::Task<void> CommentsView::loadPage(bool reset, CancelToken token, bool ownedBySheet)
{
    if (m_loading)
        co_return;
    const quint64 mine = ++m_loadGeneration;
    if (ownedBySheet)
        m_sheetLoad = mine;
    setLoading(true);
    // m_page moves only after a success, so a page that failed is asked for again: with page 2
    // loaded, page 3 is requested until it arrives.
    const qint64 p = reset ? 1 : m_page + 1;
    // What the reply is applied to, kept outside the sheet: a free-standing
    // load still writes the host's count after the sheet is gone.
    const QPointer<CommentsView> self(this);
    const QPointer<Playback> host = m_host;
    const qint64 filmId = m_filmId;
    const qint64 ep = m_ep;
    const API::Query query{{QStringLiteral("ep"), QString::number(ep)},
                           {QStringLiteral("page"), QString::number(p)},
                           {QStringLiteral("size"), QString::number(pageSize)}};

    QJsonObject reply;
    std::exception_ptr failure;
    try {
        reply = co_await API::request(commentsPath(filmId), query, API::defaultMethod, std::nullopt, token);
    } catch (...) {
        // Kept for later, so that success and failure both pass the staleness check first.
        failure = std::current_exception();
    }
    // Cancelled, or overtaken after the sheet's own load was cancelled.
    const bool current = self && m_loadGeneration == mine;
    // An overtaken load leaves m_loading alone, since the flag may now belong to a newer load. A
    // destroyed sheet alone does not stop here, so the host's count can still be written below.
    if (token.isCancelled() || (self && !current))
        co_return;

    if (failure) {
        if (!self)
            co_return;
        if (m_sheetLoad == mine)
            m_sheetLoad = 0;
        // A cancellation shows no message, but the loading flag is still cleared below.
        if (!isCancellation(failure))
            setMessage(describeFailure(failure));
        setLoading(false);
        co_return;
    }

    const QList<QJsonObject> items = jsonArray(reply);
    const qint64 available = jsonInt(QStringLiteral("total"), reply);
    // When display_total is missing or not a number, total serves for both, which also hides the
    // summary.
    const qint64 displayTotal = reply.value(QStringLiteral("display_total")).isDouble()
        ? jsonInt(QStringLiteral("display_total"), reply)
        : available;
    // The count goes to the host only while it still shows this film: the
    // feed may have moved on while the page was on its way.
    if (host && host->film() && host->film()->id == filmId)
        host->setComments(ep != 0 ? available : displayTotal);
    if (!self)
        co_return;

    QList<QJsonObject> rows = reset ? items : m_rows + items;
    // Taken now because the rows are moved away on the next line and has_more may need the count.
    const qsizetype held = rows.size();
    setRows(std::move(rows), !reset);
    setTotals(available, displayTotal);
    setLoadedPage(p);
    const QJsonValue more = reply.value(QStringLiteral("has_more"));
    // Without a boolean has_more, another page is expected after a full page while fewer rows are
    // held than available. With 45 available, page 2 brings 20 and makes 40 held, so there is
    // more; page 3 brings 5 and ends it.
    setHasMore(more.isBool() ? more.toBool() : items.size() == pageSize && held < available);
    if (m_sheetLoad == mine)
        m_sheetLoad = 0;
    setLoading(false);
}

void CommentsView::loadMore()
{
    // The button is only there while another page exists.
    if (!m_hasMore)
        return;
    QPointer<CommentsView> self(this);
    spawn([self]() -> QCoro::Task<void> {
        if (self)
            co_await self->load(false);
    });
}

void CommentsView::send()
{
    if (!m_session || !m_session->signedIn()) {
        // The sheet closes first; the sign-in sheet rises a turn later. What
        // was written stays in the closed sheet.
        emit closeRequested();
        // The queued call captures the session and not the sheet, so it does not depend on the
        // sheet still existing when it runs.
        if (QPointer<Session> session = m_session) {
            QMetaObject::invokeMethod(
                session, [session] {
                    if (session)
                        session->setSignIn(true);
                },
                Qt::QueuedConnection);
        }
        return;
    }
    QPointer<CommentsView> self(this);
    spawn([self]() -> QCoro::Task<void> {
        if (self)
            co_await self->post();
    });
}

QCoro::Task<void> CommentsView::post()
{
    // Blanks at the ends are neither sent nor counted towards the length limits.
    const QString content = m_text.trimmed();
    const qsizetype length = perceivedLength(content);
    if (length < minimumLength || length > maximumLength) {
        setMessage(lengthMessage);
        co_return;
    }
    // A second press while a post is under way sends nothing.
    if (m_busy)
        co_return;
    setBusy(true);
    const QPointer<CommentsView> self(this);
    const QJsonObject body{{QStringLiteral("content"), content}, {QStringLiteral("ep"), m_postEpisode}};

    QJsonObject reply;
    std::exception_ptr failure;
    try {
        reply = co_await API::request(commentsPath(m_filmId), API::defaultQuery, QStringLiteral("POST"), body);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        // The written text stays in the composer after a failure, so it can be sent again.
        setMessage(describeFailure(failure));
        setBusy(false);
        co_return;
    }
    setText(QString());
    setMessage(jsonBool(QStringLiteral("pending"), reply) ? pendingMessage : publishedMessage);
    // Busy holds until the reload is over. If the reload fails, its message replaces the one just
    // set.
    co_await load(true);
    if (self)
        setBusy(false);
}

// Static and given a QPointer, so the task does not rely on the sheet still existing when it
// starts. The token lets m_appearTask cancel the request.
QCoro::Task<void> CommentsView::sheetLoad(QPointer<CommentsView> self, CancelToken token)
{
    if (self)
        co_await self->loadPage(true, token, true);
}

void CommentsView::onAppear()
{
    QPointer<CommentsView> self(this);
    // Each appearance asks for page 1 again, unless a load is still running; the reply then
    // replaces the rows held from earlier pages.
    m_appearTask.start(QStringLiteral("comments"), [self](CancelToken token) { return sheetLoad(self, token); });
}

void CommentsView::onDisappear()
{
    // The sheet's own load ends with it; it must not keep `loading` set, or
    // the next appearance could not load.
    if (m_sheetLoad != 0 && m_sheetLoad == m_loadGeneration && m_loading) {
        // If the sheet's load is number 4, the generation becomes 5, so load 4 is stale before
        // stop() cancels it. A load begun by loadMore or post has a number other than m_sheetLoad,
        // fails the test above and runs on.
        ++m_loadGeneration;
        setLoading(false);
    }
    m_sheetLoad = 0;
    m_appearTask.stop();
}
