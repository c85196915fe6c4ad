#pragma once
#include "Tasks.h"

#include <QImage>
#include <QQuickPaintedItem>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

// Shows the image at `url`, whole and with its aspect kept. Without a URL,
// while it loads and after a failure `showsFallback` is true and nothing is
// drawn, so the host shows its fallback view (DisplayImage.qml pairs the
// two). A new URL cancels the running load. In a window on screen the load
// starts once the next frame is out: a page full of these would otherwise
// wait for their requests (and the disk cache's look-ups) before its first
// frame. Images come through the app's
// shared image cache; this view keeps none of its own.
class StudioDisplayImage : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QUrl url READ url WRITE setUrl NOTIFY urlChanged)
    Q_PROPERTY(Status status READ status NOTIFY statusChanged)
    Q_PROPERTY(bool showsFallback READ showsFallback NOTIFY statusChanged)
    // Top instead of centred, for art that hangs from the top of its frame.
    Q_PROPERTY(bool alignTop READ alignTop WRITE setAlignTop NOTIFY alignTopChanged)
public:
    enum Status { None, Loading, Ready, Failed };
    Q_ENUM(Status)

    explicit StudioDisplayImage(QQuickItem *parent = nullptr);
    ~StudioDisplayImage() override;

    QUrl url() const { return m_url; }
    void setUrl(const QUrl &url);
    Status status() const noexcept { return m_status; }
    bool showsFallback() const noexcept { return m_status != Ready; }
    bool alignTop() const noexcept { return m_alignTop; }
    void setAlignTop(bool top);
    QImage image() const { return m_image; }

    // Where an image of `imageSize` is drawn inside `bounds`: scaled to fit.
    static QRectF fittedRect(const QSizeF &imageSize, const QRectF &bounds, bool alignTop);

    void paint(QPainter *painter) override;

protected:
    void componentComplete() override;

signals:
    void urlChanged();
    void statusChanged();
    void alignTopChanged();

private:
    void setStatus(Status status);
    void scheduleLoad();
    void startLoad();
    QCoro::Task<void> load(QUrl url, CancelToken token);

    QUrl m_url;
    Status m_status = None;
    bool m_alignTop = false;
    QImage m_image;
    KeyedTask m_load;
    bool m_loadPending = false;
    QMetaObject::Connection m_afterFrame;
};
