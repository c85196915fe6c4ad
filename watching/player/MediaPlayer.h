#pragma once
#include "Player.h"

#include "MediaEngine.h"

#include <QHash>

#include <atomic>
#include <memory>

class QTimer;

// The real player: Qt Multimedia (GStreamer here), from the media module,
// drawing into the player's own frame sink.
//
// Each source gets a fresh back end (QMediaPlayer); the one it replaces is
// deleted, never stopped or cleared, since those wait for the pipeline on
// the main thread. While muted no audio output is opened at all. Without the
// module every item fails with "播放组件缺失".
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

    // Loads the media module and framework on a worker thread, once, so that
    // the first player does not pay for them on the main thread. Harmless to
    // skip.
    static void warmUp();

protected:
    void applyItem(PlayerItem *item) override;
    void applyRate(double rate) override;
    void applyMuted(bool muted) override;
    void applySeek(double seconds, SeekMode mode) override;
    void timeObserversChanged() override;

private:
    void onMediaStatus(MediaEngine::Status status);
    void onError(const QString &text);
    void onPlaybackState(MediaEngine::State state);
    void updateTimers();
    // The engine with its frame thread and first back end, on first need:
    // a player that never plays starts nothing.
    void ensureBackEnd();
    bool isBackEndPlaying() const;

    std::unique_ptr<MediaEngine> m_engine;
    bool m_engineTried = false;
    // Counts changes of source; a frame passed on late for an earlier source
    // is dropped. Read on the frame thread.
    std::atomic<quint64> m_epoch = 0;
    QHash<TimeObserver, QTimer *> m_timers;
    bool m_atEnd = false;
    bool m_seekPending = false;
    bool m_switching = false;
};
