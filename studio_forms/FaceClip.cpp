/*
 * Turns a movie file into one upright PNG of its first decodable frame plus its duration, using
 * libav. importMovie checks the file size, lets readFirstFrame open, decode, scale and rotate,
 * then encodes the result. One Interrupt object carries the deadline and the cancel flag through
 * the whole read: libav polls it during I/O and the decode loop polls it between packets.
 * Resources are mostly held by unique_ptr guards, so a throw at any of the many checks releases
 * them.
 */
#include "FaceClip.h"

#include "Errors.h"
#include "LimitedImage.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QTransform>

#include <cmath>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

namespace {
const QString sizeText = QStringLiteral("视频大小需在 50 MB 以内");
const QString noVideoText = QStringLiteral("素材缺少视频画面");
const QString durationText = QStringLiteral("视频时长需在 30 秒以内");
const QString noFrameText = QStringLiteral("无法读取视频首帧");
const QString unreadableText = QStringLiteral("这个视频无法打开");
const QString undecodableText = QStringLiteral("这个视频的画面无法解码");
const QString timeoutText = QStringLiteral("读取视频超时");

// Shared by the libav callback and the decode loop. The deadline is in milliseconds from the start
// of the clock, and `fired` stays set once raised, so a later check still knows that a read was
// cut short.
struct Interrupt {
    QElapsedTimer clock;
    qint64 deadline = 0;
    std::shared_ptr<std::atomic_bool> cancel;
    bool fired = false;
};

// libav calls this during blocking I/O and gives up when it returns nonzero. Cancelling sets
// `fired` just as the deadline does; failOpen tells the two apart.
int interrupted(void *opaque)
{
    auto *state = static_cast<Interrupt *>(opaque);
    if ((state->cancel && state->cancel->load()) || state->clock.elapsed() > state->deadline)
        state->fired = true;
    return state->fired ? 1 : 0;
}

// The libav free functions take the address of a pointer so they can null it. Each deleter passes
// the address of its own parameter, which is enough because the unique_ptr is done with the value.
struct FormatCloser {
    void operator()(AVFormatContext *context) const { avformat_close_input(&context); }
};
struct CodecCloser {
    void operator()(AVCodecContext *context) const { avcodec_free_context(&context); }
};
struct PacketCloser {
    void operator()(AVPacket *packet) const { av_packet_free(&packet); }
};
struct FrameCloser {
    void operator()(AVFrame *frame) const { av_frame_free(&frame); }
};
struct DictionaryCloser {
    void operator()(AVDictionary *dictionary) const { av_dict_free(&dictionary); }
};

[[noreturn]] void failOpen(const Interrupt &interrupt)
{
    // Cancellation is tested first because it also raises `fired` and would otherwise be reported
    // as a timeout.
    if (interrupt.cancel && interrupt.cancel->load())
        throw CancelledError();
    throw APIError(interrupt.fired ? timeoutText : unreadableText);
}

// The display matrix (16.16 fixed point, 2.30 for the last column) as the
// linear part of a QTransform: rotation and flips, no translation.
std::optional<QTransform> displayTransform(const AVStream *stream)
{
    size_t size = 0;
    const uint8_t *data = av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, &size);
    if (!data || size < 9 * sizeof(int32_t))
        return std::nullopt;
    const auto *matrix = reinterpret_cast<const int32_t *>(data);
    const auto fixed = [](int32_t value) { return double(value) / 65536.0; };
    // The matrix is stored by rows of three, so entries 0, 1, 3 and 4 form the linear part. A
    // quarter turn stored as 0, 65536, -65536, 0 gives a=0, b=1, c=-1, d=0 with determinant 1. A
    // determinant near zero would flatten the picture and divide by almost nothing below, so it
    // counts as no transform.
    const double a = fixed(matrix[0]), b = fixed(matrix[1]), c = fixed(matrix[3]), d = fixed(matrix[4]);
    if (!std::isfinite(a) || !std::isfinite(b) || !std::isfinite(c) || !std::isfinite(d) || std::abs(a * d - b * c) < 1e-6)
        return std::nullopt;
    // Only the direction counts: scale it out so the frame keeps its pixels.
    const double scale = std::sqrt(std::abs(a * d - b * c));
    QTransform transform(a / scale, b / scale, c / scale, d / scale, 0, 0);
    // A pure enlargement ends here: a=d=2 has determinant 4 and scale 2, which leaves the identity
    // and so nothing to apply.
    if (transform.isIdentity())
        return std::nullopt;
    return transform;
}

QSize fitted(QSize size, int side)
{
    if (size.width() <= side && size.height() <= side)
        return size;
    // 1920 x 1080 with side 720 becomes 720 x 405. A very thin picture such as 5000 x 2 would
    // round to a height of 0, so each side is kept at 1 or more.
    return size.scaled(side, side, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
}
}

FaceClip FaceClip::importMovie(const QString &path)
{
    return importMovie(path, reportedFileSize(path), Limits{});
}

