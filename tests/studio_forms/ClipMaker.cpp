/*
 * Encodes short synthetic clips with FFmpeg and muxes them to disk, picking tracks from a
 * ClipShape. Streams and encoders are set up first, then the header, packets and trailer are
 * written, because the muxer needs the streams described before its header. A shared Writer holds
 * the contexts, so an early return releases what was already allocated. Encoded tracks pass
 * through one drain helper, which turns encoder output into muxer packets; the cover picture skips
 * the encoder and goes in as a single packet.
 */
#include "ClipMaker.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QtDebug>

#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/display.h>
#include <libavutil/opt.h>
}

namespace {
struct Writer {
    AVFormatContext *format = nullptr;
    AVCodecContext *video = nullptr;
    AVCodecContext *audio = nullptr;
    // Members start null and avcodec_free_context accepts null, so this works at whatever point
    // makeClip returns. The output is closed before the format context is freed, because
    // avformat_free_context does not close pb; the streams go with the format context.
    ~Writer()
    {
        avcodec_free_context(&video);
        avcodec_free_context(&audio);
        if (format) {
            if (format->pb)
                avio_closep(&format->pb);
            avformat_free_context(format);
        }
    }
};

// Moves each packet the encoder has ready into the muxer. Call it after each avcodec_send_frame,
// including the null frame that ends a track. A lastDuration above 0 overrides the duration of
// video packets, counted in the codec's time base; 0 keeps the encoder's own.
bool drain(AVFormatContext *format, AVCodecContext *codec, AVStream *stream, int lastDuration, bool flush)
{
    AVPacket *packet = av_packet_alloc();
    bool ok = true;
    while (true) {
        const int received = avcodec_receive_packet(codec, packet);
        // Neither is a failure: EAGAIN means the encoder wants another frame, EOF that it has been
        // flushed completely.
        if (received == AVERROR(EAGAIN) || received == AVERROR_EOF)
            break;
        if (received < 0) {
            ok = false;
            break;
        }
        if (lastDuration > 0 && codec->codec_type == AVMEDIA_TYPE_VIDEO)
            packet->duration = lastDuration;
        // Writing the header may replace the time base asked for on the stream, so timestamps are
        // converted here. With a stream base of 1/16000, a video pts of 100 ms becomes 1600. The
        // duration is set above because it is converted too.
        av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
        packet->stream_index = stream->index;
        // The muxer takes over the packet's data and leaves the packet blank, so the loop can
        // reuse it.
        if (av_interleaved_write_frame(format, packet) < 0) {
            ok = false;
            break;
        }
    }
    av_packet_free(&packet);
    Q_UNUSED(flush);
    return ok;
}
}

