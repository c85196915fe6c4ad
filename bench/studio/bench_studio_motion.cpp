// The zoom video writer against the ffmpeg program's zoompan filter making
// the same 540 x 720, 24 fps H.264 clip from the same photo file, at the
// same x264 preset, and the peak memory of an 8 s clip against a 3 s one.
// The photo is a grainy JPEG made at run time: grain is what a careless
// downscale turns into noise the encoder then pays for. Both sides run as a
// process of their own that decodes the photo, so each time holds the
// process start, the decode, the frames and the encoding; the two sides
// alternate run by run. Each clip is judged against frames resampled here
// from the decoded photo with a plain Lanczos filter over each frame's exact
// zoom rectangle, uncompressed, sharing no code with the engine's drawing.
#include "StudioBench.h"
#include "MotionSink.h"
#include "StudioMedia.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QMap>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <numeric>
#include <random>
#include <thread>

namespace {
constexpr int kSeconds = 5;
constexpr int kWidth = 540, kHeight = 720, kFps = 24;
constexpr int kFrames = kSeconds * kFps;
constexpr qsizetype kFrameBytes = qsizetype(kWidth) * kHeight * 3;

// Bilinear value noise: a grid of random levels, smoothly interpolated.
QImage valueNoise(int cells, QSize size, quint32 seed)
{
    QImage grid(cells, cells * size.height() / size.width(), QImage::Format_Grayscale8);
    QRandomGenerator random(seed);
    for (int y = 0; y < grid.height(); ++y)
        for (int x = 0; x < grid.width(); ++x)
            grid.scanLine(y)[x] = uchar(random.bounded(256));
    return grid.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// A landscape at dusk as a phone takes it in poor light: a soft sky with a
// low sun, two ridges, a meadow with a lake and some trees, under strong
// per-pixel gaussian grain, saved as a JPEG of quality 90.
QImage grainyScene()
{
    const int w = 1350, h = 1800;
    QImage image(w, h, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, h * 0.5);
    sky.setColorAt(0, QColor(38, 62, 120));
    sky.setColorAt(0.7, QColor(214, 140, 110));
    sky.setColorAt(1, QColor(250, 200, 140));
    painter.fillRect(image.rect(), sky);
    QRadialGradient sun(QPointF(w * 0.68, h * 0.38), w * 0.35);
    sun.setColorAt(0, QColor(255, 244, 210, 255));
    sun.setColorAt(0.08, QColor(255, 230, 170, 230));
    sun.setColorAt(1, QColor(255, 200, 140, 0));
    painter.fillRect(image.rect(), sun);
    // Ridges: sums of a few sines, the far one hazy, the near one dark.
    const auto ridge = [&](double base, double amplitude, double phase, const QColor &top, const QColor &bottom) {
        QPainterPath path(QPointF(0, h));
        for (int x = 0; x <= w; x += 6) {
            const double u = double(x) / w;
            const double y = base - amplitude * (0.6 * std::sin(6.1 * u + phase) + 0.3 * std::sin(13.7 * u + 2 * phase)
                                                 + 0.1 * std::sin(41.0 * u + 3 * phase));
            path.lineTo(x, y);
        }
        path.lineTo(w, h);
        QLinearGradient fill(0, base - amplitude, 0, h * 0.62);
        fill.setColorAt(0, top);
        fill.setColorAt(1, bottom);
        painter.fillPath(path, fill);
    };
    ridge(h * 0.45, h * 0.06, 0.4, QColor(120, 110, 150), QColor(150, 130, 150));
    ridge(h * 0.53, h * 0.05, 2.1, QColor(54, 70, 62), QColor(70, 96, 60));
    // The meadow, mottled by two octaves of value noise.
    QLinearGradient meadow(0, h * 0.58, 0, h);
    meadow.setColorAt(0, QColor(92, 120, 58));
    meadow.setColorAt(1, QColor(60, 96, 40));
    painter.fillRect(QRectF(0, h * 0.58, w, h * 0.42), meadow);
    painter.setCompositionMode(QPainter::CompositionMode_Overlay);
    painter.drawImage(QRectF(0, h * 0.58, w, h * 0.42), valueNoise(24, QSize(w, int(h * 0.42)), 7));
    painter.setOpacity(0.5);
    painter.drawImage(QRectF(0, h * 0.58, w, h * 0.42), valueNoise(150, QSize(w, int(h * 0.42)), 8));
    painter.setOpacity(1);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    // A lake catching the sky, and trees with soft crowns.
    QLinearGradient water(0, h * 0.66, 0, h * 0.78);
    water.setColorAt(0, QColor(230, 170, 130));
    water.setColorAt(1, QColor(90, 100, 140));
    painter.setBrush(water);
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QRectF(w * 0.15, h * 0.66, w * 0.6, h * 0.1));
    QRandomGenerator trees(9);
    for (int i = 0; i < 9; ++i) {
        const double x = w * (0.05 + 0.1 * i + 0.03 * trees.generateDouble());
        const double y = h * (0.62 + 0.3 * trees.generateDouble());
        const double size = 60 + 140 * (y / h - 0.6);
        painter.setBrush(QColor(70, 52, 36));
        painter.drawRect(QRectF(x - size * 0.06, y, size * 0.12, size * 0.9));
        QRadialGradient crown(QPointF(x - size * 0.1, y - size * 0.2), size * 0.6);
        crown.setColorAt(0, QColor(74, 118, 52));
        crown.setColorAt(1, QColor(30, 60, 30));
        painter.setBrush(crown);
        painter.drawEllipse(QPointF(x, y - size * 0.1), size * 0.45, size * 0.6);
    }
    painter.end();
    // Sensor grain: mostly in brightness, some in colour.
    std::mt19937 random(2024);
    std::normal_distribution<float> luma(0, 14), chroma(0, 5);
    for (int y = 0; y < h; ++y) {
        QRgb *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const float l = luma(random);
            const auto grain = [&](int value) {
                return std::clamp(int(std::lround(value + l + chroma(random))), 0, 255);
            };
            line[x] = qRgb(grain(qRed(line[x])), grain(qGreen(line[x])), grain(qBlue(line[x])));
        }
    }
    return image;
}

