#include "WatchPosters.h"
#include "API.h"

#include <QBuffer>
#include <QCoro/QCoroFuture>
#include <QCoro/QCoroNetworkReply>
#include <QCoro/QCoroSignal>
#include <QFile>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QQmlEngine>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

// One download in flight; every asker of its address waits for its result.
class WatchPosters::Flight : public QObject {
    Q_OBJECT
public:
    void finish(const QImage &image)
    {
        result = image;
        done = true;
        emit finished();
    }
    QImage result;
    bool done = false;

signals:
    void finished();
};

WatchPosters::WatchPosters(QObject *parent) : QObject(parent)
{
    m_cache.setMaxCost(costLimit);
}

WatchPosters &WatchPosters::shared()
{
    static WatchPosters *instance = new WatchPosters();
    return *instance;
}

WatchPosters *WatchPosters::create(QQmlEngine *, QJSEngine *)
{
    WatchPosters *instance = &shared();
    QQmlEngine::setObjectOwnership(instance, QQmlEngine::CppOwnership);
    return instance;
}

QImage WatchPosters::cachedImage(const QUrl &url)
{
    const QImage *hit = m_cache.object(url);
    return hit ? *hit : QImage();
}

void WatchPosters::removeAllObjects()
{
    m_cache.clear();
}

QCoro::Task<QImage> WatchPosters::image(QUrl url)
{
    Q_ASSERT(QThread::currentThread() == thread());
    if (const QImage *hit = m_cache.object(url))
        co_return *hit;

    if (QSharedPointer<Flight> flight = m_fetching.value(url)) {
        // Someone else's download: wait for it and leave the books to it.
        if (!flight->done)
            co_await qCoro(flight.get(), &Flight::finished);
        co_return flight->result;
    }

    auto flight = QSharedPointer<Flight>::create();
    m_fetching.insert(url, flight);
    const QImage result = co_await fetch(url);
    if (!result.isNull()) {
        const qint64 cost = costOf(result);
        // QCache drops an object dearer than the whole limit; so would the
        // platform cache, so that is fine.
        m_cache.insert(url, new QImage(result), cost);
    }
    if (m_fetching.value(url) == flight)
        m_fetching.remove(url);
    flight->finish(result);
    co_return result;
}

QCoro::Task<QImage> WatchPosters::fetch(QUrl url)
{
    QNetworkRequest request(url);
    request.setTransferTimeout(int(API::idleTimeout().count()));
    // HTTP/1.1, as the API's requests (an aborted HTTP/2 start stalls the rest).
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    // Covers carry no token, so they may follow a redirect to another host
    // (never from https down to http).
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply *reply = API::network()->get(request);
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> guard(reply, [](QNetworkReply *r) { r->deleteLater(); });
    API::limitReplySize(reply, maxCoverBytes);
    co_await reply;
    if (API::replyTooLarge(reply))
        co_return QImage();

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid() || status.toInt() < 200 || status.toInt() > 299)
        co_return QImage();
    if (reply->error() != QNetworkReply::NoError)
        co_return QImage();
    const QByteArray bytes = reply->readAll();
    guard.reset();
    if (bytes.isEmpty())
        co_return QImage();
    QFuture<QImage> decoding = QtConcurrent::run(&WatchPosters::decodeCover, bytes, maxPixelSize);
    co_return co_await decoding;
}

namespace {
struct JpegErrors {
    jpeg_error_mgr manager;
    std::jmp_buf exit;
};

[[noreturn]] void leaveOnError(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<JpegErrors *>(info->err)->exit, 1);
}

