// The zoom video: the frame loop over a MotionSink.
#include "Errors.h"
#include "MotionSink.h"
#include "StudioMedia.h"
#include "ZoomScaler.h"

#include <QThread>

#include <algorithm>
#include <chrono>
#include <future>
#include <thread>

namespace StudioMedia {

double zoomFactor(int frame, int frames, bool zoomOut)
{
    // At least two frames are assumed so the divisor cannot be zero. With 48 frames, t runs from
    // 0/47 to 47/47, so the last frame lands exactly on the end factor.
    const double t = double(frame) / double(std::max(frames, 2) - 1);
    return zoomOut ? 1.0 + 0.2 * (1.0 - t) : 1.0 + 0.2 * t;
}

QRectF zoomRect(const QSize &picture, double factor)
{
    const double iw = picture.width(), ih = picture.height();
    // The larger ratio makes the picture cover the frame on both axes. A 1080x1080 picture gives
    // max(0.5, 0.667), so at factor 1 it is 720x720 and starts at x = -90.
    const double base = std::max(kMotionWidth / iw, kMotionHeight / ih);
    const double s = factor * base;
    return {(kMotionWidth - s * iw) / 2, (kMotionHeight - s * ih) / 2, s * iw, s * ih};
}

namespace {
[[noreturn]] void failWith(const MotionSink &sink, const QString &fallback)
{
    // The sink's own reason wins over the fallback, and the two differ in exception type as well.
    const QString own = sink.error();
    if (!own.isEmpty())
        throw PlatformError(own);
    throw APIError(fallback);
}

// Cancels a writer that is still writing on every way out.
struct CancelOnExit {
    MotionSink &sink;
    ~CancelOnExit()
    {
        if (sink.isWriting())
            sink.cancelWriting();
    }
};
}

void writeMotion(const QImage &picture, const QString &output, int seconds, bool zoomOut, const CancelToken &token,
                 const MakeOptions &options)
{
    // The picture brought down to about the zoom's largest scale, made
    // while this thread opens the encoder.
    std::future<std::unique_ptr<ZoomScaler>> scaling = std::async(std::launch::async, [&picture] {
        // Output pixels per source pixel at full zoom: 648 / 1080 = 0.6 for a 1080x1440 picture.
        // The picture is held by reference, which works because a future from std::async waits for
        // its task when destroyed, even if this function throws early.
        const double largest = zoomRect(picture.size(), 1.2).width() / std::max(picture.width(), 1);
        return std::make_unique<ZoomScaler>(picture, largest, ZoomScaler::threadsFor(QThread::idealThreadCount()));
    });
    std::unique_ptr<MotionSink> sink =
        options.motionSink ? options.motionSink(output) : makeLibavMotionSink(output);
    if (!sink->create())
        failWith(*sink, QStringLiteral("创建视频失败"));
    // Declared after the sink, so it is destroyed first and can still call it.
    CancelOnExit guard{*sink};
    if (!sink->addVideoInput(kMotionWidth, kMotionHeight, kMotionFps))
        throw APIError(QStringLiteral("该设备无法编码视频"));
    if (!sink->startWriting())
        failWith(*sink, QStringLiteral("创建视频失败"));
    if (!sink->preparePool())
        throw APIError(QStringLiteral("无法分配视频缓冲"));

    // Blocks until the scaler is ready and rethrows whatever its construction threw.
    const std::unique_ptr<ZoomScaler> scaler = scaling.get();
    const int frames = seconds * kMotionFps;
    const auto poll = std::chrono::milliseconds(8);
    for (int i = 0; i < frames; ++i) {
        token.throwIfCancelled();
        // Measured on the monotonic clock: a wall clock set back would stretch it.
        const auto deadline = std::chrono::steady_clock::now() + options.frameReadyLimit;
        while (!sink->isReadyForMoreData()) {
            // A sink that has stopped writing will not become ready, so the wait ends at once
            // instead of running to the deadline.
            if (!sink->isWriting() || std::chrono::steady_clock::now() >= deadline)
                failWith(*sink, QStringLiteral("影片编码超时"));
            std::this_thread::sleep_for(poll);
            token.throwIfCancelled();
        }
        int stride = 0;
        unsigned char *bytes = sink->lockBuffer(stride);
        if (!bytes)
            throw APIError(QStringLiteral("视频内存不足"));
        {
            // This QImage wraps the sink's buffer without copying it; the inner scope ends its
            // life before the buffer is unlocked.
            QImage frame(bytes, kMotionWidth, kMotionHeight, stride, QImage::Format_ARGB32_Premultiplied);
            if (frame.isNull()) {
                sink->unlockBuffer();
                throw APIError(QStringLiteral("无法生成画面"));
            }
            // Every pixel is drawn anew: none of an earlier frame shows through.
            scaler->draw(frame, zoomRect(picture.size(), zoomFactor(i, frames, zoomOut)));
        }
        sink->unlockBuffer();
        if (options.progress)
            options.progress(QStringLiteral("frame %1").arg(i));
        if (!sink->append(i))
            failWith(*sink, QStringLiteral("视频帧写入失败"));
    }
    if (!sink->finish(seconds))
        failWith(*sink, QStringLiteral("视频导出失败"));
}
}