bool makeClip(const QString &path, const ClipShape &shape)
{
    Writer writer;
    const QByteArray name = QFile::encodeName(path);
    if (avformat_alloc_output_context2(&writer.format, nullptr, shape.container.toLatin1().constData(), name.constData()) < 0)
        return false;

    AVStream *videoStream = nullptr;
    if (shape.video) {
        const AVCodec *codec = avcodec_find_encoder_by_name(shape.codec.toLatin1().constData());
        if (!codec) {
            qWarning("makeClip: no encoder %s", qPrintable(shape.codec));
            return false;
        }
        videoStream = avformat_new_stream(writer.format, nullptr);
        writer.video = avcodec_alloc_context3(codec);
        writer.video->width = shape.width;
        writer.video->height = shape.height;
        writer.video->pix_fmt = AV_PIX_FMT_YUV420P;
        // One tick is a millisecond, so the frame loop's pts and durations are plain milliseconds.
        writer.video->time_base = AVRational{1, 1000};
        writer.video->framerate = AVRational{shape.fps, 1};
        writer.video->gop_size = shape.fps;
        // Without B-frames, packets leave in input order, which lets the duration passed to drain
        // belong to the frame just sent.
        writer.video->max_b_frames = 0;
        if (shape.codec == QLatin1String("libx264")) {
            av_opt_set(writer.video->priv_data, "preset", "ultrafast", 0);
            av_opt_set(writer.video->priv_data, "tune", "zerolatency", 0);
        }
        // Must be set before the encoder opens, so that its headers land in extradata, which is
        // then copied to the stream's parameters.
        if (writer.format->oformat->flags & AVFMT_GLOBALHEADER)
            writer.video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if (avcodec_open2(writer.video, codec, nullptr) < 0)
            return false;
        avcodec_parameters_from_context(videoStream->codecpar, writer.video);
        videoStream->time_base = AVRational{1, 1000};
        if (shape.rotation != 0 || shape.mirrored) {
            auto *matrix = reinterpret_cast<int32_t *>(
                av_stream_new_side_data(videoStream, AV_PKT_DATA_DISPLAYMATRIX, sizeof(int32_t) * 9));
            // The setter takes a clockwise angle while the reported one is counterclockwise, hence
            // the sign: -90 in the shape is set as 90 and reads back as -90. The flip follows, so
            // it mirrors the already turned picture.
            av_display_rotation_set(matrix, -shape.rotation);
            if (shape.mirrored)
                av_display_matrix_flip(matrix, 1, 0);
        }
    }

    AVStream *audioStream = nullptr;
    if (shape.audio) {
        // Chooses both the codec and its sample layout: planar float for AAC, interleaved 16-bit
        // for PCM.
        const bool aac = shape.container == QLatin1String("mp4");
        const AVCodec *codec = avcodec_find_encoder(aac ? AV_CODEC_ID_AAC : AV_CODEC_ID_PCM_S16LE);
        if (!codec)
            return false;
        audioStream = avformat_new_stream(writer.format, nullptr);
        writer.audio = avcodec_alloc_context3(codec);
        writer.audio->sample_rate = 8000;
        writer.audio->sample_fmt = aac ? AV_SAMPLE_FMT_FLTP : AV_SAMPLE_FMT_S16;
        av_channel_layout_default(&writer.audio->ch_layout, 1);
        writer.audio->time_base = AVRational{1, 8000};
        writer.audio->bit_rate = 32000;
        if (writer.format->oformat->flags & AVFMT_GLOBALHEADER)
            writer.audio->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if (avcodec_open2(writer.audio, codec, nullptr) < 0)
            return false;
        avcodec_parameters_from_context(audioStream->codecpar, writer.audio);
        audioStream->time_base = AVRational{1, 8000};
    }

    AVStream *coverStream = nullptr;
    QByteArray cover;
    if (shape.coverArt) {
        QImage art(32, 32, QImage::Format_RGB32);
        art.fill(Qt::red);
        QBuffer buffer(&cover);
        buffer.open(QIODevice::WriteOnly);
        art.save(&buffer, "PNG");
        coverStream = avformat_new_stream(writer.format, nullptr);
        // Marks the stream as a cover picture instead of an ordinary video track.
        coverStream->disposition |= AV_DISPOSITION_ATTACHED_PIC;
        coverStream->codecpar->codec_type = AVMEDIA_TYPE_VIDEO;
        coverStream->codecpar->codec_id = AV_CODEC_ID_PNG;
        coverStream->codecpar->width = 32;
        coverStream->codecpar->height = 32;
    }

    if (avio_open(&writer.format->pb, name.constData(), AVIO_FLAG_WRITE) < 0)
        return false;
    if (avformat_write_header(writer.format, nullptr) < 0)
        return false;

    if (coverStream) {
        AVPacket *packet = av_packet_alloc();
        av_new_packet(packet, int(cover.size()));
        memcpy(packet->data, cover.constData(), size_t(cover.size()));
        packet->stream_index = coverStream->index;
        packet->flags |= AV_PKT_FLAG_KEY;
        av_interleaved_write_frame(writer.format, packet);
        av_packet_free(&packet);
    }

    if (writer.audio) {
        // PCM encoders report a frame size of 0, so 800 samples (100 ms) are used. Only whole
        // frames are sent: 1000 ms is 8000 samples, which takes ten PCM frames, or eight AAC
        // frames of 1024, 8192 samples in all.
        const int frameSize = writer.audio->frame_size > 0 ? writer.audio->frame_size : 800;
        const qint64 total = qint64(shape.milliseconds) * 8;
        AVFrame *frame = av_frame_alloc();
        for (qint64 start = 0; start < total; start += frameSize) {
            frame->nb_samples = frameSize;
            frame->format = writer.audio->sample_fmt;
            av_channel_layout_copy(&frame->ch_layout, &writer.audio->ch_layout);
            frame->sample_rate = 8000;
            av_frame_get_buffer(frame, 0);
            av_frame_make_writable(frame);
            // Mono has a single plane, and zero bytes are silence in both sample formats.
            memset(frame->data[0], 0, size_t(frame->linesize[0]));
            frame->pts = start;
            avcodec_send_frame(writer.audio, frame);
            drain(writer.format, writer.audio, audioStream, 0, false);
            av_frame_unref(frame);
        }
        av_frame_free(&frame);
        avcodec_send_frame(writer.audio, nullptr);
        drain(writer.format, writer.audio, audioStream, 0, true);
    }

    if (writer.video) {
        // Needs fps from 1 to 1000, since 0 would divide by zero and more would give a step of 0
        // that never advances. Division rounds down: 30 fps gives 33 ms.
        const int step = 1000 / shape.fps;
        AVFrame *frame = av_frame_alloc();
        frame->format = writer.video->pix_fmt;
        frame->width = shape.width;
        frame->height = shape.height;
        av_frame_get_buffer(frame, 0);
        for (int pts = 0; pts < shape.milliseconds; pts += step) {
            // The encoder may still hold a reference to the previous picture's buffer; this copies
            // it if so, before it is redrawn.
            av_frame_make_writable(frame);
            // A bright top-left quarter on a dark picture: shows which way is up.
            for (int y = 0; y < shape.height; ++y) {
                for (int x = 0; x < shape.width; ++x)
                    frame->data[0][y * frame->linesize[0] + x] = (x < shape.width / 2 && y < shape.height / 2) ? 235 : 16;
            }
            // Chroma planes are half size each way in 4:2:0, and 128 is neutral, leaving the
            // picture grey-scale.
            for (int y = 0; y < shape.height / 2; ++y) {
                memset(frame->data[1] + y * frame->linesize[1], 128, size_t(shape.width / 2));
                memset(frame->data[2] + y * frame->linesize[2], 128, size_t(shape.width / 2));
            }
            frame->pts = pts;
            frame->pict_type = AV_PICTURE_TYPE_NONE;
            avcodec_send_frame(writer.video, frame);
            // Trims the last frame to the requested length: at 30 fps and 1000 ms it starts at 990
            // and lasts 10.
            const int duration = qMin(step, shape.milliseconds - pts);
            drain(writer.format, writer.video, videoStream, duration, false);
        }
        av_frame_free(&frame);
        avcodec_send_frame(writer.video, nullptr);
        drain(writer.format, writer.video, videoStream, 0, true);
    }

    return av_write_trailer(writer.format) == 0;
}
