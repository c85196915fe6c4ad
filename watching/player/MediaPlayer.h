#pragma once
#include "Player.h"

#include <QHash>
#include <QMediaPlayer>

#include <atomic>

class QTimer;
class QThread;

// The real player: Qt Multimedia (GStreamer here) drawing into the player's
// own video sink.
//
// Each source gets a fresh back end (QMediaPlayer); the one it replaces is
// deleted, never stopped or cleared, since those wait for the pipeline on
// the main thread. While muted no audio output is opened at all.
class MediaPlayer : public Player {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the model that plays")
public:
    explicit MediaPlayer(QObject *parent = nullptr);
    ~MediaPlayer() override;

    double currentTime() const override;

    // False when no media back end could be loaded.
    bool isAvailable();

    // Loads the media framework on a worker thread, once, so that the first
    // player does not pay for it on the main thread. Harmless to skip.
    static void warmUp();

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
    // The frame thread, the sinks and the first back end, on first need:
    // a player that never plays starts nothing.
    void ensureBackEnd();
    void makeBackEnd();
    // Opening an audio output costs time on every item (and fails where
    // there is no sound server), so it is only done once unmuted.
    void attachAudio();

    QMediaPlayer *m_player = nullptr;
    // The back end hands each frame to the thread its sink lives on and
    // waits for it (up to 300 ms). Taking a back end down on the main thread
    // waits for the pipeline, so with the sink there both would wait on each
    // other until that time-out. The back ends draw into a sink on a thread
    // of their own instead, and frames are passed on to the player's sink.
    QThread *m_frameThread = nullptr;
    QVideoSink *m_backEndSink = nullptr;
    // Counts changes of source; a frame passed on late for an earlier source
    // is dropped. Read on the frame thread.
    std::atomic<quint64> m_epoch = 0;
    QHash<TimeObserver, QTimer *> m_timers;
    bool m_atEnd = false;
    bool m_seekPending = false;
    bool m_switching = false;
};
