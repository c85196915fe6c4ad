#pragma once
#include "API.h"
#include "CatalogFilms.h"
#include "HotWordLines.h"
#include "Models.h"
#include "Screen.h"
#include "Tasks.h"

#include <QColor>
#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <optional>

class Session;

// One channel of the theater: its key in the list request and its chip text.
struct TheaterChannel {
    Q_GADGET
    Q_PROPERTY(QString id MEMBER id)
    Q_PROPERTY(QString title MEMBER title)
public:
    QString id;
    QString title;

    friend bool operator==(const TheaterChannel &, const TheaterChannel &) = default;
};

// The one screen that lists films: the theater and library tabs, search and
// the personal lists, told apart by `source`. It pages through the service's
// list 24 films at a time; the theater adds channels and a featured film,
// search a search row and hot words.
class Catalog : public Screen {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Screens are made by the shell")
    Q_PROPERTY(QString source READ source CONSTANT)
    Q_PROPERTY(QString input READ input WRITE setInput NOTIFY inputChanged)
    Q_PROPERTY(QString query READ query NOTIFY queryChanged)
    Q_PROPERTY(QString filter READ filter NOTIFY filterChanged)
    Q_PROPERTY(QString error READ error NOTIFY errorChanged)
    Q_PROPERTY(QString errorLine READ errorLine NOTIFY errorChanged)
    Q_PROPERTY(CatalogFilms *films READ films CONSTANT)
    Q_PROPERTY(QStringList categories READ categories NOTIFY categoriesChanged)
    Q_PROPERTY(QStringList categoryChoices READ categoryChoices NOTIFY categoriesChanged)
    Q_PROPERTY(QString selectedCategory READ selectedCategory NOTIFY filterChanged)
    // The hot words in lines that fit the page: the service decides how many.
    Q_PROPERTY(HotWordLines *hotWordLines READ hotWordLines CONSTANT)
    Q_PROPERTY(qint64 rows READ rows NOTIFY rowsChanged)
    Q_PROPERTY(qint64 total READ total NOTIFY totalChanged)
    Q_PROPERTY(QString requestID READ requestIDText NOTIFY requestIDChanged)
    Q_PROPERTY(qint64 searchAttempt READ searchAttempt NOTIFY searchAttemptChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(bool hasMore READ hasMore NOTIFY listStateChanged)
    Q_PROPERTY(QVariant hero READ heroValue NOTIFY heroChanged)
    Q_PROPERTY(bool hasHero READ hasHero NOTIFY heroChanged)
    Q_PROPERTY(QVariantList channels READ channelValues NOTIFY channelsChanged)
    Q_PROPERTY(QVariantList pinnedChannels READ pinnedChannelValues NOTIFY channelsChanged)
    Q_PROPERTY(QVariantList otherChannels READ otherChannelValues NOTIFY channelsChanged)
    Q_PROPERTY(QString effectiveChannel READ effectiveChannel NOTIFY filterChanged)
    // What the page shows, by the screen's rules.
    Q_PROPERTY(bool showsSearchBar READ showsSearchBar CONSTANT)
    Q_PROPERTY(bool showsSearchButton READ showsSearchButton CONSTANT)
    Q_PROPERTY(bool showsChannels READ showsChannels CONSTANT)
    Q_PROPERTY(bool showsHotWords READ showsHotWords NOTIFY queryChanged)
    Q_PROPERTY(bool showsHero READ showsHero NOTIFY listStateChanged)
    Q_PROPERTY(bool showsFoundLine READ showsFoundLine NOTIFY queryChanged)
    Q_PROPERTY(QString foundLine READ foundLine NOTIFY totalChanged)
    Q_PROPERTY(bool showsEmptyLine READ showsEmptyLine NOTIFY listStateChanged)
    Q_PROPERTY(bool showsLoadMore READ showsLoadMore NOTIFY listStateChanged)
    Q_PROPERTY(QColor accent READ accent CONSTANT)
public:
    static constexpr int pageSize = 24;
    static constexpr int hotWordLimit = 12;

    Catalog(Session *session, const QString &title, const QString &source, QObject *parent = nullptr);
    ~Catalog() override;

    // The theater's built-in channels, shared by every screen.
    static const QList<TheaterChannel> &defaultChannels();
    static const QStringList &pinnedChannelIDs();
    // The pinned channels of `list`, in list order.
    static QList<TheaterChannel> pinnedChannels(const QList<TheaterChannel> &list);

    QString source() const { return m_source; }
    QString input() const { return m_input; }
    void setInput(const QString &input);
    QString query() const { return m_query; }
    QString filter() const { return m_filter; }
    QString error() const { return m_error; }
    QString errorLine() const;
    CatalogFilms *films() const { return m_films; }
    QStringList categories() const { return m_categories; }
    QStringList categoryChoices() const;
    QString selectedCategory() const;
    QStringList words() const { return m_words; }
    HotWordLines *hotWordLines() const noexcept { return m_hotWordLines; }
    qint64 rows() const noexcept { return m_rows; }
    qint64 total() const noexcept { return m_total; }
    QUuid requestID() const { return m_requestID; }
    QString requestIDText() const { return m_requestID.toString(QUuid::WithoutBraces); }
    qint64 searchAttempt() const noexcept { return m_searchAttempt; }
    bool busy() const noexcept { return m_busy; }
    bool hasMore() const;
    std::optional<Film> hero() const { return m_hero; }
    QVariant heroValue() const;
    bool hasHero() const { return m_hero.has_value(); }
    QList<TheaterChannel> channels() const { return m_channels; }
    QVariantList channelValues() const;
    QVariantList pinnedChannelValues() const;
    QVariantList otherChannelValues() const;
    // `filter`, or "discover" while none was chosen.
    QString effectiveChannel() const;

    bool showsSearchBar() const;
    bool showsSearchButton() const;
    bool showsChannels() const;
    bool showsHotWords() const;
    bool showsHero() const;
    bool showsFoundLine() const;
    QString foundLine() const;
    bool showsEmptyLine() const;
    bool showsLoadMore() const;
    QColor accent() const;

    // The key of the list task: a change restarts the list from page 1.
    QString listKey() const;

    // One page of the list: page 1 of a new generation when `reset`, else
    // the next page (nothing while a page of this generation is loading).
    QCoro::Task<void> load(bool reset, CancelToken cancel = {});
    // The theater's channels and featured film.
    QCoro::Task<void> loadTheater(CancelToken cancel = {});
    // Hot words on an empty search, else the list from page 1.
    QCoro::Task<void> loadHotWords(CancelToken cancel = {});

    Q_INVOKABLE void loadMore();
    Q_INVOKABLE void retry();
    Q_INVOKABLE void selectFilter(const QString &filter);
    Q_INVOKABLE void submitSearch();
    Q_INVOKABLE void selectHotWord(const QString &word);
    Q_INVOKABLE void openSearch();
    // The card at `row` of `films`.
    Q_INVOKABLE void openFilm(int row);
    Q_INVOKABLE void openHero();

signals:
    void inputChanged();
    void queryChanged();
    void filterChanged();
    void errorChanged();
    void categoriesChanged();
    void wordsChanged();
    void rowsChanged();
    void totalChanged();
    void requestIDChanged();
    void searchAttemptChanged();
    void busyChanged();
    void heroChanged();
    void channelsChanged();
    // Any input of hasMore, showsHero, showsEmptyLine, showsLoadMore changed.
    void listStateChanged();

protected:
    void onAppear() override;
    void onDisappear() override;

private:
    void setFilter(const QString &filter);
    void setError(const QString &error);
    void setRows(qint64 rows);
    void setTotal(qint64 total);
    void setBusy(bool busy);
    void setHero(std::optional<Film> hero);
    void setWords(const QStringList &words);
    void newRequestID();
    // Restarts the list task when it runs under another key.
    void listKeyMaybeChanged();
    void startList();
    void startTheater();
    void applyChannels(const QJsonObject &reply);
    // The path and query pairs of one page of this source.
    std::pair<QString, API::Query> pageRequest(qint64 page) const;
    static API::Query hotWordsQuery();

    QString m_source;
    QString m_input;
    QString m_query;
    QString m_filter;
    QString m_error;
    CatalogFilms *m_films = nullptr;
    QStringList m_categories;
    QStringList m_words;
    HotWordLines *m_hotWordLines = nullptr;
    qint64 m_rows = 0;
    qint64 m_total = 0;
    QUuid m_requestID = QUuid::createUuid();
    qint64 m_searchAttempt = 0;
    bool m_busy = false;
    std::optional<Film> m_hero;
    QList<TheaterChannel> m_channels = defaultChannels();

    KeyedTask m_theaterTask;
    KeyedTask m_listTask;
};

Q_DECLARE_METATYPE(TheaterChannel)
