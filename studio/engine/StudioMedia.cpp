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
#include <QMutex>
#include <QSaveFile>
#include <QSet>

#include <QCoro/QCoroFuture>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>

// libjpeg's headers need the standard types before them.
#include <jpeglib.h>
#include <jerror.h>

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

struct ScanCheck {
    jpeg_error_mgr base;
    std::jmp_buf failed;
    bool cutShort = false;
};

[[noreturn]] void scanCheckFailed(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<ScanCheck *>(info->err)->failed, 1);
}

void scanCheckMessage(j_common_ptr info, int level)
{
    // Only the entropy decoder running out of bits means missing pixels;
    // stray bytes between segments or a missing end marker do not.
    if (level < 0 && info->err->msg_code == JWRN_HIT_MARKER)
        reinterpret_cast<ScanCheck *>(info->err)->cutShort = true;
}

// A JPEG is whole when its scans decode to the last pixel with no data
// missing. (Qt's decoder fills a cut-off scan with grey and reports success.)
// Decoded at an eighth of the size: the entropy data is read all the same.
bool jpegComplete(const QByteArray &bytes)
{
    ScanCheck check;
    jpeg_decompress_struct info{};
    info.err = jpeg_std_error(&check.base);
    check.base.error_exit = scanCheckFailed;
    check.base.emit_message = scanCheckMessage;
    jpeg_create_decompress(&info);
    if (setjmp(check.failed)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char *>(bytes.constData()), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&info, TRUE);
    info.scale_num = 1;
    info.scale_denom = 8;
    info.dct_method = JDCT_IFAST;
    jpeg_start_decompress(&info);
    JSAMPARRAY row = (*info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE,
                                               info.output_width * info.output_components, 1);
    while (info.output_scanline < info.output_height)
        jpeg_read_scanlines(&info, row, 1);
    const bool whole = !check.cutShort;
    jpeg_destroy_decompress(&info);
    return whole;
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

// The temporary folders of the makes running in this process. A make enters
// its folder before creating it and leaves it once the folder is gone; the
// clean-up of half-made works looks here under the same lock.
QMutex makingMutex;
QSet<QString> making;

struct Making {
    explicit Making(const QString &folder) : folder(folder)
    {
        QMutexLocker lock(&makingMutex);
        making.insert(folder);
    }
    ~Making()
    {
        QMutexLocker lock(&makingMutex);
        making.remove(folder);
    }
    Making(const Making &) = delete;
    Making &operator=(const Making &) = delete;
    const QString folder;
};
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
    const Making inProgress(temporary);
    if (::mkdir(nativePath(temporary).constData(), 0700) != 0)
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

void removeHalfMade(const std::function<bool()> &stopped)
{
    namespace fs = std::filesystem;
    const QString root = StudioWork::root();
    std::error_code ec;
    fs::directory_iterator entries(fs::path(nativePath(root).toStdString()), ec);
    if (ec)
        return; // the listing reports it
    const auto dayAgo = fs::file_time_type::clock::now() - std::chrono::hours(24);
    for (const fs::directory_iterator end; entries != end; entries.increment(ec)) {
        if (ec || (stopped && stopped()))
            return;
        const QString name = QFile::decodeName(entries->path().filename().c_str());
        if (!name.startsWith(QLatin1Char('.')) || !StudioWork::parseId(name.mid(1)))
            continue;
        // A folder (not a link) untouched for a day: no make is writing it.
        const fs::file_status status = entries->symlink_status(ec);
        if (ec || !fs::is_directory(status))
            continue;
        const fs::file_time_type changed = entries->last_write_time(ec);
        if (ec || changed > dayAgo)
            continue;
        const QString path = root + QLatin1Char('/') + name;
        QMutexLocker lock(&makingMutex);
        if (!making.contains(path))
            removeIfExists(path);
    }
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
