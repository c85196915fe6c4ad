/*
 * Checks a picked photo by its bytes and classifies files by MIME type. A read passes three gates
 * in order: the reported size, the size really read, then the format found in the content. Each
 * refusal is thrown as APIError, so a returned array has passed all three.
 */
#include "LimitedImage.h"

#include "Errors.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QMimeDatabase>

#include <cerrno>

namespace {
QString tooLarge(int maxMB)
{
    return QStringLiteral("单张图片不能超过 %1 MB").arg(maxMB);
}
}

std::optional<qint64> reportedFileSize(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists() || !info.isFile())
        return std::nullopt;
    return info.size();
}

QByteArray readLimitedImage(const QString &path, int maxMB)
{
    return readLimitedImage(path, maxMB, reportedFileSize(path));
}

QByteArray readLimitedImage(const QString &path, int maxMB, std::optional<qint64> reportedSize)
{
    // For maxMB 10 this is 10485760 bytes, and a file of exactly that size passes. The cast comes
    // first so the product is computed in 64 bits.
    const qint64 limit = qint64(maxMB) * 1024 * 1024;
    // Refuses an oversized file before opening it; an unreported size goes on to the read.
    if (reportedSize && *reportedSize > limit)
        throw APIError(tooLarge(maxMB));

    QByteArray data;
    {
        // Cleared so that a failure below does not pick up an error code left by an earlier call.
        errno = 0;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            const int code = errno;
            throw APIError(fileFailureText(file, code));
        }
        // Never more than one byte past the limit, however large the file is.
        data = file.read(limit + 1);
        if (file.error() != QFileDevice::NoError) {
            const int code = errno;
            throw APIError(fileFailureText(file, code));
        }
    }
    // The attribute may be missing or smaller than the content.
    if (data.size() > limit)
        throw APIError(tooLarge(maxMB));

    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    const QByteArray format = QImageReader::imageFormat(&buffer);
    if (format != "jpeg" && format != "png")
        throw APIError(QStringLiteral("请选择 JPG 或 PNG 图片"));
    return data;
}

namespace {
PickedContent contentOf(const QMimeType &type)
{
    PickedContent content;
    const auto conforms = [&type](const QString &prefix) {
        if (type.name().startsWith(prefix))
            return true;
        // Parents count too, so a type filed under another prefix still conforms when it derives
        // from an image or video type.
        for (const QString &parent : type.allAncestors()) {
            if (parent.startsWith(prefix))
                return true;
        }
        return false;
    };
    content.image = conforms(QStringLiteral("image/"));
    content.movie = conforms(QStringLiteral("video/"));
    return content;
}
}

PickedContent pickedContent(const QString &path)
{
    return contentOf(QMimeDatabase().mimeTypeForFile(path, QMimeDatabase::MatchContent));
}

PickedContent namedContent(const QString &path)
{
    return contentOf(QMimeDatabase().mimeTypeForFile(path, QMimeDatabase::MatchExtension));
}
