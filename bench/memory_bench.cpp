// Resident memory as a user meets it: the app against the local service,
// idle on the home feed with its video playing, then after every tab has been
// visited, each against a minimal Qt Quick window started in the same run.
// Both draw on a display, as on a desktop (the offscreen platform leaves the
// GL driver out of both): the one in DISPLAY, or a virtual X server started
// here when none is set. The minimal window takes Qt's default, OpenGL; the
// app draws with Qt Quick's software renderer where no GPU device is found
// (as on a virtual X server without one), and one more tour shows it forced
// through OpenGL for comparison.
// Runs alternate between the two. Counted: VmRSS (what the figures are given
// in) and Pss (the shared libraries split among their users), read from /proc.
//
// The app is run with --memory-tour: it says "memory mark: feed" a few
// seconds after the feed's first picture, then selects each tab in turn and
// says "memory mark: tabs" once the last has settled.
#include "LocalService.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {
double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    const qsizetype n = values.size();
    return n == 0 ? 0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

struct Memory {
    double rss = -1; // MB
    double pss = -1; // MB
};

// A "Name:   1234 kB" line of a /proc file, in MB; -1 when absent.
double procField(const QString &path, const QByteArray &name)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> lines = file.readAll().split('\n');
    for (const QByteArray &line : lines) {
        if (!line.startsWith(name + ':'))
            continue;
        return line.mid(name.size() + 1).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return -1;
}

Memory memoryOf(qint64 pid)
{
    const QString base = QStringLiteral("/proc/%1/").arg(pid);
    return {procField(base + QStringLiteral("status"), "VmRSS"), procField(base + QStringLiteral("smaps_rollup"), "Pss")};
}

// Waits until `process` prints a line matching `pattern`; false when it ends
// or stays silent for `timeoutMs`.
bool waitForLine(QProcess &process, const QRegularExpression &pattern, int timeoutMs, QString *seen = nullptr)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < timeoutMs) {
        while (process.canReadLine()) {
            const QString line = QString::fromLocal8Bit(process.readLine());
            if (seen)
                seen->append(line);
            if (pattern.match(line).hasMatch())
                return true;
        }
        if (process.state() == QProcess::NotRunning)
            return false;
        process.waitForReadyRead(200);
    }
    return false;
}

void stop(QProcess &process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished();
    }
}

struct AppRun {
    Memory feed;
    Memory tabs;
};

// One tour of the app; nullopt-like (rss < 0) when it fails. The service now
// and then puts a film whose first episode is locked first, which never
// plays: that launch is repeated.
AppRun runApp(const QString &app, const QProcessEnvironment &env)
{
    static const QRegularExpression feedMark(QStringLiteral("^memory mark: feed"));
    static const QRegularExpression tabsMark(QStringLiteral("^memory mark: tabs"));
    for (int attempt = 0; attempt < 3; ++attempt) {
        QProcess process;
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(app, {QStringLiteral("--memory-tour")});
        QString output;
        AppRun run;
        if (waitForLine(process, feedMark, 60000, &output)) {
            run.feed = memoryOf(process.processId());
            if (waitForLine(process, tabsMark, 60000, &output))
                run.tabs = memoryOf(process.processId());
        }
        stop(process);
        if (run.feed.rss > 0 && run.tabs.rss > 0)
            return run;
        if (!output.contains(QStringLiteral("feed status:"))) {
            std::fprintf(stderr, "the app gave no memory marks:\n%s\n", qPrintable(output));
            return {};
        }
    }
    std::fputs("the feed showed no picture in three launches\n", stderr);
    return {};
}

