/*
 * Reduces a finished media file to a few plain numbers and names that a test can compare. Video
 * goes through libavformat, whose packets are read to the end and counted but not decoded here;
 * audio goes through libsndfile, where opening the file already yields all that is reported. When
 * a file can't be opened, the caller gets the default result with opened still false, not an
 * exception.
 */
#include "MediaProbe.h"

#include <QFile>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/pixdesc.h>
}
#include <sndfile.h>

VideoProbe probeVideo(const QString &path)
{
    VideoProbe probe;
    AVFormatContext *format = nullptr;
    if (avformat_open_input(&format, QFile::encodeName(path).constData(), nullptr, nullptr) < 0)
        return probe;
    // A failed open frees the context itself, so the return above has nothing to close; from here
    // on each way out has to close it.
    if (avformat_find_stream_info(format, nullptr) < 0) {
        avformat_close_input(&format);
        return probe;
    }
    probe.opened = true;
    int video = -1;
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        const AVCodecParameters *parameters = format->streams[i]->codecpar;
        if (parameters->codec_type == AVMEDIA_TYPE_VIDEO) {
            ++probe.videoStreams;
            video = int(i);
            probe.codec = QString::fromUtf8(avcodec_get_name(parameters->codec_id));
            probe.width = parameters->width;
            probe.colour = QStringLiteral("%1/%2/%3/%4")
                               .arg(QString::fromUtf8(av_color_primaries_name(parameters->color_primaries)),
                                    QString::fromUtf8(av_color_transfer_name(parameters->color_trc)),
                                    QString::fromUtf8(av_color_space_name(parameters->color_space)),
                                    QString::fromUtf8(av_color_range_name(parameters->color_range)));
            probe.height = parameters->height;
        } else if (parameters->codec_type == AVMEDIA_TYPE_AUDIO) {
            ++probe.audioStreams;
        }
    }
    // The duration is in microseconds, so 3000000 gives 3.0. An unknown duration is a negative
    // marker and becomes 0.
    probe.seconds = format->duration > 0 ? format->duration / double(AV_TIME_BASE) : 0;
    AVPacket *packet = av_packet_alloc();
    while (av_read_frame(format, packet) >= 0) {
        if (packet->stream_index == video) {
            ++probe.frames;
            // Times become whole 1/24 s steps, whatever the stream's own time base: 512 in units
            // of 1/12288 s gives 1.
            const qint64 pts = av_rescale_q(packet->pts, format->streams[video]->time_base, AVRational{1, 24});
            // Packets come in decoding order, which can differ from display order, so the lowest
            // and highest times are kept, not the first and last read.
            if (probe.firstPts < 0 || pts < probe.firstPts)
                probe.firstPts = pts;
            probe.lastPts = std::max(probe.lastPts, pts);
        }
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    avformat_close_input(&format);
    return probe;
}

AudioProbe probeAudio(const QString &path)
{
    AudioProbe probe;
    SF_INFO info{};
    SNDFILE *file = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
    if (!file)
        return probe;
    probe.opened = true;
    probe.sampleRate = info.samplerate;
    probe.channels = info.channels;
    probe.frames = info.frames;
    probe.caf = (info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_CAF;
    probe.pcm16 = (info.format & SF_FORMAT_SUBMASK) == SF_FORMAT_PCM_16;
    sf_close(file);
    return probe;
}
