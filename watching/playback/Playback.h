#pragma once
#include "Models.h"
#include "Player.h"
#include "PlayerItem.h"
#include "ProgressSaves.h"
#include "Tasks.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <functional>
#include <optional>

// The waits and periods of a Playback; tests shorten them.
struct PlaybackTimings {
    // The feed's pause before it asks for a play address.
    std::chrono::milliseconds feedWait{180};
    // The periodic time observer.
    std::chrono::milliseconds tick{400};
    // A tick saves progress once more than this has passed since the last periodic save.
    std::chrono::milliseconds periodicSave{15000};
    // How long the first frame may take before the slow-start hint.
    std::chrono::milliseconds frameTimeout{25000};
    // The clock of the periodic save; a steady clock unless a test sets one.
    std::function<std::chrono::milliseconds()> now;
    // The feed's pause itself: a timer of feedWait unless a test decides when
    // it ends. A cancelled pause ends with CancelledError.
    std::function<QCoro::Task<void>(CancelToken)> feedPause;
};

// The chosen episode of a film load; none for an empty list. `feedChooses`:
// the feed picks a watchable episode itself instead of the requested one.
std::optional<Episode> chooseEpisode(const QList<Episode> &episodes, qint64 requested, bool feedChooses);

// The model of one watch screen: the home feed (no film) or one drama's page.
// It owns the screen's player, loads films and episodes, plays, pauses,
// seeks, moves on, saves the playing position and toggles likes and
// favourites. Main thread only.
class Playback : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the watch screen")
    Q_PROPERTY(Player *player READ player CONSTANT)
    Q_PROPERTY(bool isFeed READ isFeed CONSTANT)
    Q_PROPERTY(QString slowStartHint READ slowStartHint CONSTANT)
    Q_PROPERTY(QVariant film READ filmValue NOTIFY filmChanged)
    Q_PROPERTY(qint64 ep READ ep NOTIFY epChanged)
    Q_PROPERTY(QVariantList episodes READ episodeValues NOTIFY episodesChanged)
    Q_PROPERTY(QString summary READ summary NOTIFY summaryChanged)
    Q_PROPERTY(qint64 price READ price NOTIFY priceChanged)
    Q_PROPERTY(double position READ position NOTIFY positionChanged)
    Q_PROPERTY(double duration READ duration NOTIFY durationChanged)
    Q_PROPERTY(double aspect READ aspect NOTIFY aspectChanged)
    Q_PROPERTY(bool paused READ paused NOTIFY pausedChanged)
    Q_PROPERTY(bool ended READ ended NOTIFY endedChanged)
    Q_PROPERTY(QString status READ status NOTIFY statusChanged)
    Q_PROPERTY(bool locked READ locked NOTIFY lockedChanged)
    Q_PROPERTY(bool liked READ liked NOTIFY likedChanged)
    Q_PROPERTY(bool favorite READ favorite NOTIFY favoriteChanged)
    Q_PROPERTY(qint64 likes READ likes NOTIFY likesChanged)
    // Null until a like state gives a count.
    Q_PROPERTY(QVariant favoritesCount READ favoritesCountValue NOTIFY favoritesCountChanged)
    Q_PROPERTY(qint64 comments READ comments WRITE setComments NOTIFY commentsChanged)
    Q_PROPERTY(int channel READ channel NOTIFY channelChanged)
    Q_PROPERTY(bool socialReady READ socialReady NOTIFY socialReadyChanged)
    Q_PROPERTY(QVariantList films READ filmValues NOTIFY filmsChanged)
    Q_PROPERTY(PlayerItem *displayItem READ displayItem NOTIFY displayItemChanged)
    Q_PROPERTY(bool hasFrame READ hasFrame NOTIFY hasFrameChanged)