// Lanczos-3 taps along one axis: output pixel i, centred at i + 0.5 in the
// frame, shows the source point (i + 0.5 - origin) / scale; downscaling
// widens the kernel by 1 / scale. Taps past the picture's edge are folded
// onto its edge pixels.
struct Taps {
    std::vector<int> first;
    std::vector<int> count;
    std::vector<double> weights; // count[i] weights for pixel i, in order
    std::vector<size_t> offset;
};
Taps lanczosTaps(int outputs, int sources, double origin, double scale)
{
    const double stretch = std::max(1.0, 1.0 / scale);
    const double radius = 3 * stretch;
    const auto lanczos = [](double x) {
        x = std::abs(x);
        if (x < 1e-12)
            return 1.0;
        if (x >= 3)
            return 0.0;
        const double px = M_PI * x;
        return 3 * std::sin(px) * std::sin(px / 3) / (px * px);
    };
    Taps taps;
    for (int i = 0; i < outputs; ++i) {
        const double centre = (i + 0.5 - origin) / scale - 0.5; // in source pixel indices
        const int lo = int(std::floor(centre - radius)) + 1, hi = int(std::ceil(centre + radius)) - 1;
        std::vector<double> weights(size_t(hi - lo + 1));
        double sum = 0;
        for (int k = lo; k <= hi; ++k)
            sum += weights[size_t(k - lo)] = lanczos((k - centre) / stretch);
        const int first = std::clamp(lo, 0, sources - 1), last = std::clamp(hi, 0, sources - 1);
        taps.first.push_back(first);
        taps.count.push_back(last - first + 1);
        taps.offset.push_back(taps.weights.size());
        taps.weights.resize(taps.weights.size() + size_t(last - first + 1), 0.0);
        for (int k = lo; k <= hi; ++k)
            taps.weights[taps.offset.back() + size_t(std::clamp(k, 0, sources - 1) - first)] +=
                weights[size_t(k - lo)] / sum;
    }
    return taps;
}

