// Two figures of the studio's screens, real pages offscreen against the
// in-process local service:
//  1. the hub's first frame after the studio tab is selected, with a cached
//     display configuration (goal: under 50 ms);
//  2. the poster editor's make, from "制作并保存" to the first frame of the
//     work's detail, against the engine's own make time for the same inputs
//     (goal: the detail within 100 ms of the engine's time);
//  3. the local works list holding 10 and 10,000 works: from its push to the
//     first frame showing its rows (goal: within 50 ms), the page's own first
//     frame beside it.
#include "AppSetup.h"
#include "Defaults.h"
#include "LocalStudioShelf.h"
#include "Navigation.h"
#include "Platform.h"
#include "PomelaroApp.h"
#include "ScreenBench.h"
#include "StudioDetail.h"
#include "StudioDisplay.h"
#include "StudioEditor.h"
#include "StudioMedia.h"
#include "StudioTool.h"
#include "StudioWork.h"
#include "TaskRunner.h"
#include "TechView.h"
#include "TestService.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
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

// `count` stored stories under `root`, as the store writes them.
bool storeWorks(const QString &root, int count)
{
    const double start = StudioWork::now();
    for (int i = 0; i < count; ++i) {
        StudioWork work{QUuid::createUuid(), QStringLiteral("作品 %1").arg(i),
                        StudioTools::rawValue(StudioTool::story), QStringLiteral("txt"), start - i};
        if (!QDir().mkpath(root + QLatin1Char('/') + work.idText()))
            return false;
        QFile info(root + QLatin1Char('/') + work.idText() + QStringLiteral("/info.json"));
        QFile media(work.filePath());
        if (!info.open(QIODevice::WriteOnly) || info.write(work.infoJson()) < 0 || !media.open(QIODevice::WriteOnly)
            || media.write("从前有一座山。") < 0)
            return false;
    }
    return true;
}

// Milliseconds from the push to the first frame showing the list's rows, and
// to the first frame of its page (empty or not), each told when the frame is
// swapped: rows made while that frame was prepared are drawn in it.
struct ShelfTimes {
    double rows = 0;
    double page = 0;
};

ShelfTimes openShelf(QQuickWindow *window, TabRoot *tab, int expected)
{
    ShelfTimes times;
    QElapsedTimer timer;
    const auto rowsShown = [&] {
        auto *shelf = qobject_cast<LocalStudioShelf *>(tab->top());
        return shelf && shelf->items().size() == expected
               && findItem(window->contentItem(), QStringLiteral("workRow_0")) != nullptr;
    };
    const auto connection = QObject::connect(window, &QQuickWindow::frameSwapped, window, [&] {
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        if (times.page == 0 && qobject_cast<LocalStudioShelf *>(tab->top())
            && findItem(window->contentItem(), QStringLiteral("worksList")))
            times.page = ms;
        if (times.rows == 0 && rowsShown())
            times.rows = ms;
    });
    timer.start();
    tab->nav()->push(Route::localWorks());
    if (!waitFor([&] {
            // Drawn already, or about to be: a frame then tells.
            if (times.rows == 0 && rowsShown())
                window->update();
            return times.rows > 0;
        }))
        std::printf("  (gave up waiting)\n");
    QObject::disconnect(connection);
    return times;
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
        return session->tab() == TechView::tabIndex
               && findItem(window->contentItem(), QStringLiteral("cardGrid")) != nullptr;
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

    std::printf("Local works: push -> first frame showing the rows (and -> the page's first frame, maybe empty)\n");
    for (const int count : {10, 10000}) {
        QTemporaryDir store;
        const QString root = store.filePath(QStringLiteral("StudioWorks"));
        StudioWork::setRoot(root);
        if (!storeWorks(root, count)) {
            std::printf("  could not store %d works\n", count);
            continue;
        }
        tab->nav()->popTo(0);
        waitFor([] { return false; }, 150);
        QList<double> rows;
        QList<double> page;
        for (int i = 0; i < 5; ++i) {
            const ShelfTimes times = openShelf(window, tab, count);
            rows.append(times.rows);
            page.append(times.page);
            tab->nav()->pop();
            waitFor([] { return false; }, 150);
        }
        std::printf("  %5d works (median of 5): rows shown %.1f ms   goal < 50 ms; page's first frame %.1f ms\n",
                    count, median(rows), median(page));
    }
    StudioWork::setRoot({});
    return 0;
}
