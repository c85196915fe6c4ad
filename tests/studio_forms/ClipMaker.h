#pragma once
#include <QString>

// Writes small MP4/QuickTime files with FFmpeg's own libraries, so the
// import tests and the benchmark make their clips at run time and nothing
// large is committed.
struct ClipShape {
    QString container = QStringLiteral("mp4"); // "mp4", "mov" (or "avi")
    bool video = true;
    int width = 64;
    int height = 48;
    int fps = 10;
    // Total length in milliseconds: the last frame lasts what is left.
    int milliseconds = 1000;
    // The display rotation as ffprobe reports it: -90 for a phone held
    // upright, whose frames must turn clockwise (0: none).
    double rotation = 0;
    // Mirrored left to right by the display matrix.
    bool mirrored = false;
    bool audio = false;
    // A picture attached to the file (cover art), not a track.
    bool coverArt = false;
    // "mpeg4" (small and quick) or "libx264".
    QString codec = QStringLiteral("mpeg4");
};

// False (with a warning) when the file could not be written.
bool makeClip(const QString &path, const ClipShape &shape);