// The clip's zoom for frame f, from the written-down rule rather than the
// engine's code: 1.0 -> 1.2, linear in the frame index, about the centre of
// the aspect-filled picture.
QRectF frameRect(QSize picture, int f)
{
    const double factor = 1 + 0.2 * f / (kFrames - 1);
    const double s = factor * std::max(double(kWidth) / picture.width(), double(kHeight) / picture.height());
    return {(kWidth - s * picture.width()) / 2, (kHeight - s * picture.height()) / 2, s * picture.width(),
            s * picture.height()};
}

// Runs body(i) for i in [0, count) on a few threads.
void parallelFor(int count, const std::function<void(int)> &body)
{
    const int threads = std::clamp(int(std::thread::hardware_concurrency()) / 2, 1, 8);
    std::atomic_int next = 0;
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
        pool.emplace_back([&] {
            for (int i = next++; i < count; i = next++)
                body(i);
        });
    for (std::thread &thread : pool)
        thread.join();
}

// Every frame of the motion, uncompressed, as RGB24.
QByteArray referenceFrames(const QImage &picture)
{
    const QImage source = picture.convertToFormat(QImage::Format_RGB888);
    QByteArray out(kFrames * kFrameBytes, Qt::Uninitialized);
    parallelFor(kFrames, [&](int f) {
        const QRectF rect = frameRect(source.size(), f);
        const Taps across = lanczosTaps(kWidth, source.width(), rect.x(), rect.width() / source.width());
        const Taps down = lanczosTaps(kHeight, source.height(), rect.y(), rect.height() / source.height());
        const int top = down.first.front(), bottom = down.first.back() + down.count.back();
        std::vector<double> rows(size_t(bottom - top) * kWidth * 3);
        for (int y = top; y < bottom; ++y) {
            const uchar *line = source.constScanLine(y);
            double *dst = rows.data() + size_t(y - top) * kWidth * 3;
            for (int x = 0; x < kWidth; ++x) {
                double c[3] = {0, 0, 0};
                for (int k = 0; k < across.count[x]; ++k) {
                    const double weight = across.weights[across.offset[x] + k];
                    const uchar *pixel = line + (across.first[x] + k) * 3;
                    for (int ch = 0; ch < 3; ++ch)
                        c[ch] += weight * pixel[ch];
                }
                std::copy(c, c + 3, dst + x * 3);
            }
        }
        uchar *frame = reinterpret_cast<uchar *>(out.data()) + f * kFrameBytes;
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth * 3; ++x) {
                double v = 0;
                for (int k = 0; k < down.count[y]; ++k)
                    v += down.weights[down.offset[y] + k] * rows[size_t(down.first[y] + k - top) * kWidth * 3 + x];
                frame[y * kWidth * 3 + x] = uchar(std::clamp(std::lround(v), 0L, 255L));
            }
        }
    });
    return out;
}

// Luma (BT.601 weights) of an RGB24 frame.
std::vector<float> luma(const uchar *rgb)
{
    std::vector<float> y(size_t(kWidth) * kHeight);
    for (size_t i = 0; i < y.size(); ++i)
        y[i] = 0.299f * rgb[i * 3] + 0.587f * rgb[i * 3 + 1] + 0.114f * rgb[i * 3 + 2];
    return y;
}