// The minimal window after its first frame and the same settling time.
Memory runReference(const QString &reference, const QProcessEnvironment &env)
{
    static const QRegularExpression firstFrame(QStringLiteral("^first frame clock:"));
    QProcess process;
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(reference, {QStringLiteral("--stay")});
    Memory memory;
    if (waitForLine(process, firstFrame, 30000)) {
        QThread::msleep(4000);
        memory = memoryOf(process.processId());
    }
    stop(process);
    return memory;
}
}

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    const int runs = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 3;
    const QString app = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral(POMELARO_APP_PATH);
    const QString reference = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QStringLiteral(POMELARO_REFERENCE_PATH);

    // Every launch of the app starts with an empty data folder of its own.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("POMELARO_FIRST_FRAME_EXIT"));
    QProcess display;
    if (!env.contains(QStringLiteral("DISPLAY")) && !env.contains(QStringLiteral("WAYLAND_DISPLAY"))) {
        // The server picks a free display number and prints it.
        display.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                               QStringLiteral("0"), QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"),
                                               QStringLiteral("tcp")});
        QString number;
        if (!display.waitForStarted()
            || !waitForLine(display, QRegularExpression(QStringLiteral("^[0-9]+")), 10000, &number)) {
            std::fputs("no DISPLAY and no virtual X server (Xvfb) could be started\n", stderr);
            return 1;
        }
        env.insert(QStringLiteral("DISPLAY"), QLatin1Char(':') + number.trimmed());
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    }
    const struct Stopper {
        QProcess &process;
        ~Stopper() { stop(process); }
    } stopDisplay{display};
    Service service;
    env = service.start(env);
    if (env.isEmpty())
        return 1;

    std::printf("resident memory, on a display, the service up, %d runs each, alternating\n  app:       %s\n  reference: %s\n",
                runs, qPrintable(app), qPrintable(reference));
    QList<double> refRss, refPss, feedRss, feedPss, tabsRss, tabsPss;
    for (int run = 1; run <= runs; ++run) {
        QTemporaryDir data;
        QProcessEnvironment runEnv = env;
        runEnv.insert(QStringLiteral("XDG_DATA_HOME"), data.path());
        runEnv.insert(QStringLiteral("XDG_CACHE_HOME"), data.filePath(QStringLiteral("cache")));
        const Memory ref = runReference(reference, runEnv);
        const AppRun tour = runApp(app, runEnv);
        if (ref.rss < 0 || tour.feed.rss < 0 || tour.tabs.rss < 0)
            return 1;
        refRss.append(ref.rss);
        refPss.append(ref.pss);
        feedRss.append(tour.feed.rss);
        feedPss.append(tour.feed.pss);
        tabsRss.append(tour.tabs.rss);
        tabsPss.append(tour.tabs.pss);
        std::printf("  run %d: reference RSS %6.1f MB (Pss %6.1f)   feed RSS %6.1f MB (Pss %6.1f)   "
                    "every tab RSS %6.1f MB (Pss %6.1f)\n",
                    run, ref.rss, ref.pss, tour.feed.rss, tour.feed.pss, tour.tabs.rss, tour.tabs.pss);
        std::fflush(stdout);
    }
    // The app forced through OpenGL (on a machine without a GPU, the CPU's
    // rasterizer): what drawing in software saves.
    QTemporaryDir glData;
    QProcessEnvironment glEnv = env;
    glEnv.insert(QStringLiteral("XDG_DATA_HOME"), glData.path());
    glEnv.insert(QStringLiteral("XDG_CACHE_HOME"), glData.filePath(QStringLiteral("cache")));
    glEnv.insert(QStringLiteral("QSG_RHI_BACKEND"), QStringLiteral("opengl"));
    const AppRun gl = runApp(app, glEnv);
    const double ref = median(refRss);
    std::printf("median reference: RSS %.1f MB, Pss %.1f MB\n", ref, median(refPss));
    std::printf("idle on the feed, video playing: RSS %.1f MB = %.2fx (goal at most 1.5x); Pss %.1f MB = %.2fx\n",
                median(feedRss), median(feedRss) / ref, median(feedPss), median(feedPss) / median(refPss));
    std::printf("after visiting every tab:        RSS %.1f MB = %.2fx (goal at most 2.0x); Pss %.1f MB = %.2fx\n",
                median(tabsRss), median(tabsRss) / ref, median(tabsPss), median(tabsPss) / median(refPss));
    if (gl.feed.rss > 0)
        std::printf("for comparison, the app forced through OpenGL (one tour): feed RSS %.1f MB = %.2fx, every tab RSS "
                    "%.1f MB = %.2fx\n",
                    gl.feed.rss, gl.feed.rss / ref, gl.tabs.rss, gl.tabs.rss / ref);
    return 0;
}
