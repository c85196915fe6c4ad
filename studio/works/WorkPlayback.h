#pragma once
#include "Player.h"
#include "PlayerItem.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

// One player of a work's file and what its controls show: whether it plays
// and the time played. It starts paused; a video is held at its first
// frame (played muted until the frame comes), so its view shows the work
// before anything is played.
class WorkPlayback : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the work screen")
    Q_PROPERTY(Player *player READ player CONSTANT)
    Q_PROPERTY(PlayerItem *item READ item CONSTANT)
    Q_PROPERTY(bool playing READ playing NOTIFY playingChanged)
    Q_PROPERTY(QString timeLine READ timeLine NOTIFY timeChanged)
public:
    // Takes `player` and gives it the file at `url`.
    WorkPlayback(Player *player, const QUrl &url, bool showsFirstFrame, QObject *parent = nullptr);

    Player *player() const { return m_player; }
    PlayerItem *item() const { return m_player->currentItem(); }
    // Asked to play; holding the first frame does not count.
    bool playing() const { return m_player->isPlaying() && !m_priming; }
    // "0:03 / 0:08": the time played and the length, "--:--" while unknown.
    QString timeLine() const;
    static QString timeLine(double position, double duration);

    // Pauses while playing, else plays.
    Q_INVOKABLE void toggle();
    void play();
    // Stops at once, also before the first frame is held.
    void pause();

signals:
    void playingChanged();
    void timeChanged();
    // Once, when the item is ready to play.
    void ready();
    // The item cannot be played.
    void failed();

private:
    void primeFirstFrame();

    Player *m_player;
    bool m_showsFirstFrame;
    // Playing muted only until the video's first frame is shown.
    bool m_priming = false;
    bool m_mutedBeforePriming = false;
    double m_position = 0;
};