// The two steps that may fail inside libjpeg: each sets its own way out and
// holds nothing a jump would have to destroy.
bool startShrunk(jpeg_decompress_struct *info, JpegErrors *errors, const QByteArray &bytes, int targetWidth,
                 int targetHeight)
{
    if (setjmp(errors->exit))
        return false;
    jpeg_mem_src(info, reinterpret_cast<const unsigned char *>(bytes.constData()), (unsigned long)(bytes.size()));
    if (jpeg_read_header(info, TRUE) != JPEG_HEADER_OK || info->jpeg_color_space == JCS_CMYK
        || info->jpeg_color_space == JCS_YCCK)
        return false;
    // The smallest of 1/8, 1/4, 1/2 and 1 whose picture still covers the
    // target: those are the decoder's fast sizes (other eighths cost more
    // than the whole picture).
    unsigned denominator = 8;
    while (denominator > 1
           && ((info->image_width + denominator - 1) / denominator < unsigned(targetWidth)
               || (info->image_height + denominator - 1) / denominator < unsigned(targetHeight)))
        denominator /= 2;
    info->scale_num = 1;
    info->scale_denom = denominator;
    // Straight into the pixel layout of the image: no conversion pass.
    info->out_color_space = JCS_EXT_BGRX;
    jpeg_start_decompress(info);
    return true;
}

bool readShrunk(jpeg_decompress_struct *info, JpegErrors *errors, uchar *bits, qsizetype bytesPerLine)
{
    if (setjmp(errors->exit))
        return false;
    while (info->output_scanline < info->output_height) {
        JSAMPROW row = bits + qsizetype(info->output_scanline) * bytesPerLine;
        jpeg_read_scanlines(info, &row, 1);
    }
    jpeg_finish_decompress(info);
    return true;
}

// A JPEG shrunk to `target` (both sides at most the stored ones): libjpeg
// decodes straight into the image's pixels, shrinking by halves while it
// decodes as far as the target allows, and a smooth pass makes the exact
// size. Null for anything it does not handle
// (CMYK, a broken file), which the general path then takes.
QImage shrinkJpeg(const QByteArray &bytes, QSize target)
{
    jpeg_decompress_struct info{};
    JpegErrors errors{};
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = leaveOnError;
    // A damaged cover is no news worth a line on the console.
    errors.manager.output_message = [](j_common_ptr) {};
    jpeg_create_decompress(&info);
    QImage image;
    if (startShrunk(&info, &errors, bytes, target.width(), target.height())) {
        image = QImage(int(info.output_width), int(info.output_height), QImage::Format_RGB32);
        if (image.isNull() || !readShrunk(&info, &errors, image.bits(), image.bytesPerLine()))
            image = QImage();
    }
    jpeg_destroy_decompress(&info);
    if (image.isNull() || image.size() == target)
        return image;
    return image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}
}

QImage WatchPosters::decodeCover(const QByteArray &bytes, int maxSide)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    const QSize stored = reader.size();
    if (!stored.isValid() || stored.isEmpty())
        return {};
    // Decoding straight at the target size: the JPEG decoder scales while it
    // decodes instead of making the full picture first.
    // A cover that fits is decoded as it is: no scaling pass for nothing.
    if (std::max(stored.width(), stored.height()) > maxSide) {
        QSize target = stored;
        target.scale(maxSide, maxSide, Qt::KeepAspectRatio);
        target = target.expandedTo(QSize(1, 1));
        // Qt's own JPEG path decodes, converts and then scales: slower than
        // a plain decode for a phone-sized cover.
        // A turned picture keeps the general path, which also turns it.
        if (reader.format() == "jpeg" && reader.transformation() == QImageIOHandler::TransformationNone) {
            const QImage shrunk = shrinkJpeg(bytes, target);
            if (!shrunk.isNull())
                return shrunk;
        }
        reader.setScaledSize(target);
    }
    QImage image;
    if (!reader.read(&image))
        return {};
    return image;
}

QString WatchPosters::starterCoverPath(qint64 filmId)
{
    return QStringLiteral(":/StarterCovers/%1.jpg").arg(filmId);
}

QImage WatchPosters::starterCover(qint64 filmId)
{
    const QString path = starterCoverPath(filmId);
    if (!QFile::exists(path))
        return {};
    return QImage(path);
}

#include "WatchPosters.moc"