public:
    static inline const QString slowStartHintText = QStringLiteral("视频加载较慢 · 点此重试");

    // The player becomes a child of the Playback when it has no parent.
    Playback(std::optional<Film> film, qint64 ep, qint64 position, Player *player,
             PlaybackTimings timings = {}, QObject *parent = nullptr);
    ~Playback() override;

    Player *player() const { return m_player; }
    bool isFeed() const { return m_isFeed; }
    QString slowStartHint() const { return slowStartHintText; }
    const std::optional<Film> &film() const { return m_film; }
    QVariant filmValue() const;
    qint64 ep() const { return m_ep; }
    const QList<Episode> &episodes() const { return m_episodes; }
    QVariantList episodeValues() const;
    QString summary() const { return m_summary; }
    qint64 price() const { return m_price; }
    double position() const { return m_position; }
    double duration() const { return m_duration; }
    double aspect() const { return m_aspect; }
    bool paused() const { return m_paused; }
    bool ended() const { return m_ended; }
    QString status() const { return m_status; }
    bool locked() const { return m_locked; }
    bool liked() const { return m_liked; }
    bool favorite() const { return m_favorite; }
    qint64 likes() const { return m_likes; }
    std::optional<qint64> favoritesCount() const { return m_favoritesCount; }
    QVariant favoritesCountValue() const;
    qint64 comments() const { return m_comments; }
    // The comments sheet rewrites the count with every page it loads.
    void setComments(qint64 comments);
    int channel() const { return m_channel; }
    bool socialReady() const { return m_socialReady; }
    const QList<Film> &films() const { return m_films; }
    QVariantList filmValues() const;
    PlayerItem *displayItem() const { return m_displayItem; }
    bool hasFrame() const { return m_hasFrame; }

    // Private state, readable for the screen's tests.
    bool isActive() const { return m_active; }
    bool isLoaded() const { return m_loaded; }
    bool isPausedByScene() const { return m_pausedByScene; }
    quint64 generation() const { return m_generation; }
    qint64 page() const { return m_page; }
    bool isLoadingPage() const { return m_catalogRequest.has_value(); }
    qint64 total() const { return m_total; }
    qint64 recommendationSeed() const { return m_recommendationSeed; }
    qint64 previousOpening() const { return m_previousOpening; }
    QString recommendationCursor() const { return m_recommendationCursor; }
    bool busyLike() const { return m_busyLike; }
    bool busyFavorite() const { return m_busyFavorite; }
    // The save chain; it outlives this Playback.
    ProgressSaves progressSaves() const { return m_saves; }

    // Film and episode loading.
    Q_INVOKABLE void loadFilm(bool allowCharge = false);
    Q_INVOKABLE void selectEpisode(const Episode &episode);
    // The stream address of one episode; fails with "片源暂不可用" when the
    // reply has no usable "url". allowCharge spends the user's coins.
    static QCoro::Task<QUrl> requestPlayURL(qint64 filmID, qint64 ep, bool allowCharge, CancelToken cancel = {});

    // Feed paging and channels.
    Q_INVOKABLE void loadFeedPage(bool advance);
    Q_INVOKABLE void selectChannel(int channel);
    void selectFeedFilm(const Film &film);
    std::optional<Film> neighbor(int offset) const;
    Q_INVOKABLE QVariant neighborValue(int offset) const;
    Q_INVOKABLE void move(int offset);

    // Player lifecycle.
    Q_INVOKABLE void activate(bool pausedByScene);
    Q_INVOKABLE void deactivate();
    Q_INVOKABLE void setScenePaused(bool held);
    Q_INVOKABLE void togglePause();
    Q_INVOKABLE void seek(double seconds);
    Q_INVOKABLE void markFrameReady(PlayerItem *item);
    void startPlayback(const QUrl &url, quint64 generation);
    void teardown();
    void dropLoads();
    void saveProgress();

    // Likes, favourites and counts.
    void resetSocial();
    // Fails with the request's error; a stale reply changes nothing.
    QCoro::Task<void> toggleReaction(bool like);

signals:
    void filmChanged();
    void epChanged();
    void episodesChanged();
    void summaryChanged();
    void priceChanged();
    void positionChanged();
    void durationChanged();
    void aspectChanged();
    void pausedChanged();
    void endedChanged();
    void statusChanged();
    void lockedChanged();
    void likedChanged();
    void favoriteChanged();
    void likesChanged();
    void favoritesCountChanged();
    void commentsChanged();
    void channelChanged();
    void socialReadyChanged();
    void filmsChanged();
    void displayItemChanged();
    void hasFrameChanged();

