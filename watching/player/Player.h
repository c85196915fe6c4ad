#pragma once
#include "PlayerItem.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>

class FrameSink;

// The watch screen's player: one current item at a time, a rate, muting,
// seeking, periodic time observers and the end and failure notifications of
// the current item. The picture goes to the player's own frame sink, which a
// surface shows; the sink is emptied whenever the item changes, so a frame it
// holds always belongs to the current item.
//
// Everything here is main-thread only; observers and signals fire there.
class Player : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the model that plays")
    Q_PROPERTY(PlayerItem *currentItem READ currentItem NOTIFY currentItemChanged)
    Q_PROPERTY(double rate READ rate NOTIFY rateChanged)
    Q_PROPERTY(bool playing READ isPlaying NOTIFY rateChanged)
    Q_PROPERTY(bool muted READ isMuted WRITE setMuted NOTIFY mutedChanged)
public:
    using TimeObserver = quint64;
    enum class SeekMode { Default, Exact };
    Q_ENUM(SeekMode)

    ~Player() override;

    PlayerItem *currentItem() const { return m_current; }
    // True only for the very object that is current (never for null).
    bool isCurrent(const PlayerItem *item) const { return item && item == m_current; }

    // The player takes the item (it becomes the item's parent); the item it
    // replaces is deleted on a later turn of the event loop. Null drops the
    // current item. A rate of 1 carries over to the new item.
    void replaceCurrentItem(PlayerItem *item);

    Q_INVOKABLE void play() { setRate(1.0); }
    Q_INVOKABLE void pause() { setRate(0.0); }
    // 1 while asked to play (also while the item is still loading), 0 when
    // paused or stopped at the end of the item.
    double rate() const noexcept { return m_rate; }
    bool isPlaying() const noexcept { return m_rate != 0.0; }

    bool isMuted() const noexcept { return m_muted; }
    void setMuted(bool muted);

    // Moves the current item's time. Exact asks for no tolerance; a player
    // that has no tolerances treats both alike. Nothing without an item.
    void seek(double seconds, SeekMode mode = SeekMode::Default);
    // Seconds into the current item; NaN without an item.
    virtual double currentTime() const = 0;

    // `callback` gets the current time every `intervalSeconds` of playback,
    // and once more when playback starts or stops and after a seek. It runs
    // on the main thread while `context` lives (a destroyed context removes
    // the observer). The returned handle is never 0.
    TimeObserver addPeriodicTimeObserver(double intervalSeconds, QObject *context,
                                         std::function<void(double)> callback);
    void removeTimeObserver(TimeObserver observer);
    int timeObserverCount() const { return int(m_observers.size()); }

    // Made on first use.
    FrameSink *frameSink() const;

signals:
    void currentItemChanged();
    void rateChanged();
    void mutedChanged();
    // Only ever for the item that is current when they are sent.
    void itemPlayedToEnd(PlayerItem *item);
    void itemFailedToPlayToEnd(PlayerItem *item, const QString &error);

protected:
    explicit Player(QObject *parent = nullptr);

    // What a back end does for each operation; the bookkeeping is done here.
    virtual void applyItem(PlayerItem *item) = 0;
    virtual void applyRate(double rate) = 0;
    virtual void applyMuted(bool muted) = 0;
    virtual void applySeek(double seconds, SeekMode mode) = 0;
    // The set of time observers changed (added or removed).
    virtual void timeObserversChanged() {}

    struct Observer {
        TimeObserver id = 0;
        double interval = 0;
        QPointer<QObject> context;
        std::function<void(double)> callback;
    };
    const QList<Observer> &timeObservers() const { return m_observers; }
    bool hasTimeObserver(TimeObserver id) const;
    // Calls one observer, or all, with currentTime().
    void fireTimeObserver(TimeObserver id);
    void fireTimeObservers();

    // Reports from the back end. Each names the item it is about and is
    // dropped unless that item is still current.
    void reportStatus(PlayerItem *item, PlayerItem::Status status, const QString &error = {});
    void reportDuration(PlayerItem *item, double seconds);
    void reportPresentationSize(PlayerItem *item, const QSizeF &size);
    // Stops at the end (rate 0), then notifies.
    void reportPlayedToEnd(PlayerItem *item);
    void reportFailedToPlayToEnd(PlayerItem *item, const QString &error);
    // The back end stopped on its own (rate 0) without a call to pause().
    void reportStopped();

private:
    void setRate(double rate);
    void dropObserversOf(QObject *context);

    QPointer<PlayerItem> m_current;
    double m_rate = 0.0;
    bool m_muted = false;
    mutable FrameSink *m_sink = nullptr;
    QList<Observer> m_observers;
    QSet<QObject *> m_watchedContexts;
    TimeObserver m_nextObserver = 1;
};
