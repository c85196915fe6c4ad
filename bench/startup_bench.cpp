// Launch to first frame: the app against a minimal Qt Quick window (built
// beside this benchmark from its own small source), same platform and
// renderer, started alternately so both see the same machine load. Each
// program prints the monotonic clock at its first frame; the time counted is
// from just before the process is started to that moment.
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

// Milliseconds from the start of `program` to its first frame, or -1.
double launch(const QString &program, const QProcessEnvironment &env)
{
    static const QRegularExpression figure(QStringLiteral("first frame clock: ([0-9]+)"));
    QProcess process;
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const qint64 started = monotonicNs();
    process.start(program, {QStringLiteral("--first-frame-exit"), QStringLiteral("-platform"), QStringLiteral("offscreen")});
    if (!process.waitForFinished(30000)) {
        process.kill();
        process.waitForFinished();
        std::fprintf(stderr, "%s: no first frame within 30 s\n", qPrintable(program));
        return -1;
    }
    const auto match = figure.match(QString::fromLocal8Bit(process.readAllStandardOutput()));
    if (process.exitCode() != 0 || !match.hasMatch()) {
        std::fprintf(stderr, "%s exited with %d and reported no first frame\n", qPrintable(program), process.exitCode());
        return -1;
    }
    return double(match.captured(1).toLongLong() - started) / 1e6;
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

    std::printf("launch to first frame, offscreen, %d runs each, alternating\n  app:       %s\n  reference: %s\n", runs,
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
    std::printf("median: app %.1f ms, reference %.1f ms, ratio %.2fx (median of per-run ratios %.2fx; goal at most 1.5x)\n",
                median(apps), median(references), ratio, median(ratios));
    return 0;
}
