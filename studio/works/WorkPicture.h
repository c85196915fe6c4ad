#pragma once
#include <QImage>
#include <QQuickPaintedItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

// The picture of a work, read from its file whenever the item is made (no
// cache), upright, scaled to fit. Its implicit height follows the width and
// the picture's aspect; an unreadable file shows nothing, takes no room and
// sets `failure` to StudioWork::unreadableText.
class WorkPicture : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString path READ path WRITE setPath NOTIFY pathChanged)
    Q_PROPERTY(bool hasPicture READ hasPicture NOTIFY pictureChanged)
    Q_PROPERTY(QString failure READ failure NOTIFY pictureChanged)
public:
    explicit WorkPicture(QQuickItem *parent = nullptr);

    QString path() const { return m_path; }
    void setPath(const QString &path);
    bool hasPicture() const { return !m_image.isNull(); }
    QImage picture() const { return m_image; }
    QString failure() const { return m_failure; }

    // The picture in the file, upright; null when the file is missing, is
    // no picture, or declares one larger than the reader may allocate
    // (QImageReader::allocationLimit()), which is refused from its header
    // before anything is decoded.
    static QImage read(const QString &path);

    void paint(QPainter *painter) override;

signals:
    void pathChanged();
    void pictureChanged();

protected:
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;

private:
    void updateImplicitHeight();

    QString m_path;
    QImage m_image;
    QString m_failure;
};
