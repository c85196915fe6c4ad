// Two figures of the studio's screens, real pages offscreen against the
// in-process local service:
//  1. the hub's first frame after the studio tab is selected, with a cached
//     display configuration (goal: under 50 ms);
//  2. the poster editor's make, from "制作并保存" to the first frame of the
//     work's detail, against the engine's own make time for the same inputs
//     (goal: the detail within 100 ms of the engine's time).
#include "AppSetup.h"
#include "Defaults.h"
#include "Navigation.h"
#include "Platform.h"
#include "PomelaroApp.h"
#include "StudioDetail.h"
#include "StudioDisplay.h"
#include "StudioEditor.h"
#include "StudioMedia.h"
#include "TaskRunner.h"
#include "TechView.h"
#include "TestService.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QImage>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

#include <algorithm>
#include <cstdio>
#include <functional>

Q_IMPORT_QML_PLUGIN(Pomelaro_CorePlugin)
Q_IMPORT_QML_PLUGIN(Pomelaro_ResourcesPlugin)
Q_IMPORT_QML_PLUGIN(Pomelaro_ShellPlugin)
Q_IMPORT_QML_PLUGIN(Pomelaro_WatchingPlugin)
Q_IMPORT_QML_PLUGIN(Pomelaro_StudioPlugin)

namespace {
bool waitFor(const std::function<bool()> &done, int limitMs = 30000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > limitMs)
            return false;
        QEventLoop loop;
        QTimer::singleShot(1, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

double median(QList<double> values)
{
    if (values.isEmpty())
        return 0;
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

// Milliseconds from `start` until the first frame the window swaps after
// `ready` holds.
double untilFrame(QQuickWindow *window, const std::function<void()> &start, const std::function<bool()> &ready)
{
    bool swapped = false;
    bool armed = false;
    const auto connection = QObject::connect(window, &QQuickWindow::frameSwapped, window, [&] {
        if (armed)
            swapped = true;
    });
    QElapsedTimer timer;
    timer.start();
    start();
    if (!waitFor([&] {
            if (!armed && ready()) {
                armed = true;
                window->update();
            }
            return swapped;
        }))
        std::printf("  (gave up waiting)\n");
    QObject::disconnect(connection);
    return double(timer.nsecsElapsed()) / 1e6;
}
}

int main(int argc, char *argv[])
{
    AppSetup::setIdentity();
    // Defaults and caches of its own, apart from the tests'.
    QCoreApplication::setOrganizationName(QString());
    QCoreApplication::setApplicationName(QStringLiteral("bench_studio_screens"));
    QGuiApplication application(argc, argv);
    if (!TestService::instance())
        return 1;
    QTemporaryDir scratch;
    StudioWork::setRoot(scratch.filePath(QStringLiteral("StudioWorks")));
    AppSetup::configure(application);
    ScenePhase::shared().setPhase(ScenePhase::Active);

    // A cached configuration from an earlier run: the service's own reply.
    {
        QTemporaryDir warm;
        Defaults store(warm.filePath(QStringLiteral("d.json")));
        StudioDisplay fetcher(store);
        TaskRunner::run(fetcher.refresh());
        Defaults::standard().setValue(StudioDisplay::cacheKey, store.value(StudioDisplay::cacheKey));
    }

    PomelaroApp app;
    QQmlApplicationEngine engine;
    QQuickWindow *window = AppSetup::loadMainWindow(engine, &app);
    if (!window)
        return 1;
    window->show();
    waitFor([&] { return window->isExposed(); });
    Session *session = app.session();
    TabRoot *tab = app.tab(TechView::tabIndex);
    const auto hubShown = [&] {
        QQuickItem *grid = nullptr;
        std::function<QQuickItem *(QQuickItem *)> find = [&](QQuickItem *item) -> QQuickItem * {
            if (!item || !item->isVisible())
                return nullptr;
            if (item->objectName() == QLatin1String("cardGrid"))
                return item;
            for (QQuickItem *child : item->childItems()) {
                if (QQuickItem *found = find(child))
                    return found;
            }
            return nullptr;
        };
        grid = find(window->contentItem());
        return session->tab() == TechView::tabIndex && grid != nullptr;
    };

    std::printf("Studio hub: tab selected -> first frame (cached display configuration)\n");
    QList<double> hub;
    for (int i = 0; i < 8; ++i) {
        session->setTab(0);
        waitFor([] { return false; }, 150);
        const double ms = untilFrame(window, [&] { session->setTab(TechView::tabIndex); }, hubShown);
        if (i == 0)
            std::printf("  first time: %.1f ms\n", ms);
        else
            hub.append(ms);
    }
    std::printf("  again (median of %lld): %.1f ms   goal < 50 ms\n", qlonglong(hub.size()), median(hub));

    // The poster: a picked photo and a title, as a user leaves them.
    const QString photoPath = scratch.filePath(QStringLiteral("photo.png"));
    QImage photo(1600, 1200, QImage::Format_RGB32);
    photo.fill(QColor(40, 120, 160));
    photo.save(photoPath);
    tab->nav()->push(Route::job(StudioTools::rawValue(StudioTool::poster)));
    waitFor([&] { return qobject_cast<StudioEditor *>(tab->top()) != nullptr; });
    auto *editor = qobject_cast<StudioEditor *>(tab->top());
    editor->picker()->setPicks({PhotoPick{photoPath}});
    waitFor([&] { return !editor->importing() && editor->images().size() == 1; });
    editor->setFieldTitle(QStringLiteral("夏日海报"));

    QList<double> engineTimes;
    for (int i = 0; i < 5; ++i) {
        QElapsedTimer timer;
        timer.start();
        TaskRunner::run(StudioMedia::make(StudioTool::poster, QStringLiteral("夏日海报"), {}, editor->images(),
                                          editor->style(), editor->layout(), editor->seconds(), float(editor->rate())));
        engineTimes.append(double(timer.nsecsElapsed()) / 1e6);
    }

    QList<double> total;
    for (int i = 0; i < 5; ++i) {
        const int depth = tab->nav()->depth();
        const double ms = untilFrame(window, [&] { editor->make(); }, [&] {
            auto *detail = qobject_cast<StudioDetail *>(tab->top());
            return detail && tab->nav()->depth() == depth + 1;
        });
        total.append(ms);
        tab->nav()->pop();
        waitFor([&] { return tab->top() == editor && !editor->importing(); });
        waitFor([] { return false; }, 100);
    }
    const double engineMs = median(engineTimes);
    const double totalMs = median(total);
    std::printf("Poster: \"制作并保存\" -> detail's first frame\n");
    std::printf("  engine's own make (median of 5): %.1f ms\n", engineMs);
    std::printf("  tap to detail frame (median of 5): %.1f ms\n", totalMs);
    std::printf("  beyond the engine: %.1f ms   goal < 100 ms\n", totalMs - engineMs);
    StudioWork::setRoot({});
    return 0;
}
