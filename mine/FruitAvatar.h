#pragma once
#include <QColor>
#include <QImage>
#include <QList>
#include <QQuickPaintedItem>
#include <QSizeF>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

class QPainter;

// The six built-in account pictures; the order is the picker's.
enum class FruitAvatar { fruit, peach, lemon, berry, kiwi, grape };

namespace FruitAvatars {
QString rawValue(FruitAvatar avatar);
// Exact match only: no trimming, no case folding.
std::optional<FruitAvatar> fromRawValue(const QString &raw);
const QList<FruitAvatar> &allCases();
QString label(FruitAvatar avatar);
QColor color(FruitAvatar avatar);
// The label of the avatar a stored key names, "柚岚" for any other key.
QString labelForKey(const QString &key);
// Keys shown as the "profile_avatar" image: "fruit" and every key that names no avatar.
bool showsImage(const QString &key);
}

// Draws one avatar's art into a canvas of `size`, in a 100 x 100 design
// space scaled to it (x and y independently).
void drawFruit(QPainter &painter, FruitAvatar avatar, const QSizeF &size);

// The whole avatar element for a key at a side in pixels: image or fill and
// art, clipped to a circle.
QImage renderAccountAvatar(const QString &key, int side);

// The avatar element in QML: fills its square with the avatar of `key`.
class AccountAvatar : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString key READ key WRITE setKey NOTIFY keyChanged)
    Q_PROPERTY(QString label READ label NOTIFY keyChanged)
public:
    explicit AccountAvatar(QQuickItem *parent = nullptr);

    QString key() const { return m_key; }
    void setKey(const QString &key);
    QString label() const { return FruitAvatars::labelForKey(m_key); }

    void paint(QPainter *painter) override;

signals:
    void keyChanged();

private:
    QString m_key;
};
