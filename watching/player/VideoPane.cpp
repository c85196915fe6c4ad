#include "VideoPane.h"
#include "FrameSink.h"

#include <QQuickWindow>
#include <QSGImageNode>
#include <QSGTexture>

#include <memory>

namespace {
// Keeps the texture for its image node (the node does not own it), so a new
// frame can replace the texture without a double delete.
class FrameNode : public QSGNode {
public:
    explicit FrameNode(QSGImageNode *image) : image(image) { appendChildNode(image); }
    void setTexture(QSGTexture *next)
    {
        image->setTexture(next);
        texture.reset(next);
    }
    QSGImageNode *image;
    std::unique_ptr<QSGTexture> texture;
};

QRectF fitted(QSizeF picture, const QRectF &bounds)
{
    if (picture.isEmpty() || bounds.isEmpty())
        return {};
    picture.scale(bounds.size(), Qt::KeepAspectRatio);
    return QRectF(bounds.center() - QPointF(picture.width() / 2, picture.height() / 2), picture);
}
}

VideoPane::VideoPane(QQuickItem *parent) : QQuickItem(parent)
{
    setFlag(ItemHasContents);
}

VideoPane::VideoPane(Player *player, PlayerItem *item, QQuickItem *parent) : VideoPane(parent)
{
    m_player = player;
    m_item = item;
    make();
}

VideoPane::~VideoPane() = default;

void VideoPane::setPlayer(Player *player)
{
    // Bound once: a made pane keeps what it was made with.
    if (m_made || m_dismantled || player == m_player)
        return;
    m_player = player;
    emit playerChanged();
    // Outside QML the pane is complete already; it is made once it has a player.
    if (isComponentComplete())
        make();
}

void VideoPane::setItem(PlayerItem *item)
{
    if (m_made || m_dismantled || item == m_item)
        return;
    m_item = item;
    emit itemChanged();
}

void VideoPane::componentComplete()
{
    QQuickItem::componentComplete();
    make();
}

void VideoPane::make()
{
    if (m_made || m_dismantled || !m_player)
        return;
    m_made = true;
    FrameSink *sink = m_player->frameSink();
    // The sink may deliver on another thread; the connection queues it here.
    m_frames = connect(sink, &FrameSink::frameChanged, this, [this](const QImage &frame) { takeFrame(frame, false); });
    // What the sink holds now counts as the first delivery.
    takeFrame(sink->frame(), true);
}

void VideoPane::takeFrame(const QImage &frame, bool initial)
{
    if (m_dismantled)
        return;
    m_frame = frame;
    m_frameDirty = true;
    update();

    const bool ready = !frame.isNull();
    const bool changed = ready != m_ready;
    m_ready = ready;
    if (changed)
        emit readyForDisplayChanged();
    if (ready && (changed || initial))
        queueReport();
}

void VideoPane::queueReport()
{
    // Checked one turn later: by then the player may have moved on.
    QMetaObject::invokeMethod(this, [this] {
        if (m_dismantled || !m_player)
            return;
        PlayerItem *current = m_player->currentItem();
        if (!current || current != m_item)
            return;
        emit firstFrame(current);
    }, Qt::QueuedConnection);
}

void VideoPane::dismantle()
{
    if (m_dismantled)
        return;
    m_dismantled = true;
    disconnect(m_frames);
    m_player = nullptr;
    m_frame = QImage();
    m_frameDirty = true;
    if (m_ready) {
        m_ready = false;
        emit readyForDisplayChanged();
    }
    emit playerChanged();
    update();
}

void VideoPane::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    update();
}

QSGNode *VideoPane::updatePaintNode(QSGNode *old, UpdatePaintNodeData *)
{
    auto *node = static_cast<FrameNode *>(old);
    if (m_frame.isNull() || boundingRect().isEmpty()) {
        delete node;
        return nullptr;
    }
    if (!node)
        node = new FrameNode(window()->createImageNode());
    if (m_frameDirty || !node->texture) {
        m_frameDirty = false;
        node->setTexture(window()->createTextureFromImage(m_frame));
        node->image->setFiltering(QSGTexture::Linear);
    }
    const QSize textureSize = node->texture->textureSize();
    node->image->setSourceRect(QRectF(QPointF(0, 0), textureSize));
    node->image->setRect(fitted(QSizeF(textureSize), boundingRect()));
    return node;
}
