// The entry points of the clip module, found by name when the forms open it.
#include "FaceClip.h"

extern "C" {
__attribute__((visibility("default"))) void pomelaro_face_clip_import(const QString &path,
                                                                     std::optional<qint64> reportedSize,
                                                                     const FaceClip::Limits &limits, FaceClip &out)
{
    out = FaceClip::importMovie(path, reportedSize, limits);
}

__attribute__((visibility("default"))) void pomelaro_face_clip_first_frame(const QString &path,
                                                                          const FaceClip::Limits &limits,
                                                                          FaceClip::Frame &out)
{
    out = FaceClip::readFirstFrame(path, limits);
}
}
