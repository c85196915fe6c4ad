/*
 * Paints numbered poster JPEGs in memory, makes short test clips by running ffmpeg, and works out
 * byte ranges for serving them. A clip's file name is built from its size, length and colour, and
 * serves both as its name in the cache folder and as the key under which callers wait. A request
 * is answered at once from the folder, joins a run already under way, or starts a new one. Each
 * run ends in a single step that takes the waiting callers off the list and gives them a path,
 * empty on failure.
 */
#include "MediaGenerator.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QRect>

namespace {

// Digits as seven segments: the poster is painted without fonts, so a service
// in a QCoreApplication can draw it.
void paintDigit(QPainter &painter, int digit, const QRect &box, const QColor &color)
{
    // Bit s of a mask switches on segments[s], so the masks and the rectangles must keep the same
    // order. The digit indexes the table directly and has to be 0 to 9.
    static const unsigned char masks[10] = {0x3f, 0x06, 0x5b, 0x4f, 0x66, 0x6d, 0x7d, 0x07, 0x7f, 0x6f};
    const int w = box.width(), h = box.height(), t = qMax(3, w / 6);
    const int x = box.x(), y = box.y(), mid = y + h / 2 - t / 2;
    const QRect segments[7] = {
        {x, y, w, t},                     // top
        {x + w - t, y, t, h / 2},         // upper right
        {x + w - t, y + h / 2, t, h / 2}, // lower right
        {x, y + h - t, w, t},             // bottom
        {x, y + h / 2, t, h / 2},         // lower left
        {x, y, t, h / 2},                 // upper left
        {x, mid, w, t},                   // middle
    };
    for (int s = 0; s < 7; ++s) {
        if (masks[digit] & (1u << s))
            painter.fillRect(segments[s], color);
    }
}
}

QString MediaGenerator::Clip::fileName() const
{
    // QColor::name() gives "#rrggbb" and mid(1) drops the "#". Alpha is not part of it, so colours
    // that differ in alpha alone share one file.
    const QString plain = colour.isValid() ? QLatin1Char('-') + colour.name().mid(1) : QString();
    return QStringLiteral("clip-%1x%2-%3s%4.mp4").arg(width).arg(height).arg(seconds).arg(plain);
}

MediaGenerator::MediaGenerator(QString folder, QObject *parent) : QObject(parent), m_folder(std::move(folder))
{
    QDir().mkpath(m_folder);
}

MediaGenerator::~MediaGenerator()
{
    // Unfinished ffmpeg runs are killed; their ends must not reach a half-destroyed generator.
    const QList<QProcess *> running = findChildren<QProcess *>();
    for (QProcess *process : running) {
        // Deleting a running QProcess kills it, which could still emit finished() and call into
        // this object, so the connection is cut first. The partial file goes last, once nothing
        // writes to it. Callers still waiting for these clips are not called.
        QObject::disconnect(process, nullptr, this, nullptr);
        const QString partial = process->property("partial").toString();
        delete process;
        QFile::remove(partial);
    }
}

QByteArray MediaGenerator::posterJpeg(int number)
{
    QImage image(240, 320, QImage::Format_RGB32);
    // Steps of 47 degrees set neighbouring numbers well apart in hue: 7 gives 329, 8 gives 376 %
    // 360 = 16.
    const QColor base = QColor::fromHsv((number * 47) % 360, 150, 200);
    image.fill(base);
    QPainter painter(&image);
    painter.fillRect(QRect(0, 220, 240, 100), base.darker(160));
    const QString digits = QString::number(number);
    const int digitWidth = 40, gap = 12;
    const int total = int(digits.size()) * digitWidth + int(digits.size() - 1) * gap;
    // Centres the digits: for 12 the total is 2 * 40 + 12 = 92, so they start at x = 74 and 126
    // and leave 74 pixels on the right.
    int x = (240 - total) / 2;
    for (const QChar c : digits) {
        paintDigit(painter, c.digitValue(), QRect(x, 90, digitWidth, 72), Qt::white);
        x += digitWidth + gap;
    }
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 80);
    return bytes;
}

