/*
 * Turns a CAF file into a 16-bit WAV copy that is kept and reused. copyPath() derives a fixed name
 * from the source file's state, and playableCopy() returns that file if it has content or else
 * converts the samples through libsndfile. The result appears under its final name only once it is
 * complete.
 */
#include "SpeechAudio.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QUuid>

#include "SoundFile.h"
#include "StudioWork.h"

#include <vector>

namespace {
// Closes the handle on every way out of playableCopy(); a failed open leaves it null, and there is
// nothing to close.
struct SoundFile {
    SNDFILE *handle = nullptr;
    ~SoundFile()
    {
        if (handle)
            soundFileLibrary()->close(handle);
    }
};
}

namespace SpeechAudio {
QString copyPath(const QString &cafPath)
{
    const QFileInfo info(cafPath);
    // Named by the file's path and time, so a changed file gets a new copy.
    const QByteArray key = QFile::encodeName(info.absoluteFilePath()) + '\n'
                           + QByteArray::number(info.lastModified().toMSecsSinceEpoch()) + '\n'
                           + QByteArray::number(info.size());
    return StudioWork::audioCopyFolder() + QLatin1Char('/') + QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Sha1).toHex())
           + QStringLiteral(".wav");
}

QString playableCopy(const QString &cafPath)
{
    if (!QFileInfo::exists(cafPath))
        return {};
    const QString target = copyPath(cafPath);
    // A missing file has size 0 as well, so this one test covers both no copy and an empty one.
    if (QFileInfo(target).size() > 0)
        return target;

    const SoundFileLibrary *sf = soundFileLibrary();
    if (!sf)
        return {};
    SF_INFO inInfo{};
    SoundFile input;
    input.handle = sf->open(QFile::encodeName(cafPath).constData(), SFM_READ, &inInfo);
    if (!input.handle || inInfo.channels <= 0 || inInfo.samplerate <= 0)
        return {};

    QDir().mkpath(QFileInfo(target).absolutePath());
    // Written beside the target and renamed, so a half copy is never played.
    const QString partial = target + QLatin1Char('.') + QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".part");
    SF_INFO outInfo{};
    outInfo.samplerate = inInfo.samplerate;
    outInfo.channels = inInfo.channels;
    outInfo.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    {
        SoundFile output;
        output.handle = sf->open(QFile::encodeName(partial).constData(), SFM_WRITE, &outInfo);
        if (!output.handle)
            return {};
        // Room for 4096 frames, where a frame holds one sample per channel: stereo needs 8192
        // shorts.
        std::vector<short> buffer(size_t(4096) * size_t(inInfo.channels));
        for (;;) {
            const sf_count_t frames = sf->readf(input.handle, buffer.data(), 4096);
            if (frames <= 0)
                break;
            if (sf->writef(output.handle, buffer.data(), frames) != frames) {
                QFile::remove(partial);
                return {};
            }
        }
    }
    // QFile::rename() does not overwrite, so an empty or newly made target has to go first.
    QFile::remove(target);
    if (!QFile::rename(partial, target)) {
        QFile::remove(partial);
        return {};
    }
    return target;
}
}
