// The studio hub's first frame as a user meets it: a fresh launch of the
// shell, built as the program builds it, against the local service (in this
// process, on free ports, with data of its own). Once the launch has drawn
// its first frame and settled, the studio tab is pressed; the time counted is
// from that press to the first frame that shows the hub's cards. Each run is
// a process of its own; runs alternate between a warm app folder (the display
// configuration stored by an earlier launch) and a cold, empty one.
#include "AppSetup.h"
#include "PomelaroApp.h"
#include "Session.h"
#include "SessionKey.h"
#include "TechView.h"
#include "ScreenBench.h"
#include "TestService.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>

Q_IMPORT_QML_PLUGIN(Pomelaro_CorePlugin)
Q_IMPORT_QML_PLUGIN(Pomelaro_ResourcesPlugin)
Q_IMPORT_QML_PLUGIN(Pomelaro_ShellPlugin)
Q_IMPORT_QML_PLUGIN(Pomelaro_WatchingPlugin)

namespace {
constexpr double goalMs = 50;

void idle(int ms)
{
    waitFor([] { return false; }, ms);
}

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    const qsizetype n = values.size();
    return n == 0 ? 0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// One launch: the shell as main() builds it. Prints "studio frame ms: N";
// with `lingerMs` it stays that long after, so the display configuration the
// hub fetched reaches the app folder.
int launch(int argc, char *argv[], int lingerMs)
{
    AppSetup::setIdentity();
    QGuiApplication application(argc, argv);
    AppSetup::start(application);

    PomelaroApp app;
    QQmlApplicationEngine engine;
    QQuickWindow *window = AppSetup::loadMainWindow(engine, &app);
    if (!window)
        return 1;

    // Swapped on the render thread with some render loops.
    std::atomic_bool armed = false;
    std::atomic_bool swapped = false;
    std::atomic<qint64> swappedAt = 0;
    QElapsedTimer clock;
    clock.start();
    QObject::connect(
        window, &QQuickWindow::frameSwapped, window,
        [&] {
            if (armed && !swapped.exchange(true))
                swappedAt = clock.nsecsElapsed();
        },
        Qt::DirectConnection);
    armed = true;
    if (!waitFor([&] { return swapped.load(); }))
        return 2;
    // A user looks at the feed a moment before turning to the studio.
    idle(1000);

    QQuickItem *tabItem = findItem(window->contentItem(), QStringLiteral("tabItem_tech"));
    if (!tabItem)
        return 3;
    const QPointF centre = tabItem->mapToScene(QPointF(tabItem->width() / 2, tabItem->height() / 2));
    armed = swapped = false;
    const qint64 pressed = clock.nsecsElapsed();
    QTest::mouseClick(window, Qt::LeftButton, {}, centre.toPoint());
    // The frame counted is the first one swapped once the cards are there.
    if (!waitFor([&] {
            if (!armed && app.session()->tab() == TechView::tabIndex
                && findItem(window->contentItem(), QStringLiteral("cardGrid"))) {
                armed = true;
                window->update();
            }
            return swapped.load();
        }))
        return 4;
    std::printf("studio frame ms: %.2f\n", double(swappedAt - pressed) / 1e6);
    std::fflush(stdout);
    if (lingerMs > 0)
        idle(lingerMs);
    SessionKey::flush(SessionKey::timeout());
    return 0;
}

bool copyFolder(const QString &from, const QString &to)
{
    QDirIterator it(from, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString source = it.next();
        const QString target = to + source.mid(from.size());
        if (!QDir().mkpath(QFileInfo(target).path()) || !QFile::copy(source, target))
            return false;
    }
    return true;
}

// One launch in a process of its own with `home` as its folders; the
// figure, or -1.
double run(const QString &home, bool linger)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/cache"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    QProcess process;
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QStringList arguments{QStringLiteral("--launch")};
    if (linger)
        arguments << QStringLiteral("--linger");
    process.start(QCoreApplication::applicationFilePath(), arguments);
    // The service answers on this thread: wait with the event loop running.
    if (!waitFor([&] { return process.state() == QProcess::NotRunning; }, 60000)) {
        process.kill();
        process.waitForFinished();
        std::fputs("a launch did not finish within 60 s\n", stderr);
        return -1;
    }
    static const QRegularExpression figure(QStringLiteral("studio frame ms: ([0-9.]+)"));
    const auto match = figure.match(QString::fromLocal8Bit(process.readAllStandardOutput()));
    if (process.exitCode() != 0 || !match.hasMatch()) {
        std::fprintf(stderr, "a launch exited with %d and no figure\n", process.exitCode());
        return -1;
    }
    return match.captured(1).toDouble();
}
}

int main(int argc, char *argv[])
{
    for (int i = 1; i < argc; ++i) {
        if (qstrcmp(argv[i], "--launch") == 0) {
            const bool linger = i + 1 < argc && qstrcmp(argv[i + 1], "--linger") == 0;
            return launch(argc, argv, linger ? 2000 : 0);
        }
    }
    QCoreApplication application(argc, argv);
    const int runs = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 6;
    if (!TestService::instance())
        return 1;

    // The warm folder: what a launch that showed the hub left behind.
    QTemporaryDir primed;
    if (run(primed.path(), true) < 0)
        return 1;
    if (!QFileInfo::exists(primed.filePath(QStringLiteral("data"))))
        std::fputs("the priming launch stored nothing\n", stderr);

    std::printf("Studio tab pressed -> hub's first frame, fresh process each run, offscreen, %d runs each\n", runs);
    QList<double> warm, cold;
    for (int i = 1; i <= runs; ++i) {
        QTemporaryDir warmHome, coldHome;
        if (!copyFolder(primed.path(), warmHome.path()))
            return 1;
        const double w = run(warmHome.path(), false);
        const double c = run(coldHome.path(), false);
        if (w < 0 || c < 0)
            return 1;
        warm.append(w);
        cold.append(c);
        std::printf("  run %d: warm %6.1f ms   cold %6.1f ms\n", i, w, c);
    }
    std::printf("median: warm %.1f ms (max %.1f), cold %.1f ms (max %.1f)   goal < %.0f ms\n", median(warm),
                *std::max_element(warm.cbegin(), warm.cend()), median(cold), *std::max_element(cold.cbegin(), cold.cend()),
                goalMs);
    return 0;
}
