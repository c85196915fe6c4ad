// Speech: 500 characters of Chinese into CAF through the engine, against the
// espeak-ng program writing the same text to a WAV file, the two sides
// alternating run by run.
//
// Both sides are whole processes, timed alike from here: start to exit. Ours
// is this program in its --speak mode, which loads the engine's voice (the
// same warm-up the voice editor starts), writes the file and ends; the app's
// own launch is measured by the start-up benchmark. Both sides' files are in
// the page cache.
//
// For information only, no ratio: the engine again in this process with its
// voice loaded, as the editor's second make runs; the program has no such mode.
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

// The engine's process: the voice loaded, the file written, nothing printed.
int speakProcess(const QString &text, const QString &path)
{
    prepareSpeech();
    return speak(text, path) ? 0 : 1;
}
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() == 4 && arguments[1] == QStringLiteral("--speak"))
        return speakProcess(arguments[2], arguments[3]);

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
    const QStringList ourArguments{"--speak", text, ourFile};
    const QStringList theirArguments{"-v", "cmn", "-w", theirFile, text};
    const QString ours = QCoreApplication::applicationFilePath();
    // Both sides' files into the page cache once before anything is timed.
    runProgram(ESPEAK_PROGRAM, theirArguments);
    runProgram(ours, ourArguments);

    std::vector<double> processOurs, processTheirs;
    bool ok = true;
    for (int i = 0; i < runs; ++i) {
        processOurs.push_back(timeRuns(1, [&] { ok = runProgram(ours, ourArguments) && ok; })[0]);
        processTheirs.push_back(timeRuns(1, [&] { ok = runProgram(ESPEAK_PROGRAM, theirArguments) && ok; })[0]);
    }
    // The voice loaded once here (not timed), then the makes alone.
    prepareSpeech();
    ok = speak(text, ourFile) && ok;
    const std::vector<double> warmOurs = timeRuns(runs, [&] { ok = speak(text, ourFile) && ok; });
    if (!ok)
        std::printf("a run failed: the figures below are not to be trusted\n");

    std::printf("speech, 500 characters: engine to CAF against espeak-ng -v cmn -w out.wav (median of %d each, "
                "alternating)\n", runs);
    std::printf("whole processes, start to exit:\n");
    std::printf("  engine %.0f ms, espeak-ng %.0f ms: %.2fx (goal: at most 1.2x)\n", median(processOurs),
                median(processTheirs), median(processOurs) / median(processTheirs));
    std::printf("for information, the engine in this process with its voice loaded: %.0f ms\n", median(warmOurs));
    return ok ? 0 : 1;
}