// SSIM of two frames' luma: an 11-tap gaussian window (sigma 1.5), the
// usual constants, the mean over every window wholly inside the frame.
double ssim(const uchar *a, const uchar *b)
{
    const std::vector<float> x = luma(a), y = luma(b);
    constexpr int r = 5;
    float g[2 * r + 1];
    float sum = 0;
    for (int i = -r; i <= r; ++i)
        sum += g[i + r] = std::exp(-i * i / (2 * 1.5f * 1.5f));
    for (float &v : g)
        v /= sum;
    const int w = kWidth, h = kHeight;
    // Five maps blurred together: x, y, xx, yy, xy.
    std::vector<float> across(size_t(w) * h * 5, 0.f);
    for (int row = 0; row < h; ++row)
        for (int col = r; col < w - r; ++col) {
            float m[5] = {0, 0, 0, 0, 0};
            for (int k = -r; k <= r; ++k) {
                const size_t i = size_t(row) * w + col + k;
                const float p = x[i], q = y[i], weight = g[k + r];
                m[0] += weight * p;
                m[1] += weight * q;
                m[2] += weight * p * p;
                m[3] += weight * q * q;
                m[4] += weight * p * q;
            }
            std::copy(m, m + 5, &across[(size_t(row) * w + col) * 5]);
        }
    const double c1 = std::pow(0.01 * 255, 2), c2 = std::pow(0.03 * 255, 2);
    double total = 0;
    long windows = 0;
    for (int row = r; row < h - r; ++row)
        for (int col = r; col < w - r; ++col) {
            double m[5] = {0, 0, 0, 0, 0};
            for (int k = -r; k <= r; ++k)
                for (int j = 0; j < 5; ++j)
                    m[j] += g[k + r] * across[(size_t(row + k) * w + col) * 5 + j];
            const double vx = m[2] - m[0] * m[0], vy = m[3] - m[1] * m[1], cxy = m[4] - m[0] * m[1];
            total += (2 * m[0] * m[1] + c1) * (2 * cxy + c2) / ((m[0] * m[0] + m[1] * m[1] + c1) * (vx + vy + c2));
            ++windows;
        }
    return total / windows;
}

// How close frames are to the reference: SSIM of the first frame (the whole
// photo scaled down) and the mean over all frames, and PSNR over all.
struct Quality {
    double firstSsim = NAN;
    double ssim = NAN;
    double psnr = NAN;
};
Quality quality(const QByteArray &frames, const QByteArray &reference)
{
    Quality q;
    if (frames.size() != reference.size())
        return q;
    std::vector<double> values(kFrames);
    parallelFor(kFrames, [&](int f) {
        values[size_t(f)] = ssim(reinterpret_cast<const uchar *>(frames.constData()) + f * kFrameBytes,
                                 reinterpret_cast<const uchar *>(reference.constData()) + f * kFrameBytes);
    });
    q.firstSsim = values.front();
    q.ssim = std::accumulate(values.begin(), values.end(), 0.0) / kFrames;
    double squares = 0;
    for (qsizetype i = 0; i < frames.size(); ++i) {
        const double d = double(uchar(frames[i])) - double(uchar(reference[i]));
        squares += d * d;
    }
    const double mse = squares / double(frames.size());
    q.psnr = mse == 0 ? INFINITY : 10 * std::log10(255.0 * 255.0 / mse);
    return q;
}

// A clip decoded to RGB24 by the ffmpeg program; empty when it cannot be.
QByteArray decodedFrames(const QString &clip)
{
    QProcess decoder;
    decoder.start(FFMPEG_PROGRAM, {"-v", "error", "-i", clip, "-f", "rawvideo", "-pix_fmt", "rgb24", "-"});
    if (!decoder.waitForStarted())
        return {};
    QByteArray decoded;
    while (decoder.waitForReadyRead(60000) || decoder.state() == QProcess::Running)
        decoded += decoder.readAllStandardOutput();
    decoded += decoder.readAllStandardOutput();
    return decoded;
}

// The settings x264 wrote into the clip, as "name=value" words.
QStringList x264Settings(const QString &clip)
{
    QFile file(clip);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.read(1 << 16);
    const qsizetype at = bytes.indexOf("options: ");
    if (at < 0)
        return {};
    const qsizetype end = bytes.indexOf('\0', at);
    return QString::fromLatin1(bytes.mid(at + 9, end - at - 9)).split(' ', Qt::SkipEmptyParts);
}

