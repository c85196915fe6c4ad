// Launch to first frame: the app against a minimal Qt Quick window (built
// beside this benchmark from its own small source), same platform and
// renderer, started alternately so both see the same machine load. Each
// program prints the monotonic clock at its first frame; the time counted is
// from just before the process is started to that moment. The app runs as
// every real launch does: with the local service up (started here, on free
// ports, as scripts/run.sh does) and its CA given, so its first requests are
// answered while the window is built.
//
// Then launch to the home feed's first video picture, end to end, each run a
// fresh process, against the goal of its own first frame + 210 ms (the
// feed's 180 ms wait + 30 ms).
#include "LocalService.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace {
double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    const qsizetype n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

qint64 monotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

struct Launch {
    double firstFrame = -1;
    double feedFrame = -1;
};

// Milliseconds from the start of `program` to its first frame (and with
// `feed`, to the feed's first picture); -1 when not reported.
Launch launchWith(const QString &program, const QProcessEnvironment &env, bool feed)
{
    static const QRegularExpression figure(QStringLiteral("first frame clock: ([0-9]+)"));
    static const QRegularExpression feedFigure(QStringLiteral("feed frame clock: ([0-9]+)"));
    QProcess process;
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const qint64 started = monotonicNs();
    process.start(program, {feed ? QStringLiteral("--feed-frame-exit") : QStringLiteral("--first-frame-exit"),
                            QStringLiteral("-platform"), QStringLiteral("offscreen")});
    if (!process.waitForFinished(30000)) {
        process.kill();
        process.waitForFinished();
        std::fprintf(stderr, "%s: no %s within 30 s\n", qPrintable(program), feed ? "feed picture" : "first frame");
        return {};
    }
    const QString output = QString::fromLocal8Bit(process.readAllStandardOutput());
    const auto match = figure.match(output);
    const auto feedMatch = feedFigure.match(output);
    if (process.exitCode() != 0 || !match.hasMatch() || (feed && !feedMatch.hasMatch())) {
        static const QRegularExpression status(QStringLiteral("feed status: ([^\n]*)"));
        const auto statusMatch = status.match(output);
        std::fprintf(stderr, "%s exited with %d and reported no %s%s%s\n", qPrintable(program), process.exitCode(),
                     feed ? "feed picture" : "first frame", statusMatch.hasMatch() ? ": " : "",
                     qPrintable(statusMatch.captured(1)));
        return {};
    }
    Launch result;
    result.firstFrame = double(match.captured(1).toLongLong() - started) / 1e6;
    if (feed)
        result.feedFrame = double(feedMatch.captured(1).toLongLong() - started) / 1e6;
    return result;
}

double launch(const QString &program, const QProcessEnvironment &env)
{
    return launchWith(program, env, false).firstFrame;
}

// The app against the local service, `runs` fresh launches; false when a
// launch fails.
bool feedRuns(int runs, const QProcessEnvironment &env, const QString &app)
{
    std::printf("launch to the home feed's first video picture, offscreen, against the local service, %d runs\n", runs);
    // The service picks the feed's first film; now and then one whose first
    // episode is locked, which shows no picture: launched again.
    const auto feedLaunch = [&app, &env] {
        Launch result;
        for (int attempt = 0; attempt < 3 && result.feedFrame < 0; ++attempt)
            result = launchWith(app, env, true);
        return result;
    };
    // One launch first, not counted: the service makes its clips on first request.
    if (feedLaunch().feedFrame < 0)
        return false;
    QList<double> firsts, feeds, afters;
    for (int run = 1; run <= runs; ++run) {
        const Launch result = feedLaunch();
        if (result.feedFrame < 0)
            return false;
        firsts.append(result.firstFrame);
        feeds.append(result.feedFrame);
        afters.append(result.feedFrame - result.firstFrame);
        std::printf("  run %2d: first frame %6.1f ms   feed picture %6.1f ms   (+%.1f ms)\n", run, result.firstFrame,
                    result.feedFrame, result.feedFrame - result.firstFrame);
    }
    std::printf("median: feed picture %.1f ms, first frame %.1f ms; the picture %.1f ms after the first frame "
                "(goal at most 210 ms: %.2fx of it)\n",
                median(feeds), median(firsts), median(afters), median(afters) / 210.0);
    return true;
}
}

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    const int runs = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 15;
    const QString app = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral(POMELARO_APP_PATH);
    const QString reference = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QStringLiteral(POMELARO_REFERENCE_PATH);

    // The app's data goes to a scratch folder, not the user's.
    QTemporaryDir data;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_DATA_HOME"), data.path());
    env.remove(QStringLiteral("POMELARO_FIRST_FRAME_EXIT"));
    Service service;
    env = service.start(env);
    if (env.isEmpty())
        return 1;

    std::printf("launch to first frame, offscreen, the service up, %d runs each, alternating\n  app:       %s\n  reference: %s\n", runs,
                qPrintable(app), qPrintable(reference));
    // One start of each first, not counted: it brings both into the page cache.
    if (launch(reference, env) < 0 || launch(app, env) < 0)
        return 1;
    QList<double> apps, references, ratios;
    for (int run = 1; run <= runs; ++run) {
        const double r = launch(reference, env);
        const double a = launch(app, env);
        if (r < 0 || a < 0)
            return 1;
        references.append(r);
        apps.append(a);
        ratios.append(a / r);
        std::printf("  run %2d: app %6.1f ms   reference %6.1f ms   ratio %.2f\n", run, a, r, a / r);
    }
    const double ratio = median(apps) / median(references);
    std::printf("median: app %.1f ms, reference %.1f ms, ratio %.2fx (median of per-run ratios %.2fx; goal at most 1.25x)\n",
                median(apps), median(references), ratio, median(ratios));
    std::fflush(stdout);
    return feedRuns(runs, env, app) ? 0 : 1;
}
