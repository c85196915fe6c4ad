#pragma once
#include "Player.h"
#include "PlayerItem.h"

#include <QPointer>
#include <QQuickItem>
#include <QImage>
#include <QtQml/qqmlregistration.h>

// Shows the picture of one player, whole and with its aspect kept, and says
// when the picture of one given item is ready for display.
//
// The pane is bound once: to the player and item it has when it is made (at
// the end of its QML creation, or by the C++ constructor). Later changes of
// `player` or `item` are ignored, so each new item needs a new pane.
//
// `firstFrame(item)` is sent on the main thread, one event-loop turn after
// the picture became ready (the sink went from no frame to a frame, or held
// one when the pane was made), and only if that item is still the player's
// current item at that moment. It is sent again whenever the picture becomes
// ready again for the same item; receivers must accept repeats.
class VideoPane : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(Player *player READ player WRITE setPlayer NOTIFY playerChanged)
    Q_PROPERTY(PlayerItem *item READ item WRITE setItem NOTIFY itemChanged)
    Q_PROPERTY(bool readyForDisplay READ isReadyForDisplay NOTIFY readyForDisplayChanged)
public:
    explicit VideoPane(QQuickItem *parent = nullptr);
    // Made at once, bound to this player and item.
    VideoPane(Player *player, PlayerItem *item, QQuickItem *parent = nullptr);
    ~VideoPane() override;

    Player *player() const { return m_player; }
    void setPlayer(Player *player);
    PlayerItem *item() const { return m_item; }
    void setItem(PlayerItem *item);
    bool isReadyForDisplay() const noexcept { return m_ready; }
    bool isMade() const noexcept { return m_made; }

    // Stops watching and lets go of the player; nothing is reported after it.
    Q_INVOKABLE void dismantle();

signals:
    void playerChanged();
    void itemChanged();
    void readyForDisplayChanged();
    void firstFrame(PlayerItem *item);

protected:
    void componentComplete() override;
    QSGNode *updatePaintNode(QSGNode *old, UpdatePaintNodeData *) override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;

private:
    void make();
    void takeFrame(const QImage &frame, bool initial);
    void queueReport();

    QPointer<Player> m_player;
    QPointer<PlayerItem> m_item;
    QMetaObject::Connection m_frames;
    QImage m_frame;
    bool m_frameDirty = false;
    bool m_made = false;
    bool m_dismantled = false;
    bool m_ready = false;
};