private:
    QCoro::Task<void> fetchFilm(quint64 g, bool allowCharge, qint64 requested, qint64 filmID, CancelToken token);
    QCoro::Task<void> fetchFilmBody(quint64 g, bool allowCharge, qint64 requested, qint64 filmID,
                                    CancelToken token, CancelSource child,
                                    std::optional<QCoro::Task<std::optional<QUrl>>> &prefetch);
    QCoro::Task<void> feedPause(CancelToken token);
    QCoro::Task<std::optional<QUrl>> prefetchPlayURL(qint64 filmID, qint64 requested, quint64 g, CancelToken token);
    QCoro::Task<void> fetchFeedPage(bool recommendations, QMap<QString, QString> query, CancelToken token);
    QCoro::Task<void> loadSocial(qint64 filmID, qint64 ep, quint64 g);
    QCoro::Task<void> startFrameTimeout(quint64 g, QPointer<PlayerItem> item, CancelToken token);
    void restartFrameTimeout(quint64 g, PlayerItem *item);
    void cancelFrameTimeout();
    void handleItemStatus(quint64 g, QPointer<PlayerItem> item, double start);
    void handleTick(quint64 g, double time, QPointer<PlayerItem> item);
    void handlePlayedToEnd(quint64 g, QPointer<PlayerItem> item);
    void handlePlaybackInterrupted(quint64 g, QPointer<PlayerItem> item);
    void stopAtEnd();

    bool guard(quint64 g, const CancelToken &token = {}) const;
    bool feedAutoplay() const;
    static qint64 storedOpening();
    static qint64 drawSeed();
    std::chrono::milliseconds now() const;
    qint64 filmIndex() const;
    qint64 episodeIndex() const;

    void setFilm(std::optional<Film> film);
    void setEp(qint64 ep);
    void setEpisodes(QList<Episode> episodes);
    void setSummary(const QString &summary);
    void setPrice(qint64 price);
    void setPosition(double position);
    void setDuration(double duration);
    void setAspect(double aspect);
    void setPaused(bool paused);
    void setEnded(bool ended);
    void setStatus(const QString &status);
    void setLocked(bool locked);
    void setLiked(bool liked);
    void setFavorite(bool favorite);
    void setLikes(qint64 likes);
    void setFavoritesCount(std::optional<qint64> count);
    void setChannel(int channel);
    void setSocialReady(bool ready);
    void setFilms(QList<Film> films);
    void setDisplayItem(PlayerItem *item);
    void setHasFrame(bool hasFrame);

    Player *m_player;
    const bool m_isFeed;
    PlaybackTimings m_timings;

    std::optional<Film> m_film;
    qint64 m_ep;
    QList<Episode> m_episodes;
    QString m_summary;
    qint64 m_price = 0;
    double m_position;
    double m_duration = 0;
    double m_aspect = 16.0 / 9.0;
    bool m_paused = false;
    bool m_ended = false;
    bool m_selectedFeedEpisode = false;
    QString m_status;
    bool m_locked = false;
    bool m_liked = false;
    bool m_favorite = false;
    qint64 m_likes = 0;
    std::optional<qint64> m_favoritesCount;
    qint64 m_comments = 0;
    int m_channel = 2;
    bool m_socialReady = false;
    QList<Film> m_films;
    QPointer<PlayerItem> m_displayItem;
    bool m_hasFrame = false;

    std::optional<CancelSource> m_catalogRequest;
    std::optional<qint64> m_advanceFrom;
    qint64 m_page = 0;
    qint64 m_total = 0;
    qint64 m_recommendationSeed = 0;
    qint64 m_previousOpening = 0;
    QString m_recommendationCursor;
    bool m_active = false;
    quint64 m_generation = 0;
    bool m_busyLike = false;
    bool m_busyFavorite = false;
    std::optional<CancelSource> m_request;
    ProgressSaves m_saves;
    std::optional<CancelSource> m_frameTimeout;
    QMetaObject::Connection m_failedPlayback;
    std::optional<Player::TimeObserver> m_ticks;
    QMetaObject::Connection m_end;
    PlayerItem::Observation m_observe;
    std::optional<std::chrono::milliseconds> m_lastSaved;
    bool m_loaded = false;
    bool m_pausedByScene = false;
};
