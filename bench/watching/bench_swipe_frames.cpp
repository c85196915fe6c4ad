// Frames of the feed's swipe: the real watch page at 390x844, offscreen, drawn
// by the software scene graph, against the in-process local service and a
// fake player (decoding is not what is measured here; the fake player still
// puts a 720x1280 picture into the pane, so the moving layer carries one).
//
// Each slide is a short upward drag through the view's drag API, then the
// release: the view runs its 0.18 s ease-out in C++ and the page follows
// `offset`. For every frame the figure is the GUI thread's CPU time since
// the previous frame: the animation tick and the bindings it wakes, polish,
// sync, the software render and the flush, and whatever else the thread
// handled (replies, covers; the in-process service also answers on this
// thread). With no vsync offscreen, that busy time is what decides whether a
// 16 ms frame would have been made. The render time alone (update request to
// swap, wall clock) is shown beside it.
//
// `bench_swipe_frames [slides]`, 50 by default.
#include "BenchSupport.h"
#include "AppSetup.h"
#include "FakePlayer.h"
#include "Navigation.h"
#include "Platform.h"
#include "Playback.h"
#include "Session.h"
#include "TestService.h"
#include "WatchView.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QQuickView>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

#include <sys/resource.h>

Q_IMPORT_QML_PLUGIN(Pomelaro_CorePlugin)
Q_IMPORT_QML_PLUGIN(Pomelaro_ResourcesPlugin)
Q_IMPORT_QML_PLUGIN(Pomelaro_WatchingPlugin)

using namespace std::chrono_literals;

namespace {
constexpr double budgetMs = 16.0;
constexpr int pageHeight = 844;
constexpr QSize pictureSize(720, 1280);
constexpr double dragDistance = 120; // past the view's 42 px threshold
constexpr int dragSteps = 6;

// CPU time of the calling thread: it does not run while the thread waits,
// whichever event loop it waits in.
qint64 threadCpuNs()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    const auto ns = [](const timeval &t) { return qint64(t.tv_sec) * 1000000000 + qint64(t.tv_usec) * 1000; };
    return ns(usage.ru_utime) + ns(usage.ru_stime);
}

struct Frame {
    double busyMs = 0;   // GUI thread busy since the previous frame
    double renderMs = 0; // update request to swap; -1 when not from one
    double gapMs = 0;    // since the previous swap
    bool settling = false;
};

// Every swapped frame of one window, with its costs.
class FrameMeter : public QObject {
public:
    FrameMeter(QQuickWindow *window, WatchView *view) : m_view(view)
    {
        m_clock.start();
        m_lastCpu = threadCpuNs();
        window->installEventFilter(this);
        connect(window, &QQuickWindow::frameSwapped, this, &FrameMeter::swapped, Qt::DirectConnection);
    }

    bool recording = false;
    std::vector<Frame> frames;
    qint64 swaps = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The software loop renders while the window handles its update request.
        if (event->type() == QEvent::UpdateRequest)
            m_renderStart = m_clock.nsecsElapsed();
        return QObject::eventFilter(watched, event);
    }

private:
    void swapped()
    {
        const qint64 now = m_clock.nsecsElapsed();
        const qint64 cpu = threadCpuNs();
        Frame frame;
        frame.busyMs = double(cpu - m_lastCpu) / 1e6;
        m_lastCpu = cpu;
        frame.renderMs = m_renderStart >= 0 ? double(now - m_renderStart) / 1e6 : -1;
        frame.gapMs = m_lastSwap >= 0 ? double(now - m_lastSwap) / 1e6 : 0;
        frame.settling = m_view->settling();
        m_renderStart = -1;
        m_lastSwap = now;
        ++swaps;
        if (recording)
            frames.push_back(frame);
    }

    WatchView *m_view;
    qint64 m_lastCpu = 0;
    QElapsedTimer m_clock;
    qint64 m_renderStart = -1;
    qint64 m_lastSwap = -1;
};

