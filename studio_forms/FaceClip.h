#pragma once
#include <QByteArray>
#include <QImage>
#include <QString>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>

// A picked video as the face-swap form keeps it: the first frame, upright and
// at most 720 x 720, as PNG, and the duration in seconds (0 < seconds <= 30).
struct FaceClip {
    QByteArray frame;
    double seconds = 0;

    static constexpr qint64 maxBytes = 50LL * 1024 * 1024;
    static constexpr double maxSeconds = 30.0;
    static constexpr int maxSide = 720;

    // Bounds on one import of a file the user picked. The file may be hostile:
    // only the MP4/QuickTime demuxer runs, only the "file" protocol is
    // allowed (no playlist, reference or network reads), and the work is cut
    // short by the deadline, the pixel cap or `cancel`.
    struct Limits {
        std::chrono::milliseconds deadline{10000};
        qint64 maxPixels = 7680LL * 4320;
        int maxPackets = 2000;
        // Set from another thread to stop the import early.
        std::shared_ptr<std::atomic_bool> cancel;
    };

    // Synchronous; call it off the main thread. Fails with APIError:
    // "视频大小需在 50 MB 以内", "素材缺少视频画面", "视频时长需在 30 秒以内",
    // "无法读取视频首帧", or the texts of a file that cannot be opened or decoded.
    static FaceClip importMovie(const QString &path);
    static FaceClip importMovie(const QString &path, std::optional<qint64> reportedSize, const Limits &limits);

    // The first frame only, upright, fitted into maxSide x maxSide without
    // upscaling, and the duration; the part of the import the PNG step follows.
    struct Frame {
        QImage image;
        double seconds = 0;
    };
    static Frame readFirstFrame(const QString &path, const Limits &limits);
};
