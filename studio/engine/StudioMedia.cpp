// Work making: the temporary folder, the render by tool, "info.json" and the
// one rename that puts the work in place.
#include "StudioMedia.h"

#include "Errors.h"
#include "OffMain.h"
#include "StudioSpeech.h"

#include <QBuffer>
#include <QFile>
#include <QFuture>
#include <QImageReader>
#include <QSaveFile>

#include <QCoro/QCoroFuture>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>

namespace StudioMedia {

namespace {
QString systemError(int code)
{
    return fileFailureText(code);
}

QByteArray nativePath(const QString &path)
{
    return QFile::encodeName(path);
}

void writeAtomically(const QString &path, const QByteArray &bytes)
{
    errno = 0;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        const int code = errno;
        throw PlatformError(fileFailureText(file, code));
    }
}

// Moves the finished folder into place; an existing folder is never replaced.
void moveIntoPlace(const QString &from, const QString &to)
{
    const QByteArray source = nativePath(from), target = nativePath(to);
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
        return;
    if (errno != EINVAL && errno != ENOSYS)
        throw PlatformError(systemError(errno));
    // A file system without the no-replace flag: the target's name is a fresh
    // UUID, so test for it first.
    struct stat existing{};
    if (::lstat(target.constData(), &existing) == 0)
        throw PlatformError(systemError(EEXIST));
    if (::rename(source.constData(), target.constData()) != 0)
        throw PlatformError(systemError(errno));
}

// A JPEG's segments walked from the start: it is whole when its end marker
// follows the last scan. (The decoder itself fills a cut-off image with grey
// and reports success.)
bool jpegComplete(const QByteArray &bytes)
{
    const auto *data = reinterpret_cast<const unsigned char *>(bytes.constData());
    const qsizetype size = bytes.size();
    qsizetype i = 2; // after SOI
    while (i + 1 < size) {
        if (data[i] != 0xFF)
            return false;
        const unsigned char marker = data[i + 1];
        if (marker == 0xFF) { // fill byte
            ++i;
            continue;
        }
        if (marker == 0xD9)
            return true; // EOI
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            i += 2;
            continue;
        }
        if (i + 3 >= size)
            return false;
        const qsizetype length = (qsizetype(data[i + 2]) << 8) | data[i + 3];
        i += 2 + length;
        if (marker != 0xDA)
            continue;
        // Entropy-coded data runs to the next marker that is not a stuffed
        // zero or a restart marker.
        while (i + 1 < size && !(data[i] == 0xFF && data[i + 1] != 0x00 && !(data[i + 1] >= 0xD0 && data[i + 1] <= 0xD7)))
            ++i;
    }
    return false;
}

// The decoders of these formats turn a cut-off file into a partly grey picture.
bool wholeFile(const QByteArray &bytes, const QByteArray &format)
{
    if (format == "jpeg")
        return jpegComplete(bytes);
    if (format == "bmp" && bytes.size() >= 6) {
        const auto *data = reinterpret_cast<const unsigned char *>(bytes.constData());
        const quint32 declared = data[2] | (data[3] << 8) | (data[4] << 16) | (quint32(data[5]) << 24);
        return quint32(bytes.size()) >= declared;
    }
    return true;
}

void report(const MakeOptions &options, const QString &step)
{
    if (options.progress)
        options.progress(step);
}
}

QString suffixFor(StudioTool tool)
{
    switch (tool) {
    case StudioTool::motion:
        return QStringLiteral("mp4");
    case StudioTool::voice:
        return QStringLiteral("caf");
    case StudioTool::story:
        return QStringLiteral("txt");
    default:
        return QStringLiteral("png");
    }
}

void removeIfExists(const QString &path)
{
    std::error_code ec;
    std::filesystem::remove_all(std::filesystem::path(nativePath(path).toStdString()), ec);
}

QImage loadImage(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    // Bounded before the orientation is applied, so either side may be the long one.
    if (size.isValid() && std::max(size.width(), size.height()) > 1800)
        reader.setScaledSize(size.scaled(1800, 1800, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
    QImage image = wholeFile(bytes, reader.format()) ? reader.read() : QImage();
    if (image.isNull())
        throw APIError(QStringLiteral("这张图片无法读取"));
    if (std::max(image.width(), image.height()) > 1800)
        image = image.scaled(1800, 1800, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    image.setDevicePixelRatio(1);
    return image;
}

StudioWork makeNow(StudioTool tool, const QString &title, const QString &story, const QList<QImage> &photos,
                   const QString &style, const QString &layout, int seconds, float rate, const CancelToken &token,
                   const MakeOptions &options)
{
    StudioWork work;
    work.id = QUuid::createUuid();
    work.title = title;
    work.tool = StudioTools::rawValue(tool);
    work.suffix = suffixFor(tool);
    work.date = StudioWork::now(); // before any rendering

    const QString root = StudioWork::root();
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(nativePath(root).toStdString()), ec);
    if (ec)
        throw PlatformError(systemError(ec.value()));

    // A new folder, failing when anything has the name already.
    const QString temporary = root + QStringLiteral("/.") + work.idText();
    if (::mkdir(nativePath(temporary).constData(), 0755) != 0)
        throw PlatformError(systemError(errno));
    report(options, QStringLiteral("folder"));

    const QString media = temporary + QStringLiteral("/作品.") + work.suffix;
    try {
        switch (tool) {
        case StudioTool::story:
            writeAtomically(media, (title + QStringLiteral("\n\n") + story).toUtf8());
            break;
        case StudioTool::voice:
            StudioSpeech::create(options.synthesizer, options.speechLimit)->write(story, media, rate);
            break;
        case StudioTool::motion:
            if (photos.isEmpty() || photos.first().isNull())
                throw APIError(QStringLiteral("请选择照片"));
            writeMotion(photos.first(), media, seconds, layout == QStringLiteral("拉远"), token, options);
            break;
        default: {
            const QImage picture = renderPicture(tool, photos, style, layout, title);
            QByteArray png;
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            picture.save(&buffer, "PNG");
            if (png.isEmpty())
                throw APIError(QStringLiteral("图片编码失败"));
            errno = 0;
            QFile file(media);
            if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(png) != png.size()
                || !file.flush()) {
                const int code = errno;
                throw PlatformError(fileFailureText(file, code));
            }
            break;
        }
        }
        report(options, QStringLiteral("media"));
        token.throwIfCancelled();
        writeAtomically(temporary + QStringLiteral("/info.json"), work.infoJson());
        report(options, QStringLiteral("info"));
        moveIntoPlace(temporary, root + QLatin1Char('/') + work.idText());
        report(options, QStringLiteral("moved"));
    } catch (...) {
        removeIfExists(temporary);
        throw;
    }
    removeIfExists(temporary); // finds nothing after the move
    return work;
}

QCoro::Task<StudioWork> make(StudioTool tool, QString title, QString story, QList<QImage> photos, QString style,
                             QString layout, int seconds, float rate, CancelToken token, MakeOptions options)
{
    // The work and the future stay in named locals (see OffMain.h).
    auto work = [=] { return makeNow(tool, title, story, photos, style, layout, seconds, rate, token, options); };
    QFuture<OffMainOutcome<StudioWork>> done = runOffMain<StudioWork>(std::move(work));
    co_return valueOf(co_await done);
}
}
