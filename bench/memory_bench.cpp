// Peak resident memory as a user meets it, the app against a minimal Qt Quick
// window, both drawn with the same renderer: once both with Qt Quick's
// software renderer, once both through OpenGL (on a machine without a GPU,
// Mesa's rasterizer on the CPU). Both draw on a display, as on a desktop: the
// one in DISPLAY, or a virtual X server started here when none is set. Which
// renderer each side really used is read from its mappings (a GL driver
// mapped or not) and printed.
//
// The app runs against the local service with --memory-tour: it says
// "memory mark: feed" 60 s after the feed's first picture, "memory mark:
// swipes" after 30 swipes on to the next film, and "memory mark: tabs" after
// every tab has been selected. At each mark the figure is the peak resident
// set so far (VmHWM). The reference window runs beside it from before the
// app's start and is read at the app's feed mark, so it too has been up for
// more than 60 s.
//
// Where the memory lies: both processes are sampled every 50 ms, and at the
// highest resident set seen the mappings are read: private anonymous memory
// (heap, stacks, buffers), mapped fonts, mapped libraries (the largest
// named) and the rest. Given for the app's three figures, largest first, and
// the reference, on each renderer.
//
// `memory_bench [runs per renderer] [app] [reference]`
#include "LocalService.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>

namespace {
double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    const qsizetype n = values.size();
    return n == 0 ? 0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Where the resident memory of a process lies, in MB.
struct Breakdown {
    double privateMB = 0; // anonymous: heap, stacks, buffers
    double fonts = 0;
    double libraries = 0;
    double other = 0;
    QList<std::pair<QString, double>> largestLibraries;
    QList<std::pair<QString, double>> largestOther;
};

struct Sample {
    double peak = -1; // VmHWM, MB
    double rss = -1;  // VmRSS when the mappings were read, MB
    Breakdown where;
};

// The renderer a process draws with, told by the GL driver it has mapped.
QString rendererOf(qint64 pid)
{
    QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
    if (!maps.open(QIODevice::ReadOnly))
        return QStringLiteral("unknown");
    static const QRegularExpression driver(QStringLiteral("/([A-Za-z0-9_]+_dri\\.so)$"));
    bool glx = false;
    for (const QByteArray &line : maps.readAll().split('\n')) {
        const QString text = QString::fromLocal8Bit(line);
        const QRegularExpressionMatch match = driver.match(text);
        if (match.hasMatch())
            return QStringLiteral("OpenGL (%1)").arg(match.captured(1));
        glx = glx || text.contains(QLatin1String("libGLX_mesa"));
    }
    return glx ? QStringLiteral("OpenGL (driver not identified)") : QStringLiteral("software (no GL driver mapped)");
}

// A "Name:   1234 kB" line of a /proc file, in MB; -1 when absent.
double statusField(qint64 pid, const QByteArray &name)
{
    QFile file(QStringLiteral("/proc/%1/status").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (line.startsWith(name + ':'))
            return line.mid(name.size() + 1).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return -1;
}

QList<std::pair<QString, double>> largest(const QHash<QString, double> &sizes, int count)
{
    QList<std::pair<QString, double>> list;
    for (auto it = sizes.begin(); it != sizes.end(); ++it)
        list.append({it.key(), it.value()});
    std::sort(list.begin(), list.end(), [](const auto &a, const auto &b) { return a.second > b.second; });
    return list.mid(0, count);
}

Breakdown breakdownOf(qint64 pid)
{
    Breakdown where;
    QFile file(QStringLiteral("/proc/%1/smaps").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return where;
    static const QRegularExpression header(QStringLiteral("^[0-9a-f]+-[0-9a-f]+ \\S+ \\S+ \\S+ \\S+\\s*(.*)$"));
    static const QRegularExpression font(
        QStringLiteral("\\.(ttf|otf|ttc|otc|pfb|pcf|pcf\\.gz|woff2?)$|/fonts?/|fontconfig"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression library(QStringLiteral("\\.so(\\.[0-9.]+)?$"));
    QHash<QString, double> libraries;
    QHash<QString, double> other;
    QString path;
    for (const QByteArray &line : file.readAll().split('\n')) {
        const QString text = QString::fromLocal8Bit(line);
        const QRegularExpressionMatch match = header.match(text);
        if (match.hasMatch()) {
            path = match.captured(1).trimmed();
            continue;
        }
        if (!line.startsWith("Rss:"))
            continue;
        const double mb = line.mid(4).trimmed().split(' ').value(0).toDouble() / 1024.0;
        if (path.isEmpty() || path == QLatin1String("[heap]") || path.startsWith(QLatin1String("[stack"))
            || path.startsWith(QLatin1String("[anon"))) {
            where.privateMB += mb;
        } else if (font.match(path).hasMatch()) {
            where.fonts += mb;
        } else if (library.match(path).hasMatch()) {
            where.libraries += mb;
            libraries[path.section(QLatin1Char('/'), -1)] += mb;
        } else {
            where.other += mb;
            other[path.section(QLatin1Char('/'), -1)] += mb;
        }
    }
    where.largestLibraries = largest(libraries, 5);
    where.largestOther = largest(other, 3);
    return where;
}

// The highest resident set of one process seen so far, with its mappings
// read then, and its peak.
class Tracker {
public:
    explicit Tracker(qint64 pid) : m_pid(pid) {}
    void sample()
    {
        const double rss = statusField(m_pid, "VmRSS");
        if (rss <= m_highest.rss)
            return;
        const Breakdown where = breakdownOf(m_pid);
        m_highest.rss = rss;
        m_highest.where = where;
    }
    // The peak so far with the mappings of the highest resident set seen.
    Sample now()
    {
        sample();
        Sample result = m_highest;
        result.peak = statusField(m_pid, "VmHWM");
        return result;
    }

private:
    qint64 m_pid;
    Sample m_highest;
};

// Waits until `process` prints a line matching `pattern`; false when it ends
// or stays silent for `timeoutMs`. Lines of the tour's own notes are echoed.
// `tick` runs every 50 ms meanwhile.
bool waitForLine(QProcess &process, const QRegularExpression &pattern, int timeoutMs, QString *seen = nullptr,
                 const std::function<void()> &tick = {})
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < timeoutMs) {
        while (process.canReadLine()) {
            const QString line = QString::fromLocal8Bit(process.readLine());
            if (seen)
                seen->append(line);
            if (line.startsWith(QLatin1String("memory tour:")))
                std::printf("    (%s)\n", qPrintable(line.trimmed()));
            if (pattern.match(line).hasMatch())
                return true;
        }
        if (process.state() == QProcess::NotRunning)
            return false;
        if (tick)
            tick();
        process.waitForReadyRead(50);
    }
    return false;
}

void stop(QProcess &process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished();
    }
}

enum Point { Feed, Swipes, Tabs, Points };
const char *const pointNames[Points] = {"feed", "swipes", "tabs"};
const char *const pointTitles[Points] = {"60 s on the playing feed", "after 30 swipes", "after every tab"};

struct Run {
    Sample reference;
    Sample app[Points];
    QString referenceRenderer;
    QString appRenderer;
};

// One tour of the app with the reference window beside it; nullopt when it
// fails. The service now and then puts a film whose first episode is locked
// first, which never plays: that launch is repeated.
std::optional<Run> runOnce(const QString &app, const QString &reference, const QProcessEnvironment &env)
{
    static const QRegularExpression firstFrame(QStringLiteral("^first frame clock:"));
    for (int attempt = 0; attempt < 3; ++attempt) {
        QProcess window;
        window.setProcessEnvironment(env);
        window.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        window.start(reference, {QStringLiteral("--stay")});
        if (!waitForLine(window, firstFrame, 30000)) {
            std::fputs("the reference window showed no frame\n", stderr);
            return std::nullopt;
        }

        QProcess process;
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(app, {QStringLiteral("--memory-tour")});
        process.waitForStarted();
        Tracker appTracker(process.processId());
        Tracker windowTracker(window.processId());
        bool windowUp = true;
        const auto tick = [&] {
            appTracker.sample();
            if (windowUp)
                windowTracker.sample();
        };
        QString output;
        Run run;
        // Start-up and a minute on the feed; 30 swipes of up to 11 s; five tabs of 4 s.
        const int limits[Points] = {150000, 360000, 60000};
        int reached = 0;
        for (; reached < Points; ++reached) {
            const QRegularExpression mark(QStringLiteral("^memory mark: %1").arg(QLatin1String(pointNames[reached])));
            if (!waitForLine(process, mark, limits[reached], &output, tick))
                break;
            run.app[reached] = appTracker.now();
            if (reached == Feed) {
                run.appRenderer = rendererOf(process.processId());
                run.reference = windowTracker.now();
                run.referenceRenderer = rendererOf(window.processId());
                windowUp = false;
                stop(window);
            }
        }
        const bool ended = process.state() == QProcess::NotRunning;
        stop(process);
        stop(window);
        if (reached == Points)
            return run;
        if (!output.contains(QStringLiteral("feed status:"))) {
            std::fprintf(stderr, "the app %s before the %s mark:\n%s\n",
                         !ended ? "timed out"
                         : process.exitStatus() == QProcess::CrashExit
                             ? "crashed"
                             : qPrintable(QStringLiteral("exited with %1").arg(process.exitCode())),
                         pointNames[reached], qPrintable(output));
            return std::nullopt;
        }
    }
    std::fputs("the feed showed no picture in three launches\n", stderr);
    return std::nullopt;
}

struct Renderer {
    const char *name;
    const char *variable;
    const char *value;
};

QString largestText(const QList<std::pair<QString, double>> &list)
{
    QStringList names;
    for (const auto &[name, mb] : list)
        names.append(QStringLiteral("%1 %2").arg(name.isEmpty() ? QStringLiteral("?") : name).arg(mb, 0, 'f', 1));
    return names.join(QStringLiteral(", "));
}

void printBreakdown(const QString &title, const Sample &sample)
{
    const Breakdown &w = sample.where;
    std::printf("  %s: peak %.1f MB; at the highest resident set seen, %.1f MB:\n", qPrintable(title), sample.peak,
                sample.rss);
    std::printf("    private (heap, stacks, buffers) %.1f, fonts %.1f, libraries %.1f, other %.1f\n", w.privateMB,
                w.fonts, w.libraries, w.other);
    std::printf("    largest libraries: %s\n", qPrintable(largestText(w.largestLibraries)));
    std::printf("    largest other: %s\n", qPrintable(largestText(w.largestOther)));
}
}

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    const int runs = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 1;
    const QString app = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral(POMELARO_APP_PATH);
    const QString reference = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QStringLiteral(POMELARO_REFERENCE_PATH);

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("POMELARO_FIRST_FRAME_EXIT"));
    // The renderer is chosen below, for both sides alike.
    for (const char *name : {"QT_QUICK_BACKEND", "QSG_RHI_BACKEND", "LIBGL_ALWAYS_SOFTWARE"})
        env.remove(QString::fromLatin1(name));
    QProcess display;
    if (!env.contains(QStringLiteral("DISPLAY")) && !env.contains(QStringLiteral("WAYLAND_DISPLAY"))) {
        // The server picks a free display number and prints it.
        display.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                               QStringLiteral("0"), QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"),
                                               QStringLiteral("tcp")});
        QString number;
        if (!display.waitForStarted()
            || !waitForLine(display, QRegularExpression(QStringLiteral("^[0-9]+")), 10000, &number)) {
            std::fputs("no DISPLAY and no virtual X server (Xvfb) could be started\n", stderr);
            return 1;
        }
        env.insert(QStringLiteral("DISPLAY"), QLatin1Char(':') + number.trimmed());
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    }
    const struct Stopper {
        QProcess &process;
        ~Stopper() { stop(process); }
    } stopDisplay{display};
    Service service;
    env = service.start(env);
    if (env.isEmpty())
        return 1;

    // Qt Quick's software renderer, and OpenGL through Qt's RHI.
    const Renderer renderers[] = {{"software", "QT_QUICK_BACKEND", "software"},
                                  {"OpenGL", "QSG_RHI_BACKEND", "opengl"}};
    constexpr int rendererCount = int(std::size(renderers));
    std::printf("peak resident memory (VmHWM), on a display, the service up, %d run(s) per renderer\n"
                "  app:       %s\n  reference: %s\n",
                runs, qPrintable(app), qPrintable(reference));
    QList<Run> results[rendererCount];
    for (int run = 1; run <= runs; ++run) {
        for (int r = 0; r < rendererCount; ++r) {
            // Every launch starts with empty data and cache folders of its own.
            QTemporaryDir data;
            QProcessEnvironment runEnv = env;
            runEnv.insert(QStringLiteral("XDG_DATA_HOME"), data.path());
            runEnv.insert(QStringLiteral("XDG_CACHE_HOME"), data.filePath(QStringLiteral("cache")));
            runEnv.insert(QString::fromLatin1(renderers[r].variable), QString::fromLatin1(renderers[r].value));
            const std::optional<Run> result = runOnce(app, reference, runEnv);
            if (!result)
                return 1;
            results[r].append(*result);
            std::printf("  run %d, %s: reference %.1f MB [%s]; app [%s]: feed %.1f MB, swipes %.1f MB, "
                        "every tab %.1f MB (peaks)\n",
                        run, renderers[r].name, result->reference.peak, qPrintable(result->referenceRenderer),
                        qPrintable(result->appRenderer), result->app[Feed].peak, result->app[Swipes].peak,
                        result->app[Tabs].peak);
            std::fflush(stdout);
        }
    }

    std::printf("\nmedian peak (VmHWM), MB, and the app's ratio to the reference on the same renderer:\n");
    std::printf("  %-32s", "");
    for (const Renderer &renderer : renderers)
        std::printf("  %-17s", renderer.name);
    std::printf("\n  %-32s", "reference window");
    for (int r = 0; r < rendererCount; ++r) {
        QList<double> values;
        for (const Run &run : results[r])
            values.append(run.reference.peak);
        std::printf("  %6.1f           ", median(values));
    }
    const char *const goals[Points] = {"goal at most 1.5x", "", "goal at most 2.0x"};
    for (int point = 0; point < Points; ++point) {
        std::printf("\n  app, %-27s", pointTitles[point]);
        for (int r = 0; r < rendererCount; ++r) {
            QList<double> values;
            QList<double> references;
            for (const Run &run : results[r]) {
                values.append(run.app[point].peak);
                references.append(run.reference.peak);
            }
            std::printf("  %6.1f = %5.2fx  ", median(values), median(values) / median(references));
        }
        std::printf("%s", goals[point]);
    }

    // Per renderer, the three largest figures of the first run (the app's),
    // with where their memory lies, and the reference's beside them.
    std::printf("\n\nwhere the memory lies (MB), run 1:\n");
    for (int r = 0; r < rendererCount; ++r) {
        const Run &first = results[r].first();
        int order[Points] = {Feed, Swipes, Tabs};
        std::stable_sort(std::begin(order), std::end(order),
                         [&](int a, int b) { return first.app[a].peak > first.app[b].peak; });
        for (const int point : order)
            printBreakdown(QStringLiteral("app, %1, %2").arg(QLatin1String(renderers[r].name), QLatin1String(pointTitles[point])),
                           first.app[point]);
        printBreakdown(QStringLiteral("reference, %1").arg(QLatin1String(renderers[r].name)), first.reference);
    }
    return 0;
}
