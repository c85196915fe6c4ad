#pragma once
#include <QImage>
#include <QString>
#include <QUrl>

#include <functional>

// The Qt Multimedia side of MediaPlayer: one back end (a QMediaPlayer with
// its audio output) at a time, drawing into a sink on a frame thread of its
// own. It lives in a module opened on first use, so the media framework and
// the sound libraries under it cost the app's start nothing.
//
// Calls and events are on the main thread, except `frame`.
class MediaEngine {
public:
    enum class Status { Other, Loaded, Invalid, End };
    enum class State { Stopped, Playing, Paused };
    struct Events {
        std::function<void(Status)> status;
        std::function<void(const QString &)> error;
        std::function<void(State)> state;
        std::function<void(qint64 ms)> duration;
        std::function<void()> position;
        // On the frame thread, with the back end waiting; null clears.
        std::function<void(const QImage &)> frame;
    };

    virtual ~MediaEngine() = default;

    // False when no media back end could be loaded.
    virtual bool isAvailable() = 0;
    virtual bool hasSource() = 0;
    // Puts a fresh back end in place of the current one, which is deleted
    // without being stopped or cleared (both wait for its pipeline). Its
    // events stop at once.
    virtual void renew() = 0;
    // Returns once every frame handed over before has been through `frame`.
    virtual void flushFrames() = 0;
    virtual void setSource(const QUrl &url) = 0;
    virtual void play() = 0;
    virtual void pause() = 0;
    virtual State state() = 0;
    virtual qint64 position() = 0;
    virtual void setPosition(qint64 ms) = 0;
    virtual QString errorString() = 0;
    // Opens an audio output, muted as given, unless there is one.
    virtual void attachAudio(bool muted) = 0;
    // False when there is no audio output to mute.
    virtual bool setMuted(bool muted) = 0;
};

// The module's entry points, found by name.
extern "C" {
using MakeMediaEngine = MediaEngine *(*)(MediaEngine::Events events);
// On a worker: maps Qt's GStreamer back end, sets GStreamer up and loads
// the plugins a first stream needs. False when GStreamer cannot start.
using PrepareMediaEngine = bool (*)();
// On a worker: sets up what a stream's first connection needs, which GIO
// keeps: the system's trust store and the proxy resolver.
using PrepareConnections = void (*)();
// Then on the main thread: makes Qt's side of the framework.
using WarmUpMediaEngine = void (*)();
}
