// A poster make with an 1800 px photo, end to end (decode, tone, draw, PNG,
// store), and the share of PNG encoding in it.
#include "StudioBench.h"
#include "StudioMedia.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QTemporaryDir>

#include <cstdio>

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    QTemporaryDir dir;
    StudioWork::setRoot(dir.filePath(QStringLiteral("StudioWorks")));

    QImage photo(1800, 1350, QImage::Format_RGB32);
    {
        QPainter painter(&photo);
        QLinearGradient gradient(0, 0, 1800, 1350);
        gradient.setColorAt(0, QColor(200, 80, 40));
        gradient.setColorAt(1, QColor(30, 120, 200));
        painter.fillRect(photo.rect(), gradient);
        for (int i = 0; i < 60; ++i)
            painter.fillRect(QRect(i * 30, (i * 97) % 1300, 25, 50), QColor::fromHsv(i * 6, 200, 230));
    }
    QByteArray jpeg;
    {
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        photo.save(&buffer, "JPEG", 90);
    }
    // Arguments: where to save the poster for a look, and another title.
    const QString title = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("海边的日落与归来的渔船");
    const int runs = 7;

    const double total = median(timeRuns(runs, [&] {
        const QImage picture = StudioMedia::loadImage(jpeg);
        StudioMedia::makeNow(StudioTool::poster, title, {}, {picture}, QStringLiteral("鲜明"), QStringLiteral("竖幅"), 3, 0.5f);
    }));
    // The pieces of the same work, measured one by one.
    QImage picture, canvas;
    const double decode = median(timeRuns(runs, [&] { picture = StudioMedia::loadImage(jpeg); }));
    const double render = median(timeRuns(runs, [&] {
        canvas = StudioMedia::renderPicture(StudioTool::poster, {picture}, QStringLiteral("鲜明"), QStringLiteral("竖幅"), title);
    }));
    const double png = median(timeRuns(runs, [&] {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        canvas.save(&buffer, "PNG");
    }));
    std::printf("poster make, 1800 x 1350 JPEG photo to a stored 900 x 1200 PNG: %.0f ms (median of %d)\n", total, runs);
    std::printf("  decode %.0f ms, tone and draw %.0f ms, PNG encoding %.0f ms = %.0f %% of the make\n", decode, render,
                png, 100.0 * png / total);
    if (argc > 1)
        canvas.save(QString::fromLocal8Bit(argv[1])); // a look at the poster
    return 0;
}
