// The media module: Qt Multimedia behind MediaEngine. Opened on first use.
#include "MediaEngine.h"

#include <QAudioOutput>
#include <QMediaPlayer>
#include <QThread>
#include <QVideoFrame>
#include <QVideoSink>

namespace {
class QtMediaEngine final : public QObject, public MediaEngine {
public:
    explicit QtMediaEngine(Events events) : m_events(std::move(events))
    {
        m_frameThread = new QThread(this);
        m_frameThread->setObjectName(QStringLiteral("MediaPlayer frames"));
        m_frameThread->start();
        {
            // The sink's frame hand-over happens on the thread the sink is made on.
            QObject anchor;
            anchor.moveToThread(m_frameThread);
            QMetaObject::invokeMethod(&anchor, [this] { m_sink = new QVideoSink; }, Qt::BlockingQueuedConnection);
        }
        // Converted here, off the main thread, while the back end waits.
        connect(
            m_sink, &QVideoSink::videoFrameChanged, m_sink,
            [this](const QVideoFrame &frame) { m_events.frame(frame.isValid() ? frame.toImage() : QImage()); },
            Qt::DirectConnection);
        make();
    }

    ~QtMediaEngine() override
    {
        // The back end must not call into a half-destroyed engine.
        disconnect(m_player, nullptr, this, nullptr);
        disconnect(m_sink, nullptr, nullptr, nullptr);
        // The pipeline may still hand a frame over while it goes, so the
        // frame thread runs until the back end is gone.
        delete m_player;
        m_frameThread->quit();
        m_frameThread->wait();
        delete m_sink;
    }

    bool isAvailable() override { return m_player->isAvailable(); }
    bool hasSource() override { return !m_player->source().isEmpty(); }

    void renew() override
    {
        QMediaPlayer *old = m_player;
        disconnect(old, nullptr, this, nullptr);
        delete old;
        make();
    }

    void flushFrames() override { QMetaObject::invokeMethod(m_sink, [] {}, Qt::BlockingQueuedConnection); }
    void setSource(const QUrl &url) override { m_player->setSource(url); }
    void play() override { m_player->play(); }
    void pause() override { m_player->pause(); }

    State state() override
    {
        switch (m_player->playbackState()) {
        case QMediaPlayer::PlayingState:
            return State::Playing;
        case QMediaPlayer::PausedState:
            return State::Paused;
        default:
            return State::Stopped;
        }
    }

    qint64 position() override { return m_player->position(); }
    void setPosition(qint64 ms) override { m_player->setPosition(ms); }
    QString errorString() override { return m_player->errorString(); }

    void attachAudio(bool muted) override
    {
        if (m_player->audioOutput())
            return;
        // Belongs to the back end and goes with it.
        auto *audio = new QAudioOutput(m_player);
        audio->setMuted(muted);
        m_player->setAudioOutput(audio);
    }

    bool setMuted(bool muted) override
    {
        QAudioOutput *audio = m_player->audioOutput();
        if (!audio)
            return false;
        audio->setMuted(muted);
        return true;
    }

private:
    void make()
    {
        m_player = new QMediaPlayer(this);
        m_player->setVideoSink(m_sink);
        connect(m_player, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus status) {
            switch (status) {
            case QMediaPlayer::LoadedMedia:
            case QMediaPlayer::BufferingMedia:
            case QMediaPlayer::BufferedMedia:
                m_events.status(Status::Loaded);
                break;
            case QMediaPlayer::InvalidMedia:
                m_events.status(Status::Invalid);
                break;
            case QMediaPlayer::EndOfMedia:
                m_events.status(Status::End);
                break;
            default:
                m_events.status(Status::Other);
                break;
            }
        });
        connect(m_player, &QMediaPlayer::errorOccurred, this, [this](QMediaPlayer::Error error, const QString &text) {
            if (error != QMediaPlayer::NoError)
                m_events.error(text);
        });
        connect(m_player, &QMediaPlayer::playbackStateChanged, this, [this] { m_events.state(state()); });
        connect(m_player, &QMediaPlayer::durationChanged, this, [this](qint64 ms) { m_events.duration(ms); });
        connect(m_player, &QMediaPlayer::positionChanged, this, [this] { m_events.position(); });
    }

    Events m_events;
    QMediaPlayer *m_player = nullptr;
    // The back end hands each frame to the thread its sink lives on and
    // waits for it (up to 300 ms). Taking a back end down on the main thread
    // waits for the pipeline, so with the sink there both would wait on each
    // other until that time-out: the sink lives on a thread of its own.
    QThread *m_frameThread = nullptr;
    QVideoSink *m_sink = nullptr;
};
}

extern "C" {
__attribute__((visibility("default"))) MediaEngine *pomelaro_media_engine(MediaEngine::Events events)
{
    return new QtMediaEngine(std::move(events));
}

__attribute__((visibility("default"))) void pomelaro_media_warm_up()
{
    delete new QVideoSink;
}
}
