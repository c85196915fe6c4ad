/*
 * Turns one picked file into a preview image, with a duration when it is imported as a movie. The
 * picker's signal and pickFile() both end in pick(), which stores the item but loads it only while
 * the slot is shown; appear() starts the load for an item picked earlier. load() does the file
 * reading and decoding off the main thread, then publishes the result on the slot. Two stop
 * signals work side by side: the load task's CancelToken keeps a late result from being published,
 * while the shared m_importCancel flag is what the movie import on the worker thread can see.
 */
#include "FaceSlot.h"

#include "Errors.h"
#include "FaceClip.h"
#include "LimitedImage.h"
#include "OffMain.h"
#include "PhotoDecode.h"

#include <QCoro/QCoroFuture>
#include <QLocale>
#include <QMimeDatabase>
#include <QPointer>
#include <QSignalBlocker>
#include <QUrl>

#include <atomic>

namespace {
const QString chooseMovie = QStringLiteral("请选择 MP4 或 MOV 视频");
const QString choosePhoto = QStringLiteral("请选择 JPG 或 PNG 图片");
constexpr int photoLimitMB = 10;

quint64 nextPickId()
{
    // Ids start at 1, so none equals the 0 of a default PickedItem. Picking the same path twice
    // gives two ids, so itemKey() changes and the file is loaded anew.
    static std::atomic<quint64> counter{0};
    return ++counter;
}

struct Imported {
    QImage picture;
    std::optional<double> seconds;
};
}

PickedItem PickedItem::fromFile(const QString &path)
{
    PickedItem item;
    item.path = path;
    item.id = nextPickId();
    // The item offers the types of its name and of its content: an empty or
    // broken "clip.mp4" is still a movie to import, and gets a movie's refusal.
    const QMimeDatabase types;
    const QMimeType byName = types.mimeTypeForFile(path, QMimeDatabase::MatchExtension);
    const QMimeType byContent = types.mimeTypeForFile(path, QMimeDatabase::MatchContent);
    const PickedContent content = pickedContent(path);
    const PickedContent named = namedContent(path);
    item.image = content.image || named.image;
    item.movie = content.movie || named.movie;
    for (const QString &name : {QStringLiteral("video/mp4"), QStringLiteral("video/quicktime"), QStringLiteral("video/x-m4v")}) {
        if (byContent.inherits(name) || byName.inherits(name))
            item.mp4OrMov = true;
    }
    return item;
}

FaceSlot::FaceSlot(bool source, QObject *parent) : QObject(parent), m_source(source), m_picker(new PhotoPicker(1, this))
{
    m_picker->setIncludesVideos(source);
    connect(m_picker, &PhotoPicker::picked, this, [this] {
        const QList<PhotoPick> picks = m_picker->picks();
        pick(picks.isEmpty() ? std::nullopt : std::optional<PickedItem>(PickedItem::fromFile(picks.first().path)));
    });
}

FaceSlot::~FaceSlot()
{
    // The worker holds its own reference to the flag, so it can still read it after the slot is
    // gone.
    if (m_importCancel)
        m_importCancel->store(true);
    m_loadTask.stop();
}

QString FaceSlot::title() const
{
    return m_source ? QStringLiteral("原始素材") : QStringLiteral("目标人脸");
}

QString FaceSlot::hint() const
{
    return m_source ? QStringLiteral("图片：JPG / PNG，≤10 MB\n视频：MP4 / MOV，≤50 MB，30秒")
                    : QStringLiteral("JPG / PNG\n单张 ≤10 MB");
}

QString FaceSlot::placeholderIcon() const
{
    return m_source ? QStringLiteral("ai_face_icon_source") : QStringLiteral("ai_face_icon_target");
}

QString FaceSlot::durationCaption() const
{
    if (!m_duration)
        return QString();
    return QStringLiteral("视频首帧 · ") + QLocale().toString(*m_duration, 'f', 1) + QStringLiteral(" 秒");
}

bool FaceSlot::importsAsVideo(const PickedItem &item) const
{
    // An item that is both a movie and an image counts as a photo.
    return m_source && item.movie && !item.image;
}

void FaceSlot::pickFile(const QString &pathOrUrl)
{
    const QUrl url(pathOrUrl);
    const QString path = url.isLocalFile() ? url.toLocalFile() : pathOrUrl;
    pick(path.isEmpty() ? std::nullopt : std::optional<PickedItem>(PickedItem::fromFile(path)));
}

