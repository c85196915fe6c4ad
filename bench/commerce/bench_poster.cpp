// The invite poster: drawing it (both forms) and encoding it to PNG, as the
// invite screen does on each load and "保存到相册" on each save. The render's
// goal is under 40 ms. Prints the median and worst of each step; with a
// folder argument, also writes the two posters there for a look.
#include "InviteArtwork.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {
struct Figures {
    double median;
    double worst;
};

Figures measure(int runs, const std::function<void()> &step)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        step();
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    return {times[times.size() / 2], times.back()};
}
}

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    constexpr int runs = 30;
    const Invitation invitation{QStringLiteral("PM5YC1X"), QStringLiteral("https://pomelaro.example/r/PM5YC1X"), 12};

    // The first drawing loads fonts and the pictures: measured apart.
    QElapsedTimer first;
    first.start();
    QImage full = InviteArtwork::render(invitation, QString());
    const double firstMs = double(first.nsecsElapsed()) / 1e6;

    const Figures fullRender = measure(runs, [&] { full = InviteArtwork::render(invitation, QString()); });
    QImage placeholder;
    const Figures placeholderRender = measure(runs, [&] { placeholder = InviteArtwork::render(std::nullopt, QStringLiteral("登录后生成")); });
    qint64 pngBytes = 0;
    const Figures encode = measure(10, [&] {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        full.save(&buffer, "PNG");
        pngBytes = bytes.size();
    });

    std::printf("invite poster 1080 x 1670 (goal: render under 40 ms)\n");
    std::printf("  first render (fonts, pictures)  %7.2f ms\n", firstMs);
    std::printf("  full form render      median %7.2f ms, worst %7.2f ms (%d runs)\n", fullRender.median, fullRender.worst, runs);
    std::printf("  placeholder render    median %7.2f ms, worst %7.2f ms (%d runs)\n", placeholderRender.median,
                placeholderRender.worst, runs);
    std::printf("  PNG encode            median %7.2f ms, worst %7.2f ms (10 runs), %lld bytes\n", encode.median,
                encode.worst, static_cast<long long>(pngBytes));
    std::printf("  render / goal         %7.2f\n", fullRender.median / 40.0);

    if (argc > 1) {
        QDir().mkpath(QString::fromLocal8Bit(argv[1]));
        full.save(QDir(QString::fromLocal8Bit(argv[1])).filePath(QStringLiteral("invite_poster.png")));
        placeholder.save(QDir(QString::fromLocal8Bit(argv[1])).filePath(QStringLiteral("invite_poster_placeholder.png")));
    }
    return 0;
}
