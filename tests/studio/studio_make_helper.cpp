// Makes works into the given root, one after the other, printing each step
// of each make, until it is killed. The crash-safety test drives it.
#include "StudioMedia.h"

#include <QGuiApplication>

#include <cstdio>

int main(int argc, char **argv)
{
    // QGuiApplication takes Qt's own options out of argc and argv, so the arguments are counted
    // after it is built.
    QGuiApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: studio_make_helper ROOT TOOL...\n");
        return 2;
    }
    StudioWork::setRoot(QString::fromLocal8Bit(argv[1]));
    // 1350 by 1800 has the same 3:4 shape as the 900 by 1200 picture the crash test expects from
    // the poster.
    QImage photo(1350, 1800, QImage::Format_RGB32);
    photo.fill(QColor(40, 120, 200));
    // There is no way out of this loop; the process ends when the test kills it.
    for (int round = 0;; ++round) {
        for (int i = 2; i < argc; ++i) {
            const QString tool = QString::fromLocal8Bit(argv[i]);
            StudioMedia::MakeOptions options;
            options.progress = [&](const QString &step) {
                std::printf("%s %s\n", qPrintable(tool), qPrintable(step));
                // Output to a pipe is held back in a buffer, so without the flush the test would
                // see a step long after it happened and kill at the wrong point.
                std::fflush(stdout);
            };
            if (tool == QLatin1String("motion"))
                StudioMedia::makeNow(StudioTool::motion, "海", "", {photo}, "", "推进", 3, 0.5f, {}, options);
            else if (tool == QLatin1String("poster"))
                StudioMedia::makeNow(StudioTool::poster, "海报", "", {photo}, "鲜明", "竖幅", 3, 0.5f, {}, options);
            else if (tool == QLatin1String("voice"))
                StudioMedia::makeNow(StudioTool::voice, "配音", "你好，世界。", {}, "", "", 3, 0.5f, {}, options);
            std::printf("%s done\n", qPrintable(tool));
            std::fflush(stdout);
        }
    }
}
