#pragma once
// Shared by the studio benchmarks: timing, medians, peak memory, programs.
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStringList>

#include <sys/resource.h>

#include <algorithm>
#include <functional>
#include <vector>

// Milliseconds of each run.
inline std::vector<double> timeRuns(int runs, const std::function<void()> &body)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer clock;
        clock.start();
        body();
        times.push_back(clock.nsecsElapsed() / 1e6);
    }
    return times;
}

// CPU seconds (user + system) used so far by this process and by its ended children.
inline double cpuSeconds(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

inline double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Runs a program to its end; false when it could not run or failed.
inline bool runProgram(const QString &program, const QStringList &arguments, QString *output = nullptr)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForStarted() || !process.waitForFinished(600000))
        return false;
    if (output)
        *output = QString::fromUtf8(process.readAll());
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// A line of /proc/self/status in kilobytes ("VmHWM" is the peak resident set).
inline qint64 statusKB(const char *key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(qstrlen(key) + 1).trimmed().split(' ').value(0).toLongLong();
    }
    return 0;
}
