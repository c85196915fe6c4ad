// Decoding covers for the poster cache: straight at the cache's size (at most
// 1080 on the longer side) against decoding whole and then scaling down.
// The phone-sized cover (1080 x 1920) is the case that matters; larger
// uploads show where the decoder's own downscaling (1/2, 1/4, 1/8 while it
// decodes) starts to pay. Prints both times and their ratio per size.
#include "WatchPosters.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImageReader>
#include <QLinearGradient>
#include <QPainter>
#include <QRandomGenerator>

#include <cstdio>

namespace {
// A cover like a poster: a gradient, soft shapes and some line work, stored
// at quality 85 (a few hundred kilobytes at 1080 x 1920).
QByteArray makeCover(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient gradient(0, 0, size.width(), size.height());
    gradient.setColorAt(0, QColor(40, 20, 90));
    gradient.setColorAt(1, QColor(240, 160, 40));
    painter.fillRect(image.rect(), gradient);
    QRandomGenerator random(7);
    const auto x = [&] { return int(random.bounded(size.width())); };
    const auto y = [&] { return int(random.bounded(size.height())); };
    painter.setPen(Qt::NoPen);
    for (int i = 0; i < 60; ++i) {
        painter.setBrush(QColor::fromRgb(random.generate() | 0x60000000u));
        painter.drawEllipse(QPoint(x(), y()), size.width() / 8, size.width() / 8);
    }
    for (int i = 0; i < 300; ++i) {
        painter.setPen(QPen(QColor::fromRgb(random.generate()), 2));
        painter.drawLine(x(), y(), x(), y());
    }
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 85);
    return bytes;
}

// The reference: a plain decode of the whole file, no size asked for.
QImage decodePlain(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    QImage whole;
    if (!reader.read(&whole))
        return {};
    return whole;
}

QImage decodeWholeThenScale(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    QImage whole;
    if (!reader.read(&whole))
        return {};
    return whole.scaled(WatchPosters::maxPixelSize, WatchPosters::maxPixelSize, Qt::KeepAspectRatio,
                        Qt::SmoothTransformation);
}

// Milliseconds per decode of each way, measured in alternating rounds so both
// see the same machine state.
template<typename A, typename B>
std::pair<double, double> millisecondsPerDecode(A first, B second, const QByteArray &bytes, int rounds,
                                                QSize *firstSize, QSize *secondSize)
{
    for (int i = 0; i < 2; ++i) {
        *firstSize = first(bytes).size();
        *secondSize = second(bytes).size();
    }
    qint64 firstNs = 0, secondNs = 0;
    QElapsedTimer timer;
    for (int i = 0; i < rounds; ++i) {
        timer.start();
        *firstSize = first(bytes).size();
        firstNs += timer.nsecsElapsed();
        timer.start();
        *secondSize = second(bytes).size();
        secondNs += timer.nsecsElapsed();
    }
    return {double(firstNs) / 1e6 / rounds, double(secondNs) / 1e6 / rounds};
}
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 20;
    std::printf("%-11s %-8s %-10s %14s %17s %7s\n", "cover", "bytes", "decoded", "at size (ms)", "whole+scale (ms)", "ratio");
    for (const QSize stored : {QSize(1080, 1920), QSize(1440, 2560), QSize(2160, 3840)}) {
        const QByteArray cover = makeCover(stored);
        QSize scaledSize, wholeSize;
        const auto [scaled, whole] = millisecondsPerDecode(
            [](const QByteArray &b) { return WatchPosters::decodeCover(b); }, decodeWholeThenScale, cover, rounds,
            &scaledSize, &wholeSize);
        if (scaledSize != wholeSize)
            std::printf("  (sizes differ: %dx%d and %dx%d)\n", scaledSize.width(), scaledSize.height(),
                        wholeSize.width(), wholeSize.height());
        std::printf("%4dx%-6d %-8lld %4dx%-5d %14.2f %17.2f %6.2fx\n", stored.width(), stored.height(),
                    qint64(cover.size()), scaledSize.width(), scaledSize.height(), scaled, whole,
                    scaled > 0 ? whole / scaled : 0.0);
        QSize plainSize;
        const auto [atSize, plain] = millisecondsPerDecode(
            [](const QByteArray &b) { return WatchPosters::decodeCover(b); }, decodePlain, cover, rounds, &scaledSize,
            &plainSize);
        std::printf("%11s against a plain decode to %dx%d: %.2f ms at size, %.2f ms plain, at-size/plain %.2fx"
                    " (goal: at most 1.00x)\n",
                    "", plainSize.width(), plainSize.height(), atSize, plain, plain > 0 ? atSize / plain : 0.0);
    }
    std::printf("(%d rounds each; ratio = whole+scale time / at-size time)\n", rounds);
    return 0;
}