void FaceSlot::pick(const std::optional<PickedItem> &item)
{
    m_item = item;
    if (m_appeared)
        startLoad();
}

void FaceSlot::reset()
{
    m_item.reset();
    // Clears the picker's selection too, without a second load.
    const QSignalBlocker quiet(m_picker);
    m_picker->setPicks({});
    // Read before the two resets, so the signal goes out only when something shown is really
    // cleared.
    const bool hadPreview = m_preview.has_value() || m_duration.has_value();
    m_preview.reset();
    m_duration.reset();
    if (hadPreview)
        emit previewChanged();
    setMessage(QString());
    // The item is gone, so the key is now empty: startLoad() raises the flag of an import still
    // running, and the new load() returns at once.
    if (m_appeared)
        startLoad();
}

void FaceSlot::appear()
{
    if (m_appeared)
        return;
    m_appeared = true;
    startLoad();
}

void FaceSlot::disappear()
{
    if (!m_appeared)
        return;
    m_appeared = false;
    // m_item is kept, so the next appear() loads the same pick again.
    if (m_importCancel)
        m_importCancel->store(true);
    m_loadTask.stop();
}

QString FaceSlot::itemKey() const
{
    return m_item ? QString::number(m_item->id) : QString();
}

void FaceSlot::startLoad()
{
    // Covered and shown again: the same item loads again.
    if (m_loadTask.key() != itemKey() || !m_loadTask.isRunning()) {
        // Reached for a new key or an idle task. A running load of the same item skips this, since
        // raising its flag would stop an import that is still wanted.
        if (m_importCancel)
            m_importCancel->store(true);
    }
    m_loadTask.start(itemKey(), [this](CancelToken cancel) { return load(cancel); });
}

void FaceSlot::setMessage(const QString &message)
{
    if (message == m_message)
        return;
    m_message = message;
    emit messageChanged();
}

QCoro::Task<void> FaceSlot::load(CancelToken cancel)
{
    // Without an item the preview and message stay untouched; reset() has already cleared them
    // itself.
    if (!m_item)
        co_return;
    // The slot may be destroyed while the coroutine waits, so after the wait members are reached
    // only through this pointer.
    QPointer<FaceSlot> self(this);
    // A copy, because another pick may replace m_item while this load is suspended.
    const PickedItem item = *m_item;
    const bool video = importsAsVideo(item);
    // Each load gets a fresh flag: a raised one is never lowered, so sharing it would stop the
    // next import too.
    auto stop = std::make_shared<std::atomic_bool>(false);
    m_importCancel = stop;
    try {
        QFuture<OffMainOutcome<Imported>> future;
        if (video) {
            auto work = [item, stop]() {
                // Only MPEG-4 and QuickTime movies import as a clip.
                if (!item.mp4OrMov)
                    throw APIError(chooseMovie);
                FaceClip::Limits limits;
                limits.cancel = stop;
                const FaceClip clip = FaceClip::importMovie(item.path, reportedFileSize(item.path), limits);
                const QImage frame = QImage::fromData(clip.frame, "PNG");
                if (frame.isNull())
                    throw APIError(chooseMovie);
                return Imported{frame, clip.seconds};
            };
            future = runOffMain<Imported>(std::move(work));
        } else {
            auto work = [item]() {
                const QByteArray bytes = readLimitedImage(item.path, photoLimitMB);
                return Imported{decodePickedPhoto(bytes), std::nullopt};
            };
            future = runOffMain<Imported>(std::move(work));
        }
        OffMainOutcome<Imported> outcome = co_await future;
        const Imported imported = valueOf(std::move(outcome));
        // Checked before anything is published, so a late result of a replaced pick cannot
        // overwrite the newer one.
        if (!self || cancel.isCancelled())
            co_return;
        self->m_preview = imported.picture;
        // A photo carries no seconds, so this also clears the duration left by an earlier movie.
        self->m_duration = imported.seconds;
        emit self->previewChanged();
        self->setMessage(QString());
    } catch (...) {
        // A refusal keeps the last good preview and duration.
        if (!self || cancel.isCancelled() || isCancellation(std::current_exception()))
            co_return;
        self->setMessage(describeFailure(std::current_exception()));
    }
}