FaceClip FaceClip::importMovie(const QString &path, std::optional<qint64> reportedSize, const Limits &limits)
{
    // Checked before the file is opened. An unknown or zero size is refused, and exactly 52428800
    // bytes still passes.
    if (!reportedSize || *reportedSize < 1 || *reportedSize > maxBytes)
        throw APIError(sizeText);
    const Frame first = readFirstFrame(path, limits);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    // The null test comes first so that no encoding is tried on a missing picture; an empty buffer
    // after a save counts as a failure too.
    if (first.image.isNull() || !first.image.save(&buffer, "PNG") || png.isEmpty())
        throw APIError(noFrameText);
    return FaceClip{png, first.seconds};
}

FaceClip::Frame FaceClip::readFirstFrame(const QString &path, const Limits &limits)
{
    // libav keeps a pointer to this object inside the format context. It is declared before the
    // context's guard, so it is destroyed after it and the pointer stays valid while the file is
    // closed.
    Interrupt interrupt;
    interrupt.clock.start();
    interrupt.deadline = limits.deadline.count();
    interrupt.cancel = limits.cancel;

    AVFormatContext *raw = avformat_alloc_context();
    if (!raw)
        throw APIError(unreadableText);
    // The context is allocated by hand so the callback is in place before avformat_open_input does
    // its first read.
    raw->interrupt_callback = AVIOInterruptCB{&interrupted, &interrupt};

    AVDictionary *options = nullptr;
    // Only plain files, only the MP4/QuickTime family, and no references
    // from inside the file to other files.
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    av_dict_set(&options, "format_whitelist", "mov,mp4,m4a,3gp,3g2,mj2", 0);
    av_dict_set(&options, "enable_drefs", "0", 0);
    av_dict_set(&options, "use_absolute_path", "0", 0);
    // avformat_open_input may replace the dictionary with one holding the options it did not use,
    // so the guard takes the pointer only after that call.
    std::unique_ptr<AVDictionary, DictionaryCloser> optionsGuard(nullptr);
    // The "file:" prefix keeps a name with a colon from naming another protocol.
    const QByteArray url = "file:" + QFile::encodeName(path);
    const AVInputFormat *mov = av_find_input_format("mov");
    // Naming the demuxer skips format probing, so the file's content cannot select another one.
    const int opened = avformat_open_input(&raw, url.constData(), mov, &options);
    optionsGuard.reset(options);
    if (opened < 0)
        failOpen(interrupt); // avformat_open_input freed the context
    std::unique_ptr<AVFormatContext, FormatCloser> format(raw);

    // Video tracks: cover art is a picture attached to the file, not a track.
    int videoIndex = -1;
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        const AVStream *stream = format->streams[i];
        // The first track that passes wins; any later video tracks are ignored.
        if (stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && !(stream->disposition & AV_DISPOSITION_ATTACHED_PIC)) {
            videoIndex = int(i);
            break;
        }
    }
    if (videoIndex < 0)
        throw APIError(noVideoText);
    AVStream *stream = format->streams[videoIndex];

    // The file's duration: the longest of its tracks.
    double seconds = std::numeric_limits<double>::quiet_NaN();
    if (format->duration != AV_NOPTS_VALUE && format->duration > 0)
        seconds = double(format->duration) / AV_TIME_BASE;
    // The duration is in units of AV_TIME_BASE, so 12500000 becomes 12.5 seconds. Exactly 30
    // passes. An unknown duration stays NaN and is refused here.
    if (!std::isfinite(seconds) || seconds <= 0 || seconds > maxSeconds)
        throw APIError(durationText);

    const AVCodecParameters *parameters = stream->codecpar;
    // The container may leave the size to the bitstream; the decoder's own
    // pixel cap guards what it allocates.
    if (qint64(parameters->width) * parameters->height > limits.maxPixels)
        throw APIError(undecodableText);
    const AVCodec *codec = avcodec_find_decoder(parameters->codec_id);
    if (!codec)
        throw APIError(undecodableText);
    std::unique_ptr<AVCodecContext, CodecCloser> decoder(avcodec_alloc_context3(codec));
    if (!decoder || avcodec_parameters_to_context(decoder.get(), parameters) < 0)
        throw APIError(undecodableText);
    // Frame threading would hold back output until more packets had gone in, while only the first
    // frame is wanted.
    decoder->thread_count = 1;
    // Set before avcodec_open2, so the cap already holds when the decoder starts up.
    av_opt_set_int(decoder.get(), "max_pixels", limits.maxPixels, 0);
    if (avcodec_open2(decoder.get(), codec, nullptr) < 0)
        throw APIError(undecodableText);

    std::unique_ptr<AVPacket, PacketCloser> packet(av_packet_alloc());
    std::unique_ptr<AVFrame, FrameCloser> frame(av_frame_alloc());
    if (!packet || !frame)
        throw APIError(undecodableText);

    bool decoded = false;
    bool draining = false;
    int packets = 0;
    // Each pass sends at most one packet and then asks for a frame. EAGAIN means the decoder needs
    // more input, so the loop reads on. At the end of the file a null packet puts the decoder into
    // draining, which releases frames it had buffered; if none comes out then, decoding has
    // failed.
    while (!decoded) {
        // The libav callback covers only I/O, so time spent decoding is checked here.
        if (interrupted(&interrupt))
            failOpen(interrupt);
        if (!draining) {
            const int read = av_read_frame(format.get(), packet.get());
            if (read < 0) {
                // An interrupted read also returns an error and must not pass for the end of the
                // file. Other read errors do count as the end, so a truncated file can still yield
                // a frame already buffered.
                if (interrupt.fired)
                    failOpen(interrupt);
                draining = true;
                avcodec_send_packet(decoder.get(), nullptr);
            } else {
                const bool mine = packet->stream_index == videoIndex;
                if (mine) {
                    // Counts only packets of the chosen track: with a limit of 2000, the 2001st
                    // fails. Packets of other tracks are held in check by the deadline.
                    if (++packets > limits.maxPackets)
                        throw APIError(undecodableText);
                    const int sent = avcodec_send_packet(decoder.get(), packet.get());
                    if (sent < 0 && sent != AVERROR(EAGAIN)) {
                        av_packet_unref(packet.get());
                        continue; // a damaged packet; the next key frame may decode
                    }
                }
                av_packet_unref(packet.get());
                if (!mine)
                    continue;
            }
        }
        const int received = avcodec_receive_frame(decoder.get(), frame.get());
        if (received == 0)
            decoded = true;
        else if (received == AVERROR(EAGAIN) && !draining)
            continue;
        else
            throw APIError(undecodableText);
    }
    // The decoded size may differ from the one the container declared, so it is checked again
    // before any scaling buffer is sized from it.
    if (frame->width <= 0 || frame->height <= 0 || qint64(frame->width) * frame->height > limits.maxPixels)
        throw APIError(undecodableText);

    // Scale once, straight to the size the upright picture will have.
    QSize stored(frame->width, frame->height);
    const AVRational aspect = frame->sample_aspect_ratio.num > 0 ? frame->sample_aspect_ratio : parameters->sample_aspect_ratio;
    // Pixels need not be square: 720 x 576 with an aspect of 16:15 is shown 768 wide. The frame's
    // own ratio is preferred to the container's.
    if (aspect.num > 0 && aspect.den > 0 && aspect.num != aspect.den)
        stored.setWidth(qMax(1, int(std::lround(double(stored.width()) * aspect.num / aspect.den))));
    const std::optional<QTransform> transform = displayTransform(stream);
    const QRect uprightBounds = transform ? transform->mapRect(QRect(QPoint(0, 0), stored)) : QRect(QPoint(0, 0), stored);
    // The limit applies to the upright picture. A 1920 x 1080 frame with a quarter turn has
    // upright bounds of 1080 x 1920 and a target of 405 x 720; the factor 0.375 then gives a
    // stored size of 720 x 405, which the turn brings to the target.
    const QSize target = fitted(uprightBounds.size(), maxSide);
    // The stored-orientation size whose transform has `target` as its bounds.
    QSize scaled = stored;
    if (target != uprightBounds.size()) {
        const double factor = double(target.width()) / uprightBounds.width();
        scaled = QSize(qMax(1, int(std::lround(stored.width() * factor))), qMax(1, int(std::lround(stored.height() * factor))));
    }

    SwsContext *sws = sws_getContext(frame->width, frame->height, AVPixelFormat(frame->format), scaled.width(),
                                     scaled.height(), AV_PIX_FMT_RGB32, SWS_BICUBIC, nullptr, nullptr, nullptr);
    if (!sws)
        throw APIError(undecodableText);
    // The scaler may write a little past the end of a line: it gets a padded
    // buffer of its own, copied into the picture afterwards.
    uint8_t *planes[4] = {nullptr, nullptr, nullptr, nullptr};
    int strides[4] = {0, 0, 0, 0};
    if (av_image_alloc(planes, strides, scaled.width(), scaled.height() + 1, AV_PIX_FMT_RGB32, 64) < 0) {
        sws_freeContext(sws);
        throw APIError(undecodableText);
    }
    const int rows = sws_scale(sws, frame->data, frame->linesize, 0, frame->height, planes, strides);
    sws_freeContext(sws);
    QImage image;
    // The QImage made here only borrows the scaler's buffer, so copy() must come before that
    // buffer is freed.
    if (rows > 0)
        image = QImage(planes[0], scaled.width(), scaled.height(), strides[0], QImage::Format_RGB32).copy();
    // Freed before the null check, so the throw below leaks nothing. The first plane's pointer
    // owns the whole allocation.
    av_freep(&planes[0]);
    if (image.isNull())
        throw APIError(undecodableText);

    if (transform) {
        // For quarter turns and flips either m11 or m12 is zero, so pixels move without blending
        // and the fast mode loses nothing. At 45 degrees the product is 0.5 and smoothing is
        // needed.
        const bool rightAngle = std::abs(transform->m11() * transform->m12()) < 1e-9;
        image = image.transformed(*transform, rightAngle ? Qt::FastTransformation : Qt::SmoothTransformation);
        // Rounding during the rotation can push a side slightly past the limit, so the result is
        // fitted once more.
        if (image.width() > maxSide || image.height() > maxSide)
            image = image.scaled(fitted(image.size(), maxSide), Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    return Frame{image, seconds};
}
