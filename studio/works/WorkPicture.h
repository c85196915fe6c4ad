#pragma once
#include <QImage>
#include <QQuickPaintedItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

// The picture of a work, read from its file whenever the item is made (no
// cache), upright, scaled to fit. Its implicit height follows the width and
// the picture's aspect; an unreadable file shows nothing and takes no room.
class WorkPicture : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString path READ path WRITE setPath NOTIFY pathChanged)
    Q_PROPERTY(bool hasPicture READ hasPicture NOTIFY pictureChanged)
public:
    explicit WorkPicture(QQuickItem *parent = nullptr);

    QString path() const { return m_path; }
    void setPath(const QString &path);
    bool hasPicture() const { return !m_image.isNull(); }
    QImage picture() const { return m_image; }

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
};
