// Imports a 30 s 1080 x 1920 H.264 clip as the face-swap slot does (first
// frame upright and fitted into 720 x 720 as PNG, and the duration) and,
// in the same run, asks `ffprobe` for the duration and `ffmpeg -frames:v 1`
// for the first frame of the same file. Prints the medians and the ratio.
// Goal: the import is no slower than the two programs together.
#include "ClipMaker.h"
#include "FaceClip.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>

namespace {
// Takes the list by value, so sorting leaves the caller's figures in the order they were measured.
// An even count yields the upper of the two middle values: with 4 figures, index 2, the third
// smallest. An empty list gives 0.
double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values.at(values.size() / 2);
}

// Blocks until the program ends. A program that cannot start, runs past 60 s, crashes or exits
// with a non-zero code all come back as false.
bool run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    return process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}
}

int main(int argc, char *argv[])
{
    QGuiApplication application(argc, argv);
    QTextStream out(stdout);
    // Text that is not a number parses as 0 and is raised to 1, so at least one round runs and the
    // medians have a figure to work on.
    const int rounds = argc > 1 ? qMax(1, QString::fromLatin1(argv[1]).toInt()) : 9;

    QTemporaryDir dir;
    const QString clip = dir.filePath(QStringLiteral("portrait.mp4"));
    ClipShape shape;
    shape.codec = QStringLiteral("libx264");
    shape.width = 1080;
    shape.height = 1920;
    shape.fps = 30;
    // At 30 frames a second this makes 900 frames, written once before any clock starts.
    shape.milliseconds = 30000;
    out << "writing the 30 s 1080 x 1920 H.264 clip..." << Qt::endl;
    if (!makeClip(clip, shape)) {
        out << "could not write the clip" << Qt::endl;
        return 1;
    }
    out << "clip: " << QFileInfo(clip).size() / 1024 << " KiB" << Qt::endl;

    QList<double> imports;
    QList<double> tools;
    const QString frame = dir.filePath(QStringLiteral("frame.png"));
    for (int round = 0; round < rounds; ++round) {
        QElapsedTimer clock;
        clock.start();
        const FaceClip result = FaceClip::importMovie(clip);
        imports.append(clock.nsecsElapsed() / 1e6);
        if (round == 0)
            out << "import: " << result.seconds << " s, PNG " << result.frame.size() / 1024 << " KiB" << Qt::endl;

        // Restarting here keeps the first round's printing out of the programs' time. The one
        // clock then spans both processes, run one after the other, start-up included.
        clock.restart();
        const bool probed = run(QStringLiteral(POMELARO_FFPROBE),
                                {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
                                 QStringLiteral("format=duration"), QStringLiteral("-of"), QStringLiteral("csv=p=0"), clip});
        // From the second round on, frame.png already exists, and -y lets ffmpeg overwrite it
        // without asking. The scale filter fits 1080 x 1920 into the box as 405 x 720.
        const bool extracted = run(QStringLiteral(POMELARO_FFMPEG),
                                   {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-i"), clip,
                                    QStringLiteral("-frames:v"), QStringLiteral("1"), QStringLiteral("-vf"),
                                    QStringLiteral("scale=720:720:force_original_aspect_ratio=decrease"), frame});
        tools.append(clock.nsecsElapsed() / 1e6);
        // A program that fails early would leave a misleadingly short time, so one failure ends
        // the benchmark without medians.
        if (!probed || !extracted) {
            out << "ffprobe or ffmpeg failed" << Qt::endl;
            return 1;
        }
    }
    const double import = median(imports);
    const double reference = median(tools);
    out << "rounds: " << rounds << Qt::endl;
    out << "FaceClip::importMovie median: " << QString::number(import, 'f', 1) << " ms" << Qt::endl;
    out << "ffprobe + ffmpeg -frames:v 1 median: " << QString::number(reference, 'f', 1) << " ms" << Qt::endl;
    // Below 1 the import is faster: 120 ms against 150 ms prints 0.80. Equal medians count as met.
    out << "ratio (import / programs): " << QString::number(import / reference, 'f', 2)
        << (import <= reference ? "  (goal met)" : "  (goal missed)") << Qt::endl;
    // A missed goal still exits with 0; only the printed line tells.
    return 0;
}
