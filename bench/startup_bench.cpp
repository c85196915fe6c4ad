// Starts the app N times offscreen and prints, per run, the milliseconds
// from process start to its first frame on screen (as the app reports them)
// and the wall time until it quit, then the medians.
#include <QCoreApplication>
#include <QElapsedTimer>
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
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}
}

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    const int runs = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 7;
    const QString app = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral(POMELARO_APP_PATH);

    // The app's data goes to a scratch folder, not the user's.
    QTemporaryDir data;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_DATA_HOME"), data.path());
    env.remove(QStringLiteral("POMELARO_FIRST_FRAME_EXIT"));

    static const QRegularExpression figure(QStringLiteral("first frame: ([0-9.]+) ms"));
    QList<double> firstFrames;
    QList<double> walls;
    std::printf("start-up to first frame (%s, offscreen)\n", qPrintable(app));
    for (int run = 1; run <= runs; ++run) {
        QProcess process;
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QElapsedTimer wall;
        wall.start();
        process.start(app, {QStringLiteral("--first-frame-exit"), QStringLiteral("-platform"), QStringLiteral("offscreen")});
        if (!process.waitForFinished(30000)) {
            process.kill();
            process.waitForFinished();
            std::fprintf(stderr, "run %d: no first frame within 30 s\n", run);
            return 1;
        }
        const double wallMs = double(wall.nsecsElapsed()) / 1e6;
        const auto match = figure.match(QString::fromLocal8Bit(process.readAllStandardOutput()));
        if (process.exitCode() != 0 || !match.hasMatch()) {
            std::fprintf(stderr, "run %d: the app exited with %d and reported no first frame\n", run, process.exitCode());
            return 1;
        }
        const double ms = match.captured(1).toDouble();
        firstFrames.append(ms);
        walls.append(wallMs);
        std::printf("  run %d: first frame %6.1f ms   (process wall time %6.1f ms)\n", run, ms, wallMs);
    }
    std::printf("median: first frame %.1f ms, wall %.1f ms (goal: under 300 ms to the first frame)\n",
                median(firstFrames), median(walls));
    return 0;
}