bool nextSwap(FrameMeter &meter, std::chrono::milliseconds limit = 300ms)
{
    const qint64 before = meter.swaps;
    return waitFor([&] { return meter.swaps > before; }, limit);
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t mid = values.size() / 2;
    return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}
}

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    AppSetup::setIdentity();
    QGuiApplication app(argc, argv);
    AppSetup::configure(app);
    // Set again in case another platform was asked for: the figures are the
    // software renderer's.
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);

    const int slides = argc > 1 ? std::max(1, std::atoi(argv[1])) : 50;

    if (!TestService::instance()) {
        std::fprintf(stderr, "the local service did not start\n");
        return 1;
    }
    // A stuck run ends rather than hangs.
    QTimer::singleShot(10min, &app, [] {
        std::fprintf(stderr, "gave up after 10 minutes\n");
        std::_Exit(2);
    });

    ScenePhase::shared().setPhase(ScenePhase::Active);
    Session session;
    Navigation navigation;
    // The view's model adopts the parentless player.
    auto *player = new FakePlayer;
    auto view = std::make_unique<WatchView>(&session, std::nullopt, 1, 0, player);
    view->setNavigation(&navigation);
    Playback *model = view->model();

    QQuickView window;
    window.setResizeMode(QQuickView::SizeRootObjectToView);
    window.resize(390, pageHeight);
    window.setInitialProperties({{QStringLiteral("screen"), QVariant::fromValue(view.get())}});
    window.setSource(view->page());
    if (window.status() != QQuickView::Ready) {
        std::fprintf(stderr, "the watch page did not load\n");
        return 1;
    }
    FrameMeter meter(&window, view.get());
    window.show();
    view->appear();

    // Gives the current film a picture once its item is there; locked films
    // have none and keep their poster.
    const auto showPicture = [&] {
        if (!waitFor([&] { return model->displayItem() != nullptr; }, 1500ms))
            return;
        player->makeReady(60, QSizeF(pictureSize));
        player->showFrame(pictureSize, QColor(40, 60, 90));
    };

    if (!waitFor([&] { return model->film().has_value() && model->neighbor(+1).has_value(); }, 10s)) {
        std::fprintf(stderr, "the feed did not load: %s\n", qPrintable(model->status()));
        return 1;
    }
    showPicture();
    settle(300ms);

    std::printf("Swipe frames: watch page %dx%d, software renderer, %s platform, %d slides of %lld ms\n", 390,
                pageHeight, qPrintable(QGuiApplication::platformName()), slides,
                qint64(WatchView::defaultSlideDuration.count()));
    std::printf("per frame: GUI thread CPU time since the previous frame (render time, wall clock, in brackets);\n"
                "the commit frame is the slide's last one, where the next film takes the screen\n\n");
    std::printf("%-6s %-6s %-20s %-20s %-20s %-8s\n", "slide", "frames", "slowest anim. frame", "commit frame",
                "slowest drag frame", "max gap*");

    std::vector<double> slowestPerSlide;
    std::vector<double> allSlideFrames;
    double worstRender = 0;
    int over = 0;
    int done = 0;
    for (int s = 1; s <= slides; ++s) {
        if (!waitFor([&] { return !view->settling() && model->neighbor(+1).has_value(); }, 10s)) {
            std::printf("stopped before slide %d: no next film (%s)\n", s, qPrintable(model->status()));
            break;
        }
        const qint64 filmBefore = model->film() ? model->film()->id : -1;

        // A fresh frame first, so the first drag frame is charged only with
        // its own work, not with the pause before it.
        window.update();
        nextSwap(meter);

        // The finger moves: each step is one frame.
        meter.frames.clear();
        meter.recording = true;
        for (int step = 1; step <= dragSteps; ++step) {
            view->dragChanged(0, -dragDistance * step / dragSteps, pageHeight);
            nextSwap(meter);
        }
        std::vector<Frame> dragFrames = std::move(meter.frames);

        // The release: the slide runs to its end, then one more frame shows
        // the next film at rest.
        meter.frames.clear();
        view->dragEnded(0, -dragDistance, pageHeight);
        const bool settled = waitFor([&] { return !view->settling(); }, 2s);
        nextSwap(meter);
        meter.recording = false;
        std::vector<Frame> slideFrames = std::move(meter.frames);
        meter.frames.clear();

        const qint64 filmAfter = model->film() ? model->film()->id : -1;
        if (!settled || filmAfter == filmBefore) {
            std::printf("slide %d did not move on (settled %d)\n", s, int(settled));
            break;
        }

        double slowest = 0, slowestRender = 0, gap = 0;
        int animationFrames = 0;
        Frame commit{};
        for (const Frame &frame : slideFrames) {
            if (!frame.settling) {
                commit = frame;
                continue;
            }
            ++animationFrames;
            gap = std::max(gap, frame.gapMs);
            allSlideFrames.push_back(frame.busyMs);
            if (frame.busyMs > slowest) {
                slowest = frame.busyMs;
                slowestRender = frame.renderMs;
            }
        }
        // The commit frame belongs to the slide: it is the film change.
        const double slideSlowest = std::max(slowest, commit.busyMs);
        slowestPerSlide.push_back(slideSlowest);
        allSlideFrames.push_back(commit.busyMs);
        for (const Frame &frame : slideFrames)
            worstRender = std::max(worstRender, frame.renderMs);
        over += int(std::count_if(slideFrames.begin(), slideFrames.end(),
                                  [](const Frame &frame) { return frame.busyMs > budgetMs; }));
        Frame dragWorst{};
        for (const Frame &frame : dragFrames)
            if (frame.busyMs > dragWorst.busyMs)
                dragWorst = frame;

        char a[32], b[32], c[32];
        std::snprintf(a, sizeof a, "%6.2f (%5.2f) ms", slowest, slowestRender);
        std::snprintf(b, sizeof b, "%6.2f (%5.2f) ms", commit.busyMs, commit.renderMs);
        std::snprintf(c, sizeof c, "%6.2f (%5.2f) ms", dragWorst.busyMs, dragWorst.renderMs);
        std::printf("%-6d %-6d %-20s %-20s %-20s %6.1f ms%s\n", s, animationFrames, a, b, c, gap,
                    slideSlowest > budgetMs ? "  OVER" : "");
        std::fflush(stdout);
        ++done;

        showPicture();
        settle(120ms);
    }

    if (slowestPerSlide.empty()) {
        std::printf("\nno slide measured\n");
        return 1;
    }
    const double worst = *std::max_element(slowestPerSlide.begin(), slowestPerSlide.end());
    std::printf("\n%d slides, %zu slide frames (animation and commit)\n", done, allSlideFrames.size());
    std::printf("slowest frame per slide: median %.2f ms, max %.2f ms\n", median(slowestPerSlide), worst);
    std::printf("all slide frames: median %.2f ms; slowest render time %.2f ms\n", median(allSlideFrames),
                worstRender);
    std::printf("* longest time between two slide frames: the offscreen platform has no vsync, its\n"
                "  frames follow the animation timer, so this is pacing, not cost\n");
    std::printf("frames over %.0f ms: %d -> goal (none over %.0f ms) %s\n", budgetMs, over, budgetMs,
                over == 0 ? "met" : "NOT met");

    return 0;
}
