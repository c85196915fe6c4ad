// The zoom video writer against the ffmpeg program's zoompan filter making
// the same 540 x 720, 24 fps H.264 clip from the same photo, and the peak
// memory of an 8 s clip against a 3 s one (each in a fresh process).
#include "StudioBench.h"
#include "MotionSink.h"
#include "StudioMedia.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QTemporaryDir>

#include <cstdio>

namespace {
QImage photo()
{
    QImage image(1350, 1800, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, 1350, 1800);
    gradient.setColorAt(0, QColor(30, 90, 160));
    gradient.setColorAt(1, QColor(220, 160, 60));
    painter.fillRect(image.rect(), gradient);
    painter.setPen(QPen(Qt::white, 6));
    for (int i = 0; i < 40; ++i)
        painter.drawEllipse(QPointF(675, 900), 30.0 * i, 40.0 * i);
    return image;
}

int peakMode(int seconds, const QString &folder)
{
    const QImage picture = photo();
    const qint64 before = statusKB("VmHWM:");
    StudioMedia::writeMotion(picture, folder + QStringLiteral("/peak.mp4"), seconds, false);
    std::printf("%lld %lld\n", static_cast<long long>(before), static_cast<long long>(statusKB("VmHWM:")));
    return 0;
}
}

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    QTemporaryDir dir;
    if (argc == 3 && qstrcmp(argv[1], "--peak") == 0)
        return peakMode(QByteArray(argv[2]).toInt(), dir.path());

    const QImage picture = photo();
    const QString source = dir.filePath(QStringLiteral("photo.png"));
    picture.save(source);
    const int runs = 5;

    // The engine as it ships against the ffmpeg program with its defaults,
    // then both sides with the same encoder preset, where only the frame
    // pipelines differ.
    struct Row {
        const char *label;
        QByteArray ours;   // empty: the engine's own preset
        QByteArray theirs; // empty: the program's default
    };
    const Row rows[] = {
        {"engine as shipped (veryfast) vs ffmpeg defaults (medium)", {}, {}},
        {"both veryfast", "veryfast", "veryfast"},
        {"both medium (x264's default)", "medium", {}},
    };
    for (const Row &row : rows) {
        StudioMedia::MakeOptions options;
        const QByteArray preset = row.ours;
        options.motionSink = [preset](const QString &path) { return makeLibavMotionSink(path, preset); };
        const QString ourClip = dir.filePath(QStringLiteral("ours.mp4"));
        const double ourCpuBefore = cpuSeconds(RUSAGE_SELF);
        const double ours = median(timeRuns(runs, [&] { StudioMedia::writeMotion(picture, ourClip, 5, false, {}, options); }));
        const double ourCpu = (cpuSeconds(RUSAGE_SELF) - ourCpuBefore) / runs;
        std::printf("%s:\n  engine %.0f ms (median of %d), CPU %.0f ms a clip\n", row.label, ours, runs, ourCpu * 1000);
        if (QStringLiteral(FFMPEG_PROGRAM).isEmpty()) {
            std::printf("  ffmpeg program not found: no ratio\n");
            continue;
        }
        // The same clip: 120 frames, zoom 1.0 -> 1.2 about the centre, 540 x 720 at 24 fps.
        QStringList arguments = {
            "-v", "error", "-y", "-i", source, "-vf",
            "zoompan=z='1+0.2*on/119':x='iw/2-(iw/zoom/2)':y='ih/2-(ih/zoom/2)':d=120:s=540x720:fps=24",
            "-frames:v", "120", "-c:v", "libx264", "-pix_fmt", "yuv420p", "-an"};
        if (!row.theirs.isEmpty())
            arguments << "-preset" << QString::fromLatin1(row.theirs);
        arguments << dir.filePath("ffmpeg.mp4");
        bool ok = true;
        const double theirCpuBefore = cpuSeconds(RUSAGE_CHILDREN);
        const double theirs = median(timeRuns(runs, [&] { ok = runProgram(FFMPEG_PROGRAM, arguments) && ok; }));
        const double theirCpu = (cpuSeconds(RUSAGE_CHILDREN) - theirCpuBefore) / runs;
        if (!ok)
            std::printf("  the ffmpeg program failed\n");
        std::printf("  ffmpeg program with zoompan %.0f ms (median of %d), CPU %.0f ms a clip\n", theirs, runs,
                    theirCpu * 1000);
        std::printf("  ratio ffmpeg / engine: %.2fx in time, %.2fx in CPU (goal: at least 2x)\n", theirs / ours,
                    theirCpu / ourCpu);
    }

    // Peak resident memory, each clip in a process of its own.
    qint64 peaks[2] = {0, 0};
    const int lengths[2] = {3, 8};
    for (int i = 0; i < 2; ++i) {
        QString output;
        if (runProgram(QCoreApplication::applicationFilePath(), {"--peak", QString::number(lengths[i])}, &output))
            peaks[i] = output.trimmed().split('\n').last().split(' ').value(1).toLongLong();
    }
    std::printf("peak resident memory: 3 s clip %.1f MB, 8 s clip %.1f MB, difference %.1f MB (goal: within 20 MB)\n",
                peaks[0] / 1024.0, peaks[1] / 1024.0, (peaks[1] - peaks[0]) / 1024.0);
    return 0;
}
