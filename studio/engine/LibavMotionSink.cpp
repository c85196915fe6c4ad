// The zoom video's writer: libx264 through libavcodec into an MP4 file.
#include "MotionSink.h"
#include "Errors.h"

#include <QFile>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <cerrno>
#include <mutex>

namespace {
// The writer's own text where the file system refused (a full disk, a
// read-only folder); none for the encoder's own failures, which take the
// engine's fixed text. libav's texts are English.
QString avText(int code)
{
    switch (AVUNERROR(code)) {
    case ENOSPC:
    case EDQUOT:
    case EROFS:
    case EACCES:
    case EPERM:
    case ENOENT:
    case EFBIG:
    case EIO:
        return fileFailureText(AVUNERROR(code));
    default:
        return {};
    }
}

class LibavMotionSink final : public MotionSink {
public:
    LibavMotionSink(const QString &path, const QByteArray &preset) : m_path(QFile::encodeName(path)), m_preset(preset)
    {
        // The encoder's progress chatter is not ours to print.
        static std::once_flag quiet;
        std::call_once(quiet, [] { av_log_set_level(AV_LOG_ERROR); });
    }

    ~LibavMotionSink() override
    {
        closeFile();
        sws_freeContext(m_sws);
        av_frame_free(&m_bgra);
        av_frame_free(&m_yuv);
        av_packet_free(&m_packet);
        avcodec_free_context(&m_codec);
        avformat_free_context(m_format);
    }

    bool create() override
    {
        const int result = avformat_alloc_output_context2(&m_format, nullptr, "mp4", m_path.constData());
        if (result < 0 || !m_format) {
            m_error = avText(result < 0 ? result : AVERROR_UNKNOWN);
            return false;
        }
        return true;
    }

    bool addVideoInput(int width, int height, int fps) override
    {
        const AVCodec *encoder = avcodec_find_encoder(AV_CODEC_ID_H264);
        if (!encoder)
            return false;
        m_codec = avcodec_alloc_context3(encoder);
        if (!m_codec)
            return false;
        m_width = width;
        m_height = height;
        m_codec->width = width;
        m_codec->height = height;
        m_codec->time_base = AVRational{1, fps};
        m_codec->framerate = AVRational{fps, 1};
        m_codec->pix_fmt = AV_PIX_FMT_YUV420P;
        // Tagged, so that players do not guess: BT.601 in limited range, as
        // the conversion in preparePool() writes it.
        m_codec->color_primaries = AVCOL_PRI_SMPTE170M;
        m_codec->color_trc = AVCOL_TRC_SMPTE170M;
        m_codec->colorspace = AVCOL_SPC_SMPTE170M;
        m_codec->color_range = AVCOL_RANGE_MPEG;
        // libavcodec would run x264 on one thread; x264's own default picks
        // the thread count from the machine.
        m_codec->thread_count = 0;
        if (m_format->oformat->flags & AVFMT_GLOBALHEADER)
            m_codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        // x264's own default ("medium") spends four times the work on a
        // short clip of a still; a device encoder is real-time and light.
        av_opt_set(m_codec->priv_data, "preset", m_preset.isEmpty() ? "veryfast" : m_preset.constData(), 0);
        if (avcodec_open2(m_codec, encoder, nullptr) < 0)
            return false;
        m_stream = avformat_new_stream(m_format, nullptr);
        if (!m_stream)
            return false;
        m_stream->time_base = m_codec->time_base;
        return avcodec_parameters_from_context(m_stream->codecpar, m_codec) >= 0;
    }

    bool startWriting() override
    {
        int result = avio_open(&m_format->pb, m_path.constData(), AVIO_FLAG_WRITE);
        if (result < 0) {
            m_error = avText(result);
            return false;
        }
        result = avformat_write_header(m_format, nullptr);
        if (result < 0) {
            m_error = avText(result);
            return false;
        }
        m_writing = true;
        return true;
    }

