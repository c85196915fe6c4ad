// The zoom video writer against the ffmpeg program's zoompan filter making
// the same 540 x 720, 24 fps H.264 clip from the same photo file, at the
// same x264 preset, and the peak memory of an 8 s clip against a 3 s one.
// Both sides run as a process of their own that decodes the photo, so each
// time holds the process start, the decode, the frames and the encoding; the
// two sides alternate run by run. Each clip's PSNR is taken against an
// uncompressed render of the same motion (area-sampled from the photo).
#include "StudioBench.h"
#include "MotionSink.h"
#include "StudioMedia.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QTemporaryDir>

#include <cmath>
#include <cstdio>

namespace {
constexpr int kSeconds = 5;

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

// The engine's side as one process: decode the photo file, write the clip.
// Prints the milliseconds of the decode and of the writing.
int makeMode(const QString &source, const QString &output, const QByteArray &preset)
{
    QElapsedTimer clock;
    clock.start();
    const QImage picture(source);
    if (picture.isNull())
        return 1;
    const double decodeMs = clock.nsecsElapsed() / 1e6;
    StudioMedia::MakeOptions options;
    options.motionSink = [preset](const QString &path) { return makeLibavMotionSink(path, preset); };
    StudioMedia::writeMotion(picture, output, kSeconds, false, {}, options);
    std::printf("%.3f %.3f\n", decodeMs, clock.nsecsElapsed() / 1e6 - decodeMs);
    return 0;
}

// The engine's frames alone, drawn as the writer draws them, with no encoder.
double drawingMs(const QImage &picture)
{
    const QImage source = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QImage frame(StudioMedia::kMotionWidth, StudioMedia::kMotionHeight, QImage::Format_ARGB32_Premultiplied);
    const int frames = kSeconds * StudioMedia::kMotionFps;
    return median(timeRuns(3, [&] {
        for (int i = 0; i < frames; ++i) {
            frame.fill(Qt::black);
            QPainter painter(&frame);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawImage(StudioMedia::zoomRect(source.size(), StudioMedia::zoomFactor(i, frames, false)), source);
        }
    }));
}

// Each output pixel's share of the source pixels it covers, along one axis:
// output pixel i shows source span [(i - origin) / scale, (i + 1 - origin) / scale).
struct Tap {
    int index;
    double weight;
};
std::vector<std::vector<Tap>> areaTaps(int outputs, int sources, double origin, double scale)
{
    std::vector<std::vector<Tap>> taps(outputs);
    for (int i = 0; i < outputs; ++i) {
        const double a = (i - origin) / scale, b = (i + 1 - origin) / scale;
        for (int k = std::max(0, int(std::floor(a))); k < std::min(sources, int(std::ceil(b))); ++k) {
            const double overlap = std::min(b, k + 1.0) - std::max(a, double(k));
            if (overlap > 0)
                taps[i].push_back({k, overlap / (b - a)});
        }
    }
    return taps;
}

// The motion without compression or resampling shortcuts: each frame the
// exact zoom rectangle, every output pixel the area average of what it covers.
QByteArray referenceFrames(const QImage &picture)
{
    const QImage source = picture.convertToFormat(QImage::Format_RGB888);
    const int w = StudioMedia::kMotionWidth, h = StudioMedia::kMotionHeight;
    const int frames = kSeconds * StudioMedia::kMotionFps;
    QByteArray out(qsizetype(frames) * w * h * 3, Qt::Uninitialized);
    std::vector<double> rows(size_t(source.height()) * w * 3);
    for (int f = 0; f < frames; ++f) {
        const QRectF rect = StudioMedia::zoomRect(source.size(), StudioMedia::zoomFactor(f, frames, false));
        const auto across = areaTaps(w, source.width(), rect.x(), rect.width() / source.width());
        const auto down = areaTaps(h, source.height(), rect.y(), rect.height() / source.height());
        std::vector<bool> needed(source.height(), false);
        for (const auto &row : down)
            for (const Tap &tap : row)
                needed[tap.index] = true;
        for (int y = 0; y < source.height(); ++y) {
            if (!needed[y])
                continue;
            const uchar *line = source.constScanLine(y);
            double *dst = rows.data() + size_t(y) * w * 3;
            for (int x = 0; x < w; ++x) {
                double c[3] = {0, 0, 0};
                for (const Tap &tap : across[x])
                    for (int ch = 0; ch < 3; ++ch)
                        c[ch] += tap.weight * line[tap.index * 3 + ch];
                std::copy(c, c + 3, dst + x * 3);
            }
        }
        uchar *frame = reinterpret_cast<uchar *>(out.data()) + qsizetype(f) * w * h * 3;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w * 3; ++x) {
                double v = 0;
                for (const Tap &tap : down[y])
                    v += tap.weight * rows[size_t(tap.index) * w * 3 + x];
                frame[(y * w) * 3 + x] = uchar(std::clamp(std::lround(v), 0L, 255L));
            }
        }
    }
    return out;
}

// PSNR in dB of a clip, decoded to RGB by the ffmpeg program, against the
// reference frames; NaN when it cannot be decoded or differs in size.
double psnr(const QString &clip, const QByteArray &reference)
{
    QProcess decoder;
    decoder.start(FFMPEG_PROGRAM, {"-v", "error", "-i", clip, "-f", "rawvideo", "-pix_fmt", "rgb24", "-"});
    if (!decoder.waitForStarted())
        return NAN;
    QByteArray decoded;
    while (decoder.waitForReadyRead(60000) || decoder.state() == QProcess::Running)
        decoded += decoder.readAllStandardOutput();
    decoded += decoder.readAllStandardOutput();
    if (decoded.size() != reference.size())
        return NAN;
    double squares = 0;
    for (qsizetype i = 0; i < decoded.size(); ++i) {
        const double d = double(uchar(decoded[i])) - double(uchar(reference[i]));
        squares += d * d;
    }
    const double mse = squares / double(decoded.size());
    return mse == 0 ? INFINITY : 10 * std::log10(255.0 * 255.0 / mse);
}

