/*
 * Steps the app through timed phases from a repeating timer and prints a mark to stdout at the
 * points where memory is to be measured. Each tick checks the current phase against the clock that
 * enter() restarts, so a wait can overrun by about a poll. Swipe, Arrive and Play form a loop that
 * ends after enough films or three failed swipes; a walk over the tabs follows, and then the
 * application quits.
 */
#include "MemoryTour.h"
#include "PomelaroApp.h"
#include "Playback.h"
#include "WatchView.h"

#include <QCoreApplication>
#include <QQuickWindow>

#include <cstdio>

namespace {
constexpr int pollMs = 100;
// How long a swipe may wait for the next film, and for its picture.
constexpr int arriveLimitMs = 10000;
// Past the view's move threshold.
constexpr double swipeDistance = 120;

// -1 stands for no film, so a feed without one before and after a swipe has not moved.
qint64 filmId(const Playback *model)
{
    return model->film() ? model->film()->id : -1;
}
}

MemoryTour::MemoryTour(PomelaroApp *app, QQuickWindow *window, WatchView *feed)
    : QObject(app), m_app(app), m_window(window), m_feed(feed)
{
    m_poll.setInterval(pollMs);
    connect(&m_poll, &QTimer::timeout, this, &MemoryTour::tick);
}

void MemoryTour::start()
{
    enter(Phase::Feed);
    m_poll.start();
}

void MemoryTour::enter(Phase phase)
{
    m_phase = phase;
    m_phaseClock.start();
}

void MemoryTour::mark(const char *point)
{
    std::printf("memory mark: %s\n", point);
    // Piped stdout is block buffered: without the flush a reader could get the mark long after the
    // moment it names.
    std::fflush(stdout);
}

void MemoryTour::swipe()
{
    if (!m_feed || !m_window)
        return;
    const double height = m_window->height();
    // Taken before the drag, since Arrive detects the move by comparing ids.
    m_filmBefore = filmId(m_feed->model());
    m_feed->dragChanged(0, -swipeDistance / 2, height);
    m_feed->dragChanged(0, -swipeDistance, height);
    m_feed->dragEnded(0, -swipeDistance, height);
    enter(Phase::Arrive);
}

void MemoryTour::tick()
{
    if (!m_feed) {
        QCoreApplication::exit(3);
        return;
    }
    Playback *model = m_feed->model();
    const qint64 elapsed = m_phaseClock.elapsed();
    switch (m_phase) {
    case Phase::Feed:
        if (elapsed >= feedMs) {
            mark("feed");
            enter(Phase::Swipe);
        }
        break;
    case Phase::Swipe:
        // The next film may still be on its way (the feed loads in pages).
        if (!m_feed->settling() && (model->neighbor(+1) || elapsed >= arriveLimitMs))
            swipe();
        break;
    case Phase::Arrive: {
        const bool moved = filmId(model) != m_filmBefore;
        const bool shown = model->hasFrame() || !model->status().isEmpty();
        if (!m_feed->settling() && moved && shown) {
            ++m_swiped;
            enter(Phase::Play);
        } else if (elapsed >= arriveLimitMs) {
            std::printf("memory tour: swipe %d %s\n", m_swiped + 1, moved ? "showed no picture" : "did not move on");
            std::fflush(stdout);
            // A film that came without a picture still counts as swiped; three swipes in total
            // that did not move end the loop early.
            moved ? ++m_swiped : ++m_misses;
            enter(Phase::Play);
        }
        break;
    }
    case Phase::Play:
        if (elapsed < playMs)
            break;
        if (m_swiped < swipes && m_misses < 3) {
            enter(Phase::Swipe);
            break;
        }
        mark("swipes");
        m_tab = 1;
        m_app->session()->setTab(m_tab);
        enter(Phase::Tabs);
        break;
    case Phase::Tabs:
        if (elapsed < settleMs)
            break;
        // With five tabs, 2 to 4 are shown in turn, 5 prints the mark and 6 quits.
        ++m_tab;
        const int tabs = int(m_app->tabs().size());
        if (m_tab < tabs)
            m_app->session()->setTab(m_tab);
        else if (m_tab == tabs)
            mark("tabs");
        else
            QCoreApplication::quit();
        enter(Phase::Tabs);
        break;
    }
}