// The settings in which two clips differ, as "name=ours/theirs".
QString settingsDifference(const QStringList &ours, const QStringList &theirs)
{
    QMap<QString, QPair<QString, QString>> all;
    for (const QString &word : ours)
        all[word.section('=', 0, 0)].first = word.section('=', 1);
    for (const QString &word : theirs)
        all[word.section('=', 0, 0)].second = word.section('=', 1);
    QStringList differences;
    for (auto it = all.cbegin(); it != all.cend(); ++it)
        if (it->first != it->second)
            differences << QStringLiteral("%1=%2/%3").arg(it.key(), it->first, it->second);
    return differences.isEmpty() ? QStringLiteral("none") : differences.join(' ');
}

// A writer that encodes nothing: what the engine's frames cost alone, and
// the frames themselves (RGB24) to judge the drawing apart from the encoder.
class KeepingSink final : public MotionSink {
public:
    explicit KeepingSink(QByteArray *frames) : m_frames(frames) {}
    bool create() override { return true; }
    bool addVideoInput(int, int, int) override { return true; }
    bool startWriting() override { return m_writing = true; }
    bool preparePool() override { return true; }
    bool isReadyForMoreData() override { return true; }
    bool isWriting() const override { return m_writing; }
    QString error() const override { return {}; }
    unsigned char *lockBuffer(int &bytesPerLine) override
    {
        bytesPerLine = int(m_buffer.bytesPerLine());
        return m_buffer.bits();
    }
    void unlockBuffer() override {}
    bool append(int) override
    {
        if (m_frames) {
            const QImage rgb = m_buffer.convertToFormat(QImage::Format_RGB888);
            m_frames->append(reinterpret_cast<const char *>(rgb.constBits()), kFrameBytes);
        }
        return true;
    }
    bool finish(int) override
    {
        m_writing = false;
        return true;
    }
    void cancelWriting() override { m_writing = false; }

private:
    QByteArray *m_frames;
    QImage m_buffer{kWidth, kHeight, QImage::Format_ARGB32_Premultiplied};
    bool m_writing = false;
};

StudioMedia::MakeOptions keeping(QByteArray *frames)
{
    StudioMedia::MakeOptions options;
    options.motionSink = [frames](const QString &) { return std::make_unique<KeepingSink>(frames); };
    return options;
}

