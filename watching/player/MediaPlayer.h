#pragma once
#include "Player.h"

#include <QHash>
#include <QMediaPlayer>

class QAudioOutput;
class QTimer;

// The real player: Qt Multimedia (GStreamer here) drawing into the player's
// own video sink.
class MediaPlayer : public Player {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the model that plays")
public:
    explicit MediaPlayer(QObject *parent = nullptr);
    ~MediaPlayer() override;

    double currentTime() const override;

    // False when no media back end could be loaded.
    bool isAvailable() const;

protected:
    void applyItem(PlayerItem *item) override;
    void applyRate(double rate) override;
    void applyMuted(bool muted) override;
    void applySeek(double seconds, SeekMode mode) override;
    void timeObserversChanged() override;

private:
    void onMediaStatus(QMediaPlayer::MediaStatus status);
    void onError(QMediaPlayer::Error error, const QString &text);
    void onPlaybackState(QMediaPlayer::PlaybackState state);
    void updateTimers();

    QMediaPlayer *m_player = nullptr;
    QAudioOutput *m_audio = nullptr;
    QHash<TimeObserver, QTimer *> m_timers;
    bool m_atEnd = false;
    bool m_seekPending = false;
    bool m_switching = false;
};
