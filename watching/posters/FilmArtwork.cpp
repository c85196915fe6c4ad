/*
 * Loads a film's cover in stages and paints it through the scene graph. Setting a film or
 * completing the item starts a coroutine that passes each picture to show, which keeps the full
 * cover, marks the texture stale and lets fitDrawn make a smaller copy for small frames. The next
 * paint uploads whichever copy is current and crops it to the frame. Separate counters for loads
 * and shrunken copies let late results be dropped.
 */
#include "FilmArtwork.h"
#include "OffMain.h"
#include "WatchPosters.h"

#include <QCoro/QCoroFuture>
#include <QPointer>
#include <QQuickWindow>
#include <QSGImageNode>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {
class CoverNode : public QSGNode {
public:
    explicit CoverNode(QSGImageNode *image) : image(image) { appendChildNode(image); }
    void setTexture(QSGTexture *next)
    {
        // The image node must point at the new texture before reset deletes the old one, or it
        // would briefly hold a freed pointer.
        image->setTexture(next);
        texture.reset(next);
    }
    QSGImageNode *image;
    std::unique_ptr<QSGTexture> texture;
};

// The part of the picture that fills `bounds` with the aspect kept; a band
// cut from a tall picture is centred on `focus` of its height where it fits.
QRectF filledSource(QSizeF picture, QSizeF bounds, qreal focus)
{
    if (picture.isEmpty() || bounds.isEmpty())
        return {};
    QSizeF shown = bounds.scaled(picture, Qt::KeepAspectRatio);
    const qreal spare = picture.height() - shown.height();
    // A 300x400 picture in a 200x100 frame shows a 300x150 band, leaving 250 spare: focus 0.25
    // gives top 25, while focus 1 gives 325, held to 250.
    const qreal top = std::clamp(picture.height() * focus - shown.height() / 2, 0.0, spare);
    return QRectF(QPointF((picture.width() - shown.width()) / 2, top), shown);
}

// The size `picture` shrinks to so it still fills `pixels`; `picture` itself
// when that would save little.
QSize fillingSize(QSize picture, QSizeF pixels)
{
    if (picture.isEmpty() || pixels.isEmpty())
        return picture;
    // The larger ratio covers both sides: 800x1200 for 400x300 pixels gives 0.5 and 0.25, so
    // 400x600. Rounding up keeps a side from falling short.
    const qreal factor = std::max(pixels.width() / picture.width(), pixels.height() / picture.height());
    if (factor > 0.75)
        return picture;
    return QSize(std::min(picture.width(), int(std::ceil(picture.width() * factor))),
                 std::min(picture.height(), int(std::ceil(picture.height() * factor))));
}

}

FilmArtwork::FilmArtwork(QQuickItem *parent) : QQuickItem(parent)
{
    setFlag(ItemHasContents);
}

FilmArtwork::~FilmArtwork()
{
    m_load.stop();
    ++m_stamp;
}

void FilmArtwork::setFilm(const Film &film)
{
    // Without m_hasFilm, a first film equal to the default value would be taken for no change and
    // never load.
    if (m_hasFilm && film == m_film)
        return;
    m_film = film;
    m_hasFilm = true;
    emit filmChanged();
    if (isComponentComplete())
        restart();
}

void FilmArtwork::componentComplete()
{
    QQuickItem::componentComplete();
    if (m_hasFilm)
        restart();
}

void FilmArtwork::restart()
{
    const quint64 stamp = ++m_stamp;
    const Film film = m_film;
    m_load.start(QString::number(stamp),
                 [this, film, stamp](CancelToken token) { return load(film, stamp, token); });
}

QCoro::Task<void> FilmArtwork::load(Film film, quint64 stamp, CancelToken token)
{
    // Taken before the first co_await, as the item may be deleted while the coroutine is
    // suspended.
    QPointer<FilmArtwork> self(this);
    const std::optional<QUrl> url = film.coverURL();
    if (url) {
        const QImage cached = WatchPosters::shared().cachedImage(*url);
        if (!cached.isNull()) {
            show(stamp, cached);
            co_return;
        }
    }
    // No cover of an earlier film may stay.
    show(stamp, QImage());

    QFuture<QImage> drawing = QtConcurrent::run(&WatchPosters::starterCover, film.id);
    const QImage starter = co_await drawing;
    ensureAlive(self, token);
    show(stamp, starter);
    if (!url)
        co_return;

    // Cancelling this load does not stop the download: others may wait for it.
    const QImage downloaded = co_await WatchPosters::shared().image(*url);
    ensureAlive(self, token);
    // A failed download leaves the starter cover in place.
    if (!downloaded.isNull())
        show(stamp, downloaded);
}

void FilmArtwork::show(quint64 stamp, const QImage &image)
{
    if (stamp != m_stamp)
        return;
    if (image.isNull() && m_image.isNull())
        return;
    m_image = image;
    m_drawn = image;
    m_imageDirty = true;
    emit imageChanged();
    update();
    fitDrawn();
}

void FilmArtwork::fitDrawn()
{
    // Raised even when no copy is needed, so one still being made for an earlier cover or size is
    // dropped on arrival.
    const quint64 stamp = ++m_fitStamp;
    const qreal ratio = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    const QSizeF pixels = boundingRect().size() * ratio;
    const QSize target = fillingSize(m_image.size(), pixels);
    if (m_image.isNull() || target == m_image.size()) {
        // Back to the full cover, for example when the frame has grown beyond what the shrunken
        // copy can fill.
        if (m_drawn.size() != m_image.size()) {
            m_drawn = m_image;
            m_imageDirty = true;
            update();
        }
        return;
    }
    // After show, m_drawn has the full cover's size, which differs from target here, so a match
    // means this cover's copy already exists.
    if (m_drawn.size() == target)
        return;
    // The grid recycles and deletes cards while the copy is made.
    QFuture<QImage> fitting = QtConcurrent::run([image = m_image, target] {
        return image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    });
    handBackTo(this, std::move(fitting), [this, stamp](const QImage &fitted) {
        if (stamp != m_fitStamp)
            return;
        m_drawn = fitted;
        m_imageDirty = true;
        update();
    });
}

void FilmArtwork::setCropFocus(qreal focus)
{
    focus = std::clamp(focus, 0.0, 1.0);
    if (qFuzzyCompare(focus, m_cropFocus))
        return;
    m_cropFocus = focus;
    emit cropFocusChanged();
    update();
}

void FilmArtwork::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    update();
    if (newGeometry.size() != oldGeometry.size())
        fitDrawn();
}

QSGNode *FilmArtwork::updatePaintNode(QSGNode *old, UpdatePaintNodeData *)
{
    auto *node = static_cast<CoverNode *>(old);
    if (m_drawn.isNull() || boundingRect().isEmpty()) {
        delete node;
        return nullptr;
    }
    if (!node)
        node = new CoverNode(window()->createImageNode());
    // A node recreated after an empty frame has no texture though m_imageDirty may be false.
    // Changes of focus or position reuse the texture and only set new rectangles.
    if (m_imageDirty || !node->texture) {
        m_imageDirty = false;
        node->setTexture(window()->createTextureFromImage(m_drawn));
        node->image->setFiltering(QSGTexture::Linear);
    }
    // Filling the frame: the picture's middle part of the frame's aspect.
    node->image->setSourceRect(filledSource(QSizeF(node->texture->textureSize()), boundingRect().size(), m_cropFocus));
    node->image->setRect(boundingRect());
    return node;
}
