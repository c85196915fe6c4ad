#pragma once
#include <QByteArray>
#include <QColor>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

// Makes the media the local service hands out: poster JPEGs painted in memory
// and short H.264 episodes made once with ffmpeg into a cache folder.
class MediaGenerator : public QObject {
    Q_OBJECT
public:
    struct Clip {
        int width = 180;
        int height = 320;
        int seconds = 2;
        // Invalid: the moving test picture; otherwise every frame is this colour.
        QColor colour;
        QString fileName() const; // e.g. "clip-180x320-2s.mp4", "clip-180x320-2s-ffffff.mp4"
    };

    // folder: where the clips are kept between runs; made when missing.
    explicit MediaGenerator(QString folder, QObject *parent = nullptr);
    ~MediaGenerator() override;

    QString folder() const { return m_folder; }

    // A poster of 240x320 pixels in the film's colour with its number on it.
    static QByteArray posterJpeg(int number);

    // Calls done with the clip's path once it exists, or with an empty path
    // when ffmpeg failed. Runs ffmpeg at most once per clip at a time; done is
    // dropped when context is gone by then.
    void obtain(const Clip &clip, QObject *context, std::function<void(const QString &path)> done);

    // A byte range of a "Range: bytes=..." header for a body of `size` bytes.
    struct ByteRange {
        qint64 first = 0;
        qint64 last = 0; // inclusive
    };
    enum class RangeResult { Whole, Partial, Unsatisfiable };
    // Whole for no header or one this service ignores (several ranges, other units).
    static RangeResult parseRange(const QByteArray &header, qint64 size, ByteRange *range);

private:
    struct Waiter {
        QPointer<QObject> context;
        std::function<void(const QString &)> done;
    };
    void finish(const QString &fileName, const QString &path);

    QString m_folder;
    QHash<QString, QList<Waiter>> m_waiting; // by clip file name
};