struct Side {
    std::vector<double> ms;
    std::vector<double> decodeMs; // the engine's own account of its run
    std::vector<double> writeMs;
    double cpu = 0;
    bool ok = true;
};

void runSide(Side &side, const QString &program, const QStringList &arguments)
{
    const double cpuBefore = cpuSeconds(RUSAGE_CHILDREN);
    QElapsedTimer clock;
    clock.start();
    QString output;
    side.ok = runProgram(program, arguments, &output) && side.ok;
    side.ms.push_back(clock.nsecsElapsed() / 1e6);
    side.cpu += cpuSeconds(RUSAGE_CHILDREN) - cpuBefore;
    const QStringList parts = output.trimmed().split('\n').last().split(' ');
    if (parts.size() == 2) {
        side.decodeMs.push_back(parts[0].toDouble());
        side.writeMs.push_back(parts[1].toDouble());
    }
}
}

int main(int argc, char **argv)
{
    if (argc == 5 && qstrcmp(argv[1], "--make") == 0) {
        // What the engine needs of Qt to make a clip, and no more.
        QCoreApplication app(argc, argv);
        return makeMode(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]), QByteArray(argv[4]));
    }
    QGuiApplication app(argc, argv);
    QTemporaryDir dir;
    if (argc == 3 && qstrcmp(argv[1], "--peak") == 0)
        return peakMode(QByteArray(argv[2]).toInt(), dir.path());

    const QImage picture = photo();
    const QString source = dir.filePath(QStringLiteral("photo.png"));
    picture.save(source);
    const bool haveFfmpeg = !QStringLiteral(FFMPEG_PROGRAM).isEmpty();
    QByteArray reference;
    if (haveFfmpeg)
        reference = referenceFrames(picture);
    const int runs = 7;
    const double drawing = drawingMs(picture);

    std::printf("Zoom video, %d s at 540x720/24 fps from a 1350x1800 PNG; each run a fresh process with the\n"
                "photo's decode on both sides, sides alternating; median of %d runs, CPU a clip\n",
                kSeconds, runs);
    for (const char *preset : {"veryfast", "medium"}) {
        const QString ourClip = dir.filePath(QStringLiteral("ours.mp4"));
        const QString theirClip = dir.filePath(QStringLiteral("ffmpeg.mp4"));
        const QStringList ourArguments = {"--make", source, ourClip, preset};
        // The same clip: 120 frames, zoom 1.0 -> 1.2 about the centre.
        const QStringList theirArguments = {
            "-v", "error", "-y", "-i", source, "-vf",
            "zoompan=z='1+0.2*on/119':x='iw/2-(iw/zoom/2)':y='ih/2-(ih/zoom/2)':d=120:s=540x720:fps=24",
            "-frames:v", "120", "-c:v", "libx264", "-preset", preset, "-pix_fmt", "yuv420p", "-an", theirClip};
        Side ours, theirs;
        for (int i = 0; i < runs; ++i) {
            // Who goes first swaps each run, so neither side always finds the caches warm.
            if (i % 2 == 0)
                runSide(ours, QCoreApplication::applicationFilePath(), ourArguments);
            if (haveFfmpeg)
                runSide(theirs, FFMPEG_PROGRAM, theirArguments);
            if (i % 2 == 1)
                runSide(ours, QCoreApplication::applicationFilePath(), ourArguments);
        }
        std::printf("x264 preset %s on both sides:\n", preset);
        std::printf("  engine %.0f ms, CPU %.0f ms%s\n", median(ours.ms), ours.cpu / runs * 1000,
                    ours.ok ? "" : " (a run failed)");
        if (!ours.writeMs.empty())
            std::printf("    of which photo decode %.0f ms, frames and encoding %.0f ms (drawing the frames alone "
                        "%.0f ms), process start and exit %.0f ms\n",
                        median(ours.decodeMs), median(ours.writeMs), drawing,
                        median(ours.ms) - median(ours.decodeMs) - median(ours.writeMs));
        if (!haveFfmpeg) {
            std::printf("  ffmpeg program not found: no ratio\n");
            continue;
        }
        std::printf("  ffmpeg program with zoompan %.0f ms, CPU %.0f ms%s\n", median(theirs.ms),
                    theirs.cpu / runs * 1000, theirs.ok ? "" : " (a run failed)");
        const double ratio = median(theirs.ms) / median(ours.ms);
        const double ourPsnr = psnr(ourClip, reference), theirPsnr = psnr(theirClip, reference);
        std::printf("  ffmpeg / engine: %.2fx in time (goal: at least 1.5x: %s), %.2fx in CPU\n", ratio,
                    ratio >= 1.5 ? "met" : "missed", theirs.cpu / ours.cpu);
        std::printf("  PSNR against the uncompressed motion: engine %.2f dB, ffmpeg %.2f dB (goal: engine no lower: "
                    "%s)\n",
                    ourPsnr, theirPsnr, ourPsnr >= theirPsnr ? "met" : "missed");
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
