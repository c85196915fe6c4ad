// The zoom video's writer: libx264 through libavcodec into an MP4 file.
#include "MotionSink.h"
#include "Errors.h"

#include <QFile>
#include <QThread>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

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

// x264's frame threads wait on each other row by row, so one that loses its
// core stalls every frame behind it. At the light presets a row is little
// work and these stalls rule on a machine of many cores: x264's own count
// (1.5 a core) makes the clip slower than three threads for four cores, which
// leave room for our drawing and conversion threads and the rest of the
// system. A machine of a few cores is bound by the work instead, and keeps
// x264's count up to six threads. The heavier presets keep x264's own count.
int lightPresetThreads(int cores)
{
    cores = std::max(cores, 1);
    return std::max(cores * 3 / 4, std::min(cores * 3 / 2, 6));
}

// Frames pass through a small ring: the engine draws into a free slot,
// workers convert drawn slots to YUV side by side (each with its own
// swscale context), and one encoder thread hands converted slots to x264 in
// frame order. Every frame's bytes depend on its own pixels alone, so the
// file is the same however the threads interleave.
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
        stopThreads();
        closeFile();
        for (Slot &slot : m_slots) {
            av_frame_free(&slot.bgra);
            av_frame_free(&slot.yuv);
        }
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
        const QByteArray preset = m_preset.isEmpty() ? QByteArrayLiteral("veryfast") : m_preset;
        const bool light = preset == "ultrafast" || preset == "superfast" || preset == "veryfast" || preset == "faster";
        m_codec->thread_count = light ? lightPresetThreads(QThread::idealThreadCount()) : 0;
        if (m_format->oformat->flags & AVFMT_GLOBALHEADER)
            m_codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        // x264's own default ("medium") spends four times the work on a
        // short clip of a still; a device encoder is real-time and light.
        av_opt_set(m_codec->priv_data, "preset", preset.constData(), 0);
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
            setError(avText(result));
            return false;
        }
        result = avformat_write_header(m_format, nullptr);
        if (result < 0) {
            setError(avText(result));
            return false;
        }
        m_writing = true;
        return true;
    }

    bool preparePool() override
    {
        m_packet = av_packet_alloc();
        if (!m_packet)
            return false;
        for (Slot &slot : m_slots) {
            slot.bgra = av_frame_alloc();
            slot.yuv = av_frame_alloc();
            if (!slot.bgra || !slot.yuv)
                return false;
            slot.bgra->format = AV_PIX_FMT_BGRA;
            slot.bgra->width = m_width;
            slot.bgra->height = m_height;
            slot.yuv->format = AV_PIX_FMT_YUV420P;
            slot.yuv->width = m_width;
            slot.yuv->height = m_height;
            if (av_frame_get_buffer(slot.bgra, 32) < 0 || av_frame_get_buffer(slot.yuv, 32) < 0)
                return false;
        }
        for (SwsContext *&sws : m_sws) {
            sws = sws_getContext(m_width, m_height, AV_PIX_FMT_BGRA, m_width, m_height, AV_PIX_FMT_YUV420P,
                                 SWS_BICUBIC, nullptr, nullptr, nullptr);
            if (!sws)
                return false;
            // Full-range RGB in, the tagged BT.601 limited range out.
            const int *bt601 = sws_getCoefficients(SWS_CS_ITU601);
            if (sws_setColorspaceDetails(sws, bt601, 1, bt601, 0, 0, 1 << 16, 1 << 16) < 0)
                return false;
        }
        for (SwsContext *sws : m_sws)
            m_threads.emplace_back([this, sws] { convertLoop(sws); });
        m_threads.emplace_back([this] { encodeLoop(); });
        return true;
    }

    // Ready while the next slot in the ring is free.
    bool isReadyForMoreData() override
    {
        std::lock_guard lock(m_mutex);
        return m_writing && m_slots[m_drawNext % kSlots].state == Slot::Free;
    }
    bool isWriting() const override { return m_writing; }
    QString error() const override
    {
        std::lock_guard lock(m_mutex);
        return m_error;
    }

    unsigned char *lockBuffer(int &bytesPerLine) override
    {
        Slot &slot = m_slots[m_drawNext % kSlots];
        {
            std::lock_guard lock(m_mutex);
            if (slot.state != Slot::Free)
                return nullptr;
        }
        // Free slots belong to the engine's thread alone.
        if (av_frame_make_writable(slot.bgra) < 0)
            return nullptr;
        bytesPerLine = slot.bgra->linesize[0];
        return slot.bgra->data[0];
    }

    void unlockBuffer() override {}

    bool append(int index) override
    {
        {
            std::lock_guard lock(m_mutex);
            if (!m_writing)
                return false;
            Slot &slot = m_slots[m_drawNext % kSlots];
            slot.index = index;
            slot.state = Slot::Drawn;
            m_toConvert.push_back(&slot);
            ++m_drawNext;
        }
        m_wake.notify_all();
        return true;
    }

    bool finish(int seconds) override
    {
        Q_UNUSED(seconds); // the last frame's duration ends the clip at `seconds`
        {
            std::unique_lock lock(m_mutex);
            m_done.wait(lock, [this] { return !m_writing || m_encodeNext == m_drawNext; });
        }
        stopThreads();
        if (!m_writing)
            return false;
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
            setError(avText(result));
            return false;
        }
        return true;
    }

    void cancelWriting() override
    {
        m_writing = false;
        stopThreads();
        closeFile();
    }