    bool preparePool() override
    {
        m_bgra = av_frame_alloc();
        m_yuv = av_frame_alloc();
        m_packet = av_packet_alloc();
        if (!m_bgra || !m_yuv || !m_packet)
            return false;
        m_bgra->format = AV_PIX_FMT_BGRA;
        m_bgra->width = m_width;
        m_bgra->height = m_height;
        m_yuv->format = AV_PIX_FMT_YUV420P;
        m_yuv->width = m_width;
        m_yuv->height = m_height;
        if (av_frame_get_buffer(m_bgra, 32) < 0 || av_frame_get_buffer(m_yuv, 32) < 0)
            return false;
        m_sws = sws_getContext(m_width, m_height, AV_PIX_FMT_BGRA, m_width, m_height, AV_PIX_FMT_YUV420P,
                               SWS_BICUBIC, nullptr, nullptr, nullptr);
        if (!m_sws)
            return false;
        // Full-range RGB in, the tagged BT.601 limited range out.
        const int *bt601 = sws_getCoefficients(SWS_CS_ITU601);
        return sws_setColorspaceDetails(m_sws, bt601, 1, bt601, 0, 0, 1 << 16, 1 << 16) >= 0;
    }

    // Packets are drained after every frame, so the encoder always takes the next one.
    bool isReadyForMoreData() override { return m_writing; }
    bool isWriting() const override { return m_writing; }
    QString error() const override { return m_error; }

    unsigned char *lockBuffer(int &bytesPerLine) override
    {
        if (av_frame_make_writable(m_bgra) < 0)
            return nullptr;
        bytesPerLine = m_bgra->linesize[0];
        return m_bgra->data[0];
    }

    void unlockBuffer() override {}

    bool append(int index) override
    {
        if (av_frame_make_writable(m_yuv) < 0)
            return fail(AVERROR(ENOMEM));
        sws_scale(m_sws, m_bgra->data, m_bgra->linesize, 0, m_height, m_yuv->data, m_yuv->linesize);
        m_yuv->pts = index;
        const int result = avcodec_send_frame(m_codec, m_yuv);
        if (result < 0)
            return fail(result);
        return drain();
    }

    bool finish(int seconds) override
    {
        Q_UNUSED(seconds); // the last frame's duration ends the clip at `seconds`
        int result = avcodec_send_frame(m_codec, nullptr);
        if (result < 0)
            return fail(result);
        if (!drain())
            return false;
        result = av_write_trailer(m_format);
        if (result < 0)
            return fail(result);
        result = avio_closep(&m_format->pb);
        m_writing = false;
        if (result < 0) {
            m_error = avText(result);
            return false;
        }
        return true;
    }

    void cancelWriting() override
    {
        m_writing = false;
        closeFile();
    }

private:
    bool fail(int code)
    {
        m_error = avText(code);
        m_writing = false;
        return false;
    }

    bool drain()
    {
        while (true) {
            int result = avcodec_receive_packet(m_codec, m_packet);
            if (result == AVERROR(EAGAIN) || result == AVERROR_EOF)
                return true;
            if (result < 0)
                return fail(result);
            m_packet->stream_index = m_stream->index;
            m_packet->duration = 1;
            av_packet_rescale_ts(m_packet, m_codec->time_base, m_stream->time_base);
            result = av_interleaved_write_frame(m_format, m_packet);
            av_packet_unref(m_packet);
            if (result < 0)
                return fail(result);
        }
    }

    void closeFile()
    {
        if (m_format && m_format->pb)
            avio_closep(&m_format->pb);
    }

    QByteArray m_path;
    QByteArray m_preset;
    QString m_error;
    bool m_writing = false;
    int m_width = 0;
    int m_height = 0;
    AVFormatContext *m_format = nullptr;
    AVCodecContext *m_codec = nullptr;
    AVStream *m_stream = nullptr;
    AVFrame *m_bgra = nullptr;
    AVFrame *m_yuv = nullptr;
    AVPacket *m_packet = nullptr;
    SwsContext *m_sws = nullptr;
};
}

std::unique_ptr<MotionSink> makeLibavMotionSink(const QString &path, const QByteArray &preset)
{
    return std::make_unique<LibavMotionSink>(path, preset);
}
