#pragma once
#include <QString>

// The media back end here cannot demux CAF, so a speech work is played from
// a WAV copy of its samples: libsndfile reads the CAF, the copy is PCM in a
// WAV file in the cache folder, made once per work file.
namespace SpeechAudio {
// The playable copy of the CAF file at `cafPath`, made if needed; "" when the
// file cannot be read. Thread-safe; blocking.
QString playableCopy(const QString &cafPath);
// Where the copy of this file goes.
QString copyPath(const QString &cafPath);
}
