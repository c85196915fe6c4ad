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

    Film m_film;
    bool m_hasFilm = false;
    QImage m_image;
    bool m_imageDirty = false;
    qreal m_cropFocus = 0.5;
    quint64 m_stamp = 0;
    KeyedTask m_load;
};