void MediaGenerator::obtain(const Clip &clip, QObject *context, std::function<void(const QString &)> done)
{
    const QString name = clip.fileName();
    const QString path = QDir(m_folder).filePath(name);
    // size() is 0 for a missing file too, so this tests for existence and content together. Here
    // done runs before obtain returns, whereas a caller that has to wait is called later.
    if (QFileInfo(path).size() > 0) {
        done(path);
        return;
    }
    auto waiting = m_waiting.find(name);
    if (waiting != m_waiting.end()) {
        waiting->append({context, std::move(done)});
        return;
    }
    // Entered before the process starts, so that finish() finds the caller however early the run
    // fails.
    m_waiting.insert(name, {{context, std::move(done)}});

    // Made under a private name and renamed, so that another process sharing
    // the folder never reads half a file.
    const QString partial = QDir(m_folder).filePath(
        QStringLiteral("%1.part-%2.mp4").arg(name).arg(QCoreApplication::applicationPid()));
    const QString seconds = QString::number(clip.seconds);
    const QString size = QStringLiteral("%1x%2").arg(clip.width).arg(clip.height);
    const QString picture = clip.colour.isValid()
                                ? QStringLiteral("color=c=0x%1:size=%2:rate=25:duration=%3").arg(clip.colour.name().mid(1), size, seconds)
                                : QStringLiteral("testsrc2=size=%1:rate=25:duration=%2").arg(size, seconds);
    // The output name ends in .mp4 because ffmpeg picks the container from it. -y overwrites a
    // partial file left under the same process id, -g 25 at 25 frames a second gives a keyframe at
    // least every second, and +faststart moves the index to the front so that playback can begin
    // before the whole file has arrived.
    const QStringList arguments{
        QStringLiteral("-nostdin"), QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"),
        QStringLiteral("-y"),
        QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
        picture,
        QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
        QStringLiteral("sine=frequency=440:sample_rate=44100:duration=%1").arg(seconds),
        QStringLiteral("-af"), QStringLiteral("volume=0.1"),
        QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-preset"), QStringLiteral("veryfast"),
        QStringLiteral("-profile:v"), QStringLiteral("baseline"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"),
        QStringLiteral("-g"), QStringLiteral("25"),
        QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-b:a"), QStringLiteral("48k"),
        QStringLiteral("-shortest"), QStringLiteral("-movflags"), QStringLiteral("+faststart"),
        partial,
    };
    auto *process = new QProcess(this);
    // The destructor reads this to remove the file of a run it kills.
    process->setProperty("partial", partial);
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    connect(process, &QProcess::finished, this, [this, process, name, path, partial](int code, QProcess::ExitStatus status) {
        process->deleteLater();
        bool made = status == QProcess::NormalExit && code == 0 && QFileInfo(partial).size() > 0;
        // QFile::rename does not overwrite, so it fails when the clip already exists.
        if (made && !QFile::rename(partial, path)) {
            // Another process got there first: its file is as good.
            QFile::remove(partial);
            made = QFileInfo(path).size() > 0;
        }
        if (!made) {
            QFile::remove(partial);
            qWarning("MediaGenerator: ffmpeg could not make %s", qPrintable(name));
        }
        finish(name, made ? path : QString());
    });
    connect(process, &QProcess::errorOccurred, this, [this, process, name](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return; // a crash also ends in finished()
        process->deleteLater();
        qWarning("MediaGenerator: ffmpeg cannot be started");
        // finished() does not follow a failed start, so the waiting callers are answered from
        // here.
        finish(name, QString());
    });
    process->start(QStringLiteral("ffmpeg"), arguments);
}

void MediaGenerator::finish(const QString &fileName, const QString &path)
{
    // Taken out before the calls, so a callback may ask for the same clip again: after a failure
    // that starts a new run instead of joining the ended one.
    const QList<Waiter> waiters = m_waiting.take(fileName);
    for (const Waiter &waiter : waiters) {
        if (waiter.context)
            waiter.done(path);
    }
}

// Writes to range only when it returns Partial; a malformed header counts as Whole.
MediaGenerator::RangeResult MediaGenerator::parseRange(const QByteArray &header, qint64 size, ByteRange *range)
{
    const QByteArray text = header.trimmed();
    if (!text.startsWith("bytes="))
        return RangeResult::Whole;
    const QByteArray ranges = text.mid(6).trimmed();
    if (ranges.contains(','))
        return RangeResult::Whole;
    const qsizetype dash = ranges.indexOf('-');
    if (dash < 0)
        return RangeResult::Whole;
    const QByteArray from = ranges.left(dash).trimmed();
    const QByteArray to = ranges.mid(dash + 1).trimmed();
    bool okFrom = true, okTo = true;
    if (from.isEmpty()) {
        // The last n bytes.
        const qint64 suffix = to.toLongLong(&okTo);
        if (!okTo || suffix < 0)
            return RangeResult::Whole;
        if (suffix == 0 || size == 0)
            return RangeResult::Unsatisfiable;
        // With 1000 bytes, "bytes=-300" gives 700 to 999, and a suffix of 5000 is cut to the whole
        // body, 0 to 999.
        range->first = qMax<qint64>(0, size - suffix);
        range->last = size - 1;
        return RangeResult::Partial;
    }
    const qint64 first = from.toLongLong(&okFrom);
    const qint64 last = to.isEmpty() ? size - 1 : to.toLongLong(&okTo);
    // An open end is left out of the order check, so "bytes=1000-" on 1000 bytes reaches the next
    // test and is Unsatisfiable, not Whole.
    if (!okFrom || !okTo || first < 0 || (!to.isEmpty() && last < first))
        return RangeResult::Whole;
    if (first >= size)
        return RangeResult::Unsatisfiable;
    range->first = first;
    // An end past the body is cut back: "bytes=900-5000" on 1000 bytes gives 900 to 999.
    range->last = qMin(last, size - 1);
    return RangeResult::Partial;
}
