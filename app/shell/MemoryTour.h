#pragma once
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>

class PomelaroApp;
class QQuickWindow;
class WatchView;

// The memory benchmark's walk through the app (--memory-tour), started at the
// feed's first picture: a minute on the playing feed, then 30 swipes on to
// the next film (each waits for the film's picture, or its status where it
// has none, and plays a moment), then every tab in turn. At the end of each
// it prints "memory mark: feed", "swipes" and "tabs"; it quits a while after
// the last.
class MemoryTour final : public QObject {
    Q_OBJECT
public:
    static constexpr int feedMs = 60000;
    static constexpr int swipes = 30;
    static constexpr int playMs = 1000;
    static constexpr int settleMs = 4000;

    MemoryTour(PomelaroApp *app, QQuickWindow *window, WatchView *feed);
    void start();

private:
    enum class Phase { Feed, Swipe, Arrive, Play, Tabs };
    void tick();
    void mark(const char *point);
    void swipe();
    void enter(Phase phase);

    PomelaroApp *m_app;
    QPointer<QQuickWindow> m_window;
    QPointer<WatchView> m_feed;
    QTimer m_poll;
    QElapsedTimer m_phaseClock;
    Phase m_phase = Phase::Feed;
    int m_swiped = 0;
    int m_misses = 0;
    qint64 m_filmBefore = -1;
    int m_tab = 0;
};
