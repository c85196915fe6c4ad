// Speech: 500 characters of Chinese into CAF through the engine, against the
// espeak-ng program writing the same text to a WAV file, the two sides
// alternating run by run.
//
// Cold: a fresh process on each side, the files in the page cache. The
// program pays its own start; the app's clock runs from the voice editor
// appearing, where the warm-up starts (the same call the editor makes), to
// the speech file written, with no pause for typing in between. The app's
// own launch is measured by the start-up benchmark.
// Warm: the engine with its voice loaded, in this process, against the
// program run again.
#include "StudioBench.h"
#include "StudioSpeech.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>

namespace {
bool speak(const QString &text, const QString &path)
{
    try {
        StudioSpeech::create()->write(text, path, 0.5f);
    } catch (const std::exception &error) {
        std::fprintf(stderr, "speech failed: %s\n", error.what());
        return false;
    }
    return QFileInfo(path).size() > 0;
}

// The fresh process: prints the milliseconds from "appear" to the file written.
int coldChild(const QString &text, const QString &path)
{
    QElapsedTimer clock;
    clock.start();
    prepareSpeech();
    if (!speak(text, path))
        return 1;
    std::printf("%.3f\n", clock.nsecsElapsed() / 1e6);
    return 0;
}
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() == 4 && arguments[1] == QStringLiteral("--cold"))
        return coldChild(arguments[2], arguments[3]);

    QTemporaryDir dir;
    const QString sentence = QStringLiteral("春天来了，小河边的柳树发出了新芽，孩子们在草地上放风筝，笑声传得很远。");
    QString text;
    while (text.size() < 500)
        text += sentence;
    text.truncate(500);
    const int runs = arguments.size() > 1 ? std::max(3, arguments[1].toInt()) : 9;
    if (QStringLiteral(ESPEAK_PROGRAM).isEmpty()) {
        std::printf("espeak-ng program not found: no ratio\n");
        return 0;
    }

    const QString ourFile = dir.filePath(QStringLiteral("ours.caf"));
    const QString theirFile = dir.filePath(QStringLiteral("out.wav"));
    const QStringList theirArguments{"-v", "cmn", "-w", theirFile, text};
    // Both sides' files into the page cache once before anything is timed.
    runProgram(ESPEAK_PROGRAM, theirArguments);
    runProgram(QCoreApplication::applicationFilePath(), {"--cold", text, ourFile});

    std::vector<double> coldOurs, coldTheirs, warmOurs, warmTheirs;
    bool ok = true;
    // This process's engine warms for the warm side (not timed).
    prepareSpeech();
    ok = speak(text, ourFile) && ok;
    for (int i = 0; i < runs; ++i) {
        QString output;
        ok = runProgram(QCoreApplication::applicationFilePath(), {"--cold", text, ourFile}, &output) && ok;
        coldOurs.push_back(output.trimmed().toDouble());
        coldTheirs.push_back(timeRuns(1, [&] { ok = runProgram(ESPEAK_PROGRAM, theirArguments) && ok; })[0]);
        warmOurs.push_back(timeRuns(1, [&] { ok = speak(text, ourFile) && ok; })[0]);
        warmTheirs.push_back(timeRuns(1, [&] { ok = runProgram(ESPEAK_PROGRAM, theirArguments) && ok; })[0]);
    }
    if (!ok)
        std::printf("a run failed: the figures below are not to be trusted\n");

    std::printf("speech, 500 characters: engine to CAF against espeak-ng -v cmn -w out.wav (median of %d each, "
                "alternating)\n", runs);
    std::printf("cold (fresh process each side; the app from the voice editor appearing to the file written, "
                "the program from its start):\n");
    std::printf("  engine %.0f ms, espeak-ng %.0f ms: %.2fx (goal: at most 1.2x)\n", median(coldOurs),
                median(coldTheirs), median(coldOurs) / median(coldTheirs));
    std::printf("warm (the engine's voice loaded; the program run again):\n");
    std::printf("  engine %.0f ms, espeak-ng %.0f ms: %.2fx (goal: at most 1.0x)\n", median(warmOurs),
                median(warmTheirs), median(warmOurs) / median(warmTheirs));
    return ok ? 0 : 1;
}
