#pragma once
// Reads made media back with the libraries other programs use.
#include <QString>

struct VideoProbe {
    bool opened = false;
    int videoStreams = 0;
    int audioStreams = 0;
    QString codec;
    int width = 0;
    int height = 0;
    int frames = 0;        // packets read from the video stream
    qint64 firstPts = -1;  // in 1/24 s
    qint64 lastPts = -1;
    double seconds = 0;    // the container's duration
    QString colour;        // "primaries/transfer/matrix/range" as libavutil names them
};
VideoProbe probeVideo(const QString &path);

struct AudioProbe {
    bool opened = false;
    int sampleRate = 0;
    int channels = 0;
    qint64 frames = 0;
    bool caf = false;
    bool pcm16 = false;
};
AudioProbe probeAudio(const QString &path);
