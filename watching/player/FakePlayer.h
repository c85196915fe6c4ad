#pragma once
#include "Player.h"

#include <QHash>
#include <QColor>
#include <QSize>

// A player that does nothing by itself: tests move its time, make its items
// ready or failed, end them and show frames. Time only advances while the
// player plays a ready item; observers fire at each interval crossed.
class FakePlayer : public Player {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by tests")
public:
    explicit FakePlayer(QObject *parent = nullptr);

    double currentTime() const override;

    // Drivers. `item` defaults to the current item; a driver naming an item
    // that is no longer current acts as a late report, which the player drops.
    void makeReady(double durationSeconds, QSizeF presentationSize = {}, PlayerItem *item = nullptr);
    void makeFailed(const QString &error, PlayerItem *item = nullptr);
    void playToEnd(PlayerItem *item = nullptr);
    void interrupt(const QString &error, PlayerItem *item = nullptr);
    // Plays `seconds` of the current item (clamped at its end).
    void advance(double seconds);
    // Puts a solid frame of this size into the player's sink.
    void showFrame(QSize size, QColor color = Qt::red);

    struct Seek {
        double seconds = 0;
        SeekMode mode = SeekMode::Default;
    };
    QList<Seek> seeks() const { return m_seeks; }

protected:
    void applyItem(PlayerItem *item) override;
    void applyRate(double) override {}
    void applyMuted(bool) override {}
    void applySeek(double seconds, SeekMode mode) override;
    void timeObserversChanged() override;

private:
    PlayerItem *target(PlayerItem *item) const { return item ? item : currentItem(); }
    bool timeRuns() const;

    double m_time = 0;
    // Seconds played since the player was made; observers are due on it.
    double m_played = 0;
    QHash<TimeObserver, double> m_due;
    QList<Seek> m_seeks;
};
