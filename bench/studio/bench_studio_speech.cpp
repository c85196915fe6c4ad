// Speech: 500 characters of Chinese into CAF through the engine, against the
// espeak-ng program writing the same text to a WAV file.
#include "StudioBench.h"
#include "StudioSpeech.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString sentence = QStringLiteral("春天来了，小河边的柳树发出了新芽，孩子们在草地上放风筝，笑声传得很远。");
    QString text;
    while (text.size() < 500)
        text += sentence;
    text.truncate(500);
    const int runs = 3;

    // The first run also starts the voice; it is reported on its own.
    const double first = timeRuns(1, [&] {
        StudioSpeech::create()->write(text, dir.filePath(QStringLiteral("first.caf")), 0.5f);
    })[0];
    const double ours = median(timeRuns(runs, [&] {
        StudioSpeech::create()->write(text, dir.filePath(QStringLiteral("ours.caf")), 0.5f);
    }));
    std::printf("speech, 500 characters to CAF: engine %.0f ms (median of %d; first run with voice start %.0f ms)\n",
                ours, runs, first);
    if (QStringLiteral(ESPEAK_PROGRAM).isEmpty()) {
        std::printf("espeak-ng program not found: no ratio\n");
        return 0;
    }
    bool ok = true;
    const double theirs = median(timeRuns(runs, [&] {
        ok = runProgram(ESPEAK_PROGRAM, {"-v", "cmn", "-w", dir.filePath(QStringLiteral("out.wav")), text}) && ok;
    }));
    if (!ok)
        std::printf("the espeak-ng program failed\n");
    std::printf("espeak-ng -v cmn -w out.wav: %.0f ms (median of %d)\n", theirs, runs);
    std::printf("ratio engine / espeak-ng: %.2fx (goal: within 1.2x)\n", ours / theirs);
    return 0;
}
