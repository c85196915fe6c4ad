#pragma once
#include "Models.h"
#include "Tasks.h"

#include <QImage>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

// Draws one film's cover filling its frame (aspect fill, centred, clipped):
// the cached cover at once, else the cover shipped for the film, then the
// downloaded one. Nothing else is drawn, so the host's background shows until
// a cover arrives. A new film value cancels the running load; a load never
// shows the cover of a film that is no longer its own.
class FilmArtwork : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(Film film READ film WRITE setFilm NOTIFY filmChanged)
    Q_PROPERTY(bool hasImage READ hasImage NOTIFY imageChanged)
    // Where the kept band of a cropped cover sits, 0 = top, 1 = bottom: a wide
    // frame keeps the upper middle, where a cover's subject is drawn.
    Q_PROPERTY(qreal cropFocus READ cropFocus WRITE setCropFocus NOTIFY cropFocusChanged)
public:
    explicit FilmArtwork(QQuickItem *parent = nullptr);
    ~FilmArtwork() override;

    Film film() const { return m_film; }
    void setFilm(const Film &film);

    QImage image() const { return m_image; }
    bool hasImage() const { return !m_image.isNull(); }
    // The pixels the texture is made from.
    QSize drawnSize() const { return m_drawn.size(); }
    qreal cropFocus() const { return m_cropFocus; }
    void setCropFocus(qreal focus);

signals:
    void filmChanged();
    void imageChanged();
    void cropFocusChanged();

protected:
    void componentComplete() override;
    QSGNode *updatePaintNode(QSGNode *old, UpdatePaintNodeData *) override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;

private:
    void restart();
    QCoro::Task<void> load(Film film, quint64 stamp, CancelToken token);
    // Writes only for the load that is still current.
    void show(quint64 stamp, const QImage &image);
    // Replaces the drawn copy by one shrunk to the frame, made off the main
    // thread, when the cover is much larger than the frame shows.
    void fitDrawn();


    Film m_film;
    bool m_hasFilm = false;
    QImage m_image;
    // What the texture is made from: the cover, or a copy at the frame's size
    // (a texture per item holds every pixel it is given).
    QImage m_drawn;
    quint64 m_fitStamp = 0;
    bool m_imageDirty = false;
    qreal m_cropFocus = 0.5;
    quint64 m_stamp = 0;
    KeyedTask m_load;
};
