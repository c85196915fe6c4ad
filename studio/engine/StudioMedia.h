#pragma once
#include "StudioTool.h"
#include "StudioWork.h"
#include "Tasks.h"

#include <QCoro/QCoroTask>
#include <QByteArray>
#include <QImage>
#include <QList>
#include <QRectF>
#include <QSize>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>

class QPainter;
class MotionSink;
class SpeechSynth;

// The on-device render engine: turns what the local editor collected into a
// stored work. Stateless; every call owns its own temporary folder.
namespace StudioMedia {

// Seams for tests and helper processes; production leaves them at their defaults.
struct MakeOptions {
    // How long one video frame may wait for the encoder (monotonic clock).
    std::chrono::milliseconds frameReadyLimit{15000};
    // How long a speech render may take before it is given up.
    std::chrono::milliseconds speechLimit{300000};
    // The video writer; null means the libav H.264/MP4 writer.
    std::function<std::unique_ptr<MotionSink>(const QString &path)> motionSink;
    // The speech synthesizer; null means the shared espeak-ng engine.
    std::shared_ptr<SpeechSynth> synthesizer;
    // Called on the render thread as the make passes its steps: "folder",
    // "frame <i>" (after frame i is drawn), "media", "info", "moved".
    std::function<void(const QString &step)> progress;
};

// Decodes picked image bytes upright (EXIF orientation applied), the longer
// side bounded to 1800 px without upscaling. Throws APIError "这张图片无法读取".
// Synchronous and thread-safe.
QImage loadImage(const QByteArray &bytes);

// Renders the tool's output into root/".UUID", writes "info.json" and renames
// the folder into place. Runs on the shared thread pool; the awaiting
// coroutine resumes on its own thread. Failures: APIError texts, PlatformError
// (files, encoder, audio file) and CancelledError; nothing is left behind.
QCoro::Task<StudioWork> make(StudioTool tool, QString title, QString story, QList<QImage> photos, QString style,
                             QString layout, int seconds, float rate, CancelToken token = {},
                             MakeOptions options = {});

// The same make, run on the calling thread.
StudioWork makeNow(StudioTool tool, const QString &title, const QString &story, const QList<QImage> &photos,
                   const QString &style, const QString &layout, int seconds, float rate,
                   const CancelToken &token = {}, const MakeOptions &options = {});

// "mp4" for motion, "caf" for voice, "txt" for story, "png" for every other tool.
QString suffixFor(StudioTool tool);

// Removes a file or a folder with its contents; failures are ignored.
void removeIfExists(const QString &path);

// Removes the hidden folders of makes that never finished (the process was
// killed mid-make): those under root() untouched for a day and not being
// written by a make of this process. Stops early once `stopped` answers true;
// failures are ignored. Blocking.
void removeHalfMade(const std::function<bool()> &stopped = {});

// Pictures -----------------------------------------------------------------

// 1200x800 for "横幅"/"并排", 1080x1080 for "方形", 900x1200 otherwise.
QSize canvasSize(const QString &layout);

// The photo tone of a style: "原色" unchanged, "黑白" noir (R = G = B),
// "暖调" instant (warm, faded), anything else chrome (vivid). Same size;
// throws APIError "照片处理失败" when no bitmap results.
QImage tone(const QImage &photo, const QString &style);

// The whole picture of a picture tool: tones the photos and draws the canvas
// (opaque, scale 1).
QImage renderPicture(StudioTool tool, const QList<QImage> &photos, const QString &style, const QString &layout,
                     const QString &title);

// Draws gradient, photos (collage cells or one aspect-filled photo) and, for
// the poster, the band and the title.
void drawCanvas(QPainter &painter, int width, int height, StudioTool tool, const QList<QImage> &tonedPhotos,
                const QString &layout, const QString &title);

// The poster title's lines as drawn on a canvas of that size: wrapped from
// the top of the title box, the last line that fits ending in "…" when the
// text goes on.
QStringList posterTitleLines(const QString &title, const QSize &canvas);

// Where an image of this size lands when it fills rect, centred, overflow cut.
QRectF aspectFillRect(const QSizeF &image, const QRectF &rect);
void drawAspectFill(QPainter &painter, const QImage &image, const QRectF &rect);

// Zoom video ---------------------------------------------------------------

inline constexpr int kMotionWidth = 540;
inline constexpr int kMotionHeight = 720;
inline constexpr int kMotionFps = 24;

// 1.0 -> 1.2 over the clip (zoom in), or the reverse.
double zoomFactor(int frame, int frames, bool zoomOut);
// The picture's rectangle in the 540x720 frame at that factor.
QRectF zoomRect(const QSize &picture, double factor);

// Writes seconds x 24 frames of the zooming picture as H.264 in an MP4 file
// with no audio. Throws APIError texts, PlatformError and CancelledError.
void writeMotion(const QImage &picture, const QString &output, int seconds, bool zoomOut,
                 const CancelToken &token = {}, const MakeOptions &options = {});
}