private:
    struct Slot {
        enum State { Free, Drawn, Converting, Converted } state = Free;
        int index = 0;
        AVFrame *bgra = nullptr;
        AVFrame *yuv = nullptr;
    };
    // Enough slots that the engine's 8 ms readiness sleep never starves
    // the encoder; a few workers keep up with x264 at its fast presets.
    static constexpr int kSlots = 8;
    static constexpr int kConverters = 3;

    void convertLoop(SwsContext *sws)
    {
        std::unique_lock lock(m_mutex);
        while (true) {
            m_wake.wait(lock, [this] { return m_stopping || !m_toConvert.empty(); });
            if (m_stopping)
                return;
            Slot *slot = m_toConvert.front();
            m_toConvert.pop_front();
            slot->state = Slot::Converting;
            lock.unlock();
            bool ok = av_frame_make_writable(slot->yuv) >= 0;
            if (ok)
                sws_scale(sws, slot->bgra->data, slot->bgra->linesize, 0, m_height, slot->yuv->data,
                          slot->yuv->linesize);
            slot->yuv->pts = slot->index;
            lock.lock();
            if (!ok) {
                failLocked(AVERROR(ENOMEM));
                m_done.notify_all();
                return;
            }
            slot->state = Slot::Converted;
            m_converted.notify_all();
        }
    }

    // The only thread that talks to x264 and the muxer until finish().
    void encodeLoop()
    {
        std::unique_lock lock(m_mutex);
        while (true) {
            m_converted.wait(lock, [this] {
                return m_stopping || m_slots[m_encodeNext % kSlots].state == Slot::Converted;
            });
            if (m_stopping)
                return;
            Slot &slot = m_slots[m_encodeNext % kSlots];
            lock.unlock();
            int result = avcodec_send_frame(m_codec, slot.yuv);
            const bool ok = result >= 0 && drain();
            lock.lock();
            if (result < 0)
                failLocked(result);
            if (!ok) {
                m_done.notify_all();
                return;
            }
            slot.state = Slot::Free;
            ++m_encodeNext;
            m_done.notify_all();
        }
    }

    void stopThreads()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_wake.notify_all();
        m_converted.notify_all();
        for (std::thread &thread : m_threads)
            thread.join();
        m_threads.clear();
        for (SwsContext *&sws : m_sws) {
            sws_freeContext(sws);
            sws = nullptr;
        }
    }

    void setError(const QString &text)
    {
        std::lock_guard lock(m_mutex);
        m_error = text;
    }

    void failLocked(int code)
    {
        m_error = avText(code);
        m_writing = false;
    }

    bool fail(int code)
    {
        std::lock_guard lock(m_mutex);
        failLocked(code);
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
    int m_width = 0;
    int m_height = 0;
    AVFormatContext *m_format = nullptr;
    AVCodecContext *m_codec = nullptr;
    AVStream *m_stream = nullptr;
    AVPacket *m_packet = nullptr;

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;      // a slot to convert, or stopping
    std::condition_variable m_converted; // a slot converted, or stopping
    std::condition_variable m_done;      // a slot encoded, or a failure
    QString m_error;
    std::atomic_bool m_writing = false;
    bool m_stopping = false;
    std::array<Slot, kSlots> m_slots;
    std::array<SwsContext *, kConverters> m_sws{};
    std::deque<Slot *> m_toConvert;
    long m_drawNext = 0;   // the engine's next slot
    long m_encodeNext = 0; // the encoder's next slot
    std::vector<std::thread> m_threads;
};
}

std::unique_ptr<MotionSink> makeLibavMotionSink(const QString &path, const QByteArray &preset)
{
    return std::make_unique<LibavMotionSink>(path, preset);
}
