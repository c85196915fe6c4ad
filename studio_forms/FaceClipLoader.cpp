// The movie import runs in a module opened on first use: libav and its many
// libraries then cost the app's start nothing.
#include "Errors.h"
#include "FaceClip.h"
#include "LimitedImage.h"
#include "Module.h"


namespace {
// Looks up an exported function by name. The caller's Function type must match the exported
// signature exactly, because nothing checks it.
template <typename Function>
Function entry(const char *name)
{
    // Opened on the first call and then reused. A static in a template exists once per Function
    // type, so the import and the first-frame read each hold their own handle.
    static void *module = openProgramModule(POMELARO_FACE_CLIP_NAME, POMELARO_FACE_CLIP_PATH);
    const auto function = moduleFunction<Function>(module, name);
    if (!function)
        throw APIError(QStringLiteral("无法读取视频首帧"));
    return function;
}
}

FaceClip FaceClip::importMovie(const QString &path)
{
    return importMovie(path, reportedFileSize(path), Limits{});
}

FaceClip FaceClip::importMovie(const QString &path, std::optional<qint64> reportedSize, const Limits &limits)
{
    using Import = void (*)(const QString &, std::optional<qint64>, const Limits &, FaceClip &);
    FaceClip clip;
    // The entry fills `clip` through its last parameter; an exception leaves before anything is
    // returned.
    entry<Import>("pomelaro_face_clip_import")(path, reportedSize, limits, clip);
    return clip;
}

FaceClip::Frame FaceClip::readFirstFrame(const QString &path, const Limits &limits)
{
    using Read = void (*)(const QString &, const Limits &, Frame &);
    Frame frame;
    entry<Read>("pomelaro_face_clip_first_frame")(path, limits, frame);
    return frame;
}
