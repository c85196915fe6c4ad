#pragma once
#include "RowModel.h"
#include "Screen.h"
#include "Tasks.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

class Playback;
class Session;

// The comments sheet of the watch screen: a film's comments page by page,
// with their replies, and a composer that posts on one episode. The watch
// screen shows and hides it (appear/disappear) and closes it on
// closeRequested(); `count` is the host's comment count, which every
// successful page load rewrites.
class CommentsView : public Screen {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the watch screen")
    Q_PROPERTY(qint64 filmId READ filmId CONSTANT)
    Q_PROPERTY(qint64 ep READ ep CONSTANT)
    Q_PROPERTY(qint64 postEpisode READ postEpisode CONSTANT)
    Q_PROPERTY(qint64 count READ count NOTIFY countChanged)
    // One line per comment and, under it, one per reply (a reply's own
    // replies are not shown), read on demand: the service decides how many.
    // Roles "header" (the header line), "content" and "reply" (a bool).
    Q_PROPERTY(RowModel *lines READ lines CONSTANT)
    // The last page loaded successfully, 0 before any (`page` is the QML page's address).
    Q_PROPERTY(qint64 loadedPage READ loadedPage NOTIFY loadedPageChanged)
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(QString message READ message NOTIFY messageChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    Q_PROPERTY(bool hasMore READ hasMore NOTIFY hasMoreChanged)
    Q_PROPERTY(qint64 available READ available NOTIFY availableChanged)
    Q_PROPERTY(qint64 displayTotal READ displayTotal NOTIFY displayTotalChanged)
    Q_PROPERTY(QString placeholder READ placeholder CONSTANT)
    // "" while hidden: shown only while fewer comments can be listed than exist.
    Q_PROPERTY(QString summary READ summary NOTIFY summaryChanged)
    Q_PROPERTY(bool summaryVisible READ summaryVisible NOTIFY summaryChanged)
    // The line under an empty list; "" while loading or while rows exist.
    Q_PROPERTY(QString emptyText READ emptyText NOTIFY emptyTextChanged)
public:
    static constexpr int pageSize = 20;
    static constexpr int minimumLength = 2;
    static constexpr int maximumLength = 300;
    static inline const QString lengthMessage = QStringLiteral("请输入 2 至 300 字");
    static inline const QString pendingMessage = QStringLiteral("评论已提交审核");
    static inline const QString publishedMessage = QStringLiteral("评论已发布");
    static inline const QString noCommentsText = QStringLiteral("还没有评论");
    static inline const QString nothingToShowText = QStringLiteral("暂无可展示的评论正文");

    CommentsView(Session *session, qint64 filmId, qint64 ep, qint64 postEpisode, Playback *host,
                 QObject *parent = nullptr);
    ~CommentsView() override;

    qint64 filmId() const noexcept { return m_filmId; }
    qint64 ep() const noexcept { return m_ep; }
    qint64 postEpisode() const noexcept { return m_postEpisode; }
    qint64 count() const noexcept { return m_count; }
    RowModel *lines() const noexcept { return m_lines; }
    // The rows as the service sent them.
    const QList<QJsonObject> &rowObjects() const noexcept { return m_rows; }
    qint64 loadedPage() const noexcept { return m_page; }
    QString text() const { return m_text; }
    void setText(const QString &text);
    QString message() const { return m_message; }
    bool busy() const noexcept { return m_busy; }
    bool loading() const noexcept { return m_loading; }
    bool hasMore() const noexcept { return m_hasMore; }
    qint64 available() const noexcept { return m_available; }
    qint64 displayTotal() const noexcept { return m_displayTotal; }
    QString placeholder() const;
    bool summaryVisible() const noexcept { return m_available < m_displayTotal; }
    QString summary() const;
    QString emptyText() const;

    // "本站", "外部来源" or "外部 · <source>".
    static QString originLabel(const QString &source);
    // Nickname, "  ·  ", origin label.
    static QString headerLine(const QJsonObject &comment);
    // User-perceived characters (grapheme clusters).
    static qsizetype perceivedLength(const QString &text);

    // The first page (reset) or the next one; does nothing while a load runs.
    QCoro::Task<void> load(bool reset);
    // The "加载更多" button: a free-standing next-page load.
    Q_INVOKABLE void loadMore();
    // The "发送" button.
    Q_INVOKABLE void send();
    // Checks and posts the written comment, then reloads from page 1.
    QCoro::Task<void> post();
    // The "关闭" button.
    Q_INVOKABLE void close() { emit closeRequested(); }

signals:
    void countChanged();
    void rowsChanged();
    void loadedPageChanged();
    void textChanged();
    void messageChanged();
    void busyChanged();
    void loadingChanged();
    void hasMoreChanged();
    void availableChanged();
    void displayTotalChanged();
    void summaryChanged();
    void emptyTextChanged();
    // The host hides the sheet (and tells it disappear()).
    void closeRequested();

protected:
    void onAppear() override;
    void onDisappear() override;

private:
    QCoro::Task<void> loadPage(bool reset, CancelToken token, bool ownedBySheet);
    static QCoro::Task<void> sheetLoad(QPointer<CommentsView> self, CancelToken token);
    void followHost();
    void updateTitle();
    void setMessage(const QString &message);
    void setBusy(bool busy);
    void setLoading(bool loading);
    // Appended: the rows start with those held, so the lines grow in place.
    void setRows(QList<QJsonObject> rows, bool appended);
    void setLoadedPage(qint64 page);
    void setHasMore(bool hasMore);
    void setTotals(qint64 available, qint64 displayTotal);

    QPointer<Session> m_session;
    const qint64 m_filmId;
    const qint64 m_ep;
    const qint64 m_postEpisode;
    QPointer<Playback> m_host;
    qint64 m_count = 0;

    QList<QJsonObject> m_rows;
    RowModel *m_lines = nullptr;
    qint64 m_page = 0;
    QString m_text;
    QString m_message;
    bool m_busy = false;
    bool m_loading = false;
    bool m_hasMore = false;
    qint64 m_available = 0;
    qint64 m_displayTotal = 0;

    // Bumped by each load that starts and when the sheet's own load is
    // cancelled: a load whose number is no longer current writes nothing.
    quint64 m_loadGeneration = 0;
    // The number of the load the sheet started on appear, 0 when none runs.
    quint64 m_sheetLoad = 0;
    KeyedTask m_appearTask;
};