int peakMode(int seconds, const QString &folder)
{
    const QImage picture = grainyScene();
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

struct Side {
    std::vector<double> ms;
    std::vector<double> cpuMs;
    std::vector<double> decodeMs; // the engine's own account of its run
    std::vector<double> writeMs;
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
    side.cpuMs.push_back((cpuSeconds(RUSAGE_CHILDREN) - cpuBefore) * 1000);
    const QStringList parts = output.trimmed().split('\n').last().split(' ');
    if (parts.size() == 2) {
        side.decodeMs.push_back(parts[0].toDouble());
        side.writeMs.push_back(parts[1].toDouble());
    }
}

QString spread(const std::vector<double> &values)
{
    const auto [low, high] = std::minmax_element(values.begin(), values.end());
    return QStringLiteral("%1 ms (%2-%3)").arg(median(values), 0, 'f', 0).arg(*low, 0, 'f', 0).arg(*high, 0, 'f', 0);
}

const char *verdict(bool met)
{
    return met ? "met" : "missed";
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

    const QString source = dir.filePath(QStringLiteral("photo.jpg"));
    grainyScene().save(source, "JPEG", 90);
    if (argc == 2)
        QFile::copy(source, QString::fromLocal8Bit(argv[1])); // a look at the photo
    const QImage picture(source);
    const bool haveFfmpeg = !QStringLiteral(FFMPEG_PROGRAM).isEmpty();
    const QByteArray reference = referenceFrames(picture);
    const int runs = 7;

    // The engine's frames with no encoder: their cost, and their distance
    // from the reference before compression.
    QByteArray drawn;
    StudioMedia::writeMotion(picture, {}, kSeconds, false, {}, keeping(&drawn));
    const Quality drawnQuality = quality(drawn, reference);
    const double cpuBefore = cpuSeconds(RUSAGE_SELF);
    const double drawing =
        median(timeRuns(3, [&] { StudioMedia::writeMotion(picture, {}, kSeconds, false, {}, keeping(nullptr)); }));
    const double drawingCpu = (cpuSeconds(RUSAGE_SELF) - cpuBefore) / 3 * 1000;

    std::printf("Zoom video, %d s at 540x720/24 fps from a grainy 1350x1800 JPEG (%lld kB); each run a fresh\n"
                "process with the photo's decode on both sides, sides alternating; median (min-max) of %d runs.\n"
                "Quality against an uncompressed Lanczos-3 resampling of each frame's zoom rectangle: SSIM of the\n"
                "first frame and the mean over all frames (luma, 11x11 gaussian window), PSNR over all (RGB).\n",
                kSeconds, static_cast<long long>(QFileInfo(source).size() / 1024), runs);
    std::printf("engine's frames before encoding: drawing alone %.0f ms, CPU %.0f ms; SSIM first %.3f, all %.3f; "
                "PSNR %.2f dB\n",
                drawing, drawingCpu, drawnQuality.firstSsim, drawnQuality.ssim, drawnQuality.psnr);
    for (const char *preset : {"veryfast", "medium"}) {
        const QString ourClip = dir.filePath(QStringLiteral("ours.mp4"));
        const QString theirClip = dir.filePath(QStringLiteral("ffmpeg.mp4"));
        const QStringList ourArguments = {"--make", source, ourClip, preset};
        // The same clip: 120 frames, zoom 1.0 -> 1.2 about the centre, x264
        // at its own defaults for the preset (CRF 23) as on the engine's side.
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
        const Quality ourQuality = haveFfmpeg ? quality(decodedFrames(ourClip), reference) : Quality{};
        const double ourKB = QFileInfo(ourClip).size() / 1000.0;
        std::printf("x264 preset %s on both sides:\n", preset);
        std::printf("  engine  %s, CPU %.0f ms, %.0f kB, SSIM first %.3f, all %.3f, PSNR %.2f dB%s\n",
                    qPrintable(spread(ours.ms)), median(ours.cpuMs), ourKB, ourQuality.firstSsim, ourQuality.ssim,
                    ourQuality.psnr, ours.ok ? "" : " (a run failed)");
        if (!ours.writeMs.empty())
            std::printf("    of which photo decode %.0f ms, frames and encoding %.0f ms, process start and exit %.0f "
                        "ms\n",
                        median(ours.decodeMs), median(ours.writeMs),
                        median(ours.ms) - median(ours.decodeMs) - median(ours.writeMs));
        if (!haveFfmpeg) {
            std::printf("  ffmpeg program not found: no comparison\n");
            continue;
        }
        const Quality theirQuality = quality(decodedFrames(theirClip), reference);
        const double theirKB = QFileInfo(theirClip).size() / 1000.0;
        std::printf("  ffmpeg  %s, CPU %.0f ms, %.0f kB, SSIM first %.3f, all %.3f, PSNR %.2f dB%s\n",
                    qPrintable(spread(theirs.ms)), median(theirs.cpuMs), theirKB, theirQuality.firstSsim,
                    theirQuality.ssim, theirQuality.psnr, theirs.ok ? "" : " (a run failed)");
        const QStringList ourSettings = x264Settings(ourClip);
        static const QRegularExpression rateControl(QStringLiteral("^(rc|crf|qcomp|aq|mbtree)="));
        std::printf("  x264 rate control: %s; settings that differ (engine/ffmpeg): %s\n",
                    qPrintable(ourSettings.filter(rateControl).join(' ')),
                    qPrintable(settingsDifference(ourSettings, x264Settings(theirClip))));
        const double speed = median(theirs.ms) / median(ours.ms);
        std::printf("  goals: at least 1.5x faster: %.2fx, %s (CPU %.2fx); SSIM no lower, first and all: %s; size "
                    "at most 1.25x: %.2fx, %s\n",
                    speed, verdict(speed >= 1.5), median(theirs.cpuMs) / median(ours.cpuMs),
                    verdict(ourQuality.firstSsim >= theirQuality.firstSsim && ourQuality.ssim >= theirQuality.ssim),
                    ourKB / theirKB, verdict(ourKB <= 1.25 * theirKB));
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
