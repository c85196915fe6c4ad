#pragma once
#include <QByteArray>
#include <QString>

#include <memory>

// The video writer behind the zoom video, modelled on a platform asset
// writer: it is created for a path, accepts one video input, starts writing,
// lends a BGRA frame buffer per frame and appends it. Every call that fails
// leaves its own text in error() (empty when it has none); the engine falls
// back to its fixed texts.
class MotionSink {
public:
    virtual ~MotionSink() = default;

    // Step 1: false when the writer cannot be created (the engine reports error()).
    virtual bool create() = 0;
    // Step 3: the H.264 input at width x height, fps frames a second.
    virtual bool addVideoInput(int width, int height, int fps) = 0;
    virtual bool startWriting() = 0;
    // Step 6: the frame buffers.
    virtual bool preparePool() = 0;

    virtual bool isReadyForMoreData() = 0;
    virtual bool isWriting() const = 0;
    virtual QString error() const = 0;

    // A writable BGRA (premultiplied) buffer for the next frame; null when none.
    virtual unsigned char *lockBuffer(int &bytesPerLine) = 0;
    virtual void unlockBuffer() = 0;
    // Appends the buffer as frame index (shown at index/fps s).
    virtual bool append(int index) = 0;
    // Ends the clip at `seconds`; true when the file is complete.
    virtual bool finish(int seconds) = 0;
    // Abandons a writer still writing.
    virtual void cancelWriting() = 0;
};

// The libav writer: libx264 in an MP4 file, BGRA frames converted by libswscale.
// x264 runs with its "veryfast" preset, about three frame threads for four
// cores and otherwise its own defaults; a benchmark may name another preset
// ("medium" is x264's default; from "fast" on, x264 picks its thread count).
std::unique_ptr<MotionSink> makeLibavMotionSink(const QString &path, const QByteArray &preset = {});

// Opens the encoder's module off the calling thread, so that the first clip
// need not wait for it. Returns at once; only the first call does anything.
void prepareMotion();
