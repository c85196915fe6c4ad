// Build-time tool: paints the starter covers shipped with the app, one JPEG
// per film id, into the given folder. Usage: MakeStarterCovers <folder> <id>...
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cstdio>

int main(int argc, char **argv)
{
    // For the image writer plugins.
    QCoreApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <folder> <film id>...\n", argv[0]);
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    if (!QDir().mkpath(folder))
        return 1;
    for (int i = 2; i < argc; ++i) {
        bool ok = false;
        const qint64 id = QByteArray(argv[i]).toLongLong(&ok);
        if (!ok || id <= 0)
            return 2;
        // A portrait card in a hue of its own, so covers tell apart at a glance.
        QImage image(270, 480, QImage::Format_RGB32);
        const int hue = int((id * 97) % 360);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        QLinearGradient background(0, 0, 0, image.height());
        background.setColorAt(0, QColor::fromHsv(hue, 160, 200));
        background.setColorAt(1, QColor::fromHsv((hue + 40) % 360, 200, 60));
        painter.fillRect(image.rect(), background);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(255, 255, 255, 60));
        for (int k = 0; k < int(id % 4) + 2; ++k)
            painter.drawEllipse(QPointF(40 + k * 60, 120 + (k % 2) * 50), 36, 36);
        // A play mark in the lower third.
        QPainterPath play;
        play.moveTo(115, 300);
        play.lineTo(115, 380);
        play.lineTo(180, 340);
        play.closeSubpath();
        painter.setBrush(QColor(255, 255, 255, 200));
        painter.drawPath(play);
        painter.end();
        const QString path = QDir(folder).filePath(QString::number(id) + QStringLiteral(".jpg"));
        if (!image.save(path, "JPG", 85)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    return 0;
}
