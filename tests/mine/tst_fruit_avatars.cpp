// The six avatars: the catalogue, which keys draw art and which show the
// image, and pixel probes of the drawing itself.
#include "FruitAvatar.h"
#include "Theme.h"

#include <QPainter>
#include <QtTest>

#include <cmath>
#include <numbers>

namespace {
// The art alone on a transparent canvas.
QImage art(FruitAvatar avatar, QSize size = QSize(100, 100))
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    drawFruit(painter, avatar, QSizeF(size));
    return image;
}

bool near(QColor a, QColor b, int tolerance = 12)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
           && std::abs(a.blue() - b.blue()) <= tolerance;
}

const QColor leaf = QColor::fromRgbF(0.62f, 0.78f, 0.35f);
const QColor disc = QColor::fromRgbF(0.15f, 0.14f, 0.15f);
// Inside the leaf, between its two curves.
const QPoint leafProbe(58, 26);
}

class TestFruitAvatars : public QObject {
    Q_OBJECT

private slots:
    void catalogue_data()
    {
        QTest::addColumn<FruitAvatar>("avatar");
        QTest::addColumn<QString>("raw");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QColor>("color");
        QTest::newRow("fruit") << FruitAvatar::fruit << "fruit" << "柚岚" << appAccent();
        QTest::newRow("peach") << FruitAvatar::peach << "peach" << "蜜桃" << QColor::fromRgbF(1, 0.65f, 0.6f);
        QTest::newRow("lemon") << FruitAvatar::lemon << "lemon" << "柠檬" << QColor::fromRgbF(1, 0.88f, 0.24f);
        QTest::newRow("berry") << FruitAvatar::berry << "berry" << "草莓" << QColor::fromRgbF(0.89f, 0.3f, 0.44f);
        QTest::newRow("kiwi") << FruitAvatar::kiwi << "kiwi" << "奇异果" << QColor::fromRgbF(0.61f, 0.8f, 0.38f);
        QTest::newRow("grape") << FruitAvatar::grape << "grape" << "葡萄" << QColor::fromRgbF(0.69f, 0.51f, 0.9f);
    }
    void catalogue()
    {
        QFETCH(FruitAvatar, avatar);
        QFETCH(QString, raw);
        QFETCH(QString, label);
        QFETCH(QColor, color);
        QCOMPARE(FruitAvatars::rawValue(avatar), raw);
        QCOMPARE(FruitAvatars::fromRawValue(raw), std::optional<FruitAvatar>(avatar));
        QCOMPARE(FruitAvatars::label(avatar), label);
        QCOMPARE(FruitAvatars::color(avatar), color);
        QCOMPARE(FruitAvatars::labelForKey(raw), label);
    }

    void pickerOrder()
    {
        QStringList raws;
        for (FruitAvatar avatar : FruitAvatars::allCases())
            raws << FruitAvatars::rawValue(avatar);
        QCOMPARE(raws, QStringList({"fruit", "peach", "lemon", "berry", "kiwi", "grape"}));
    }

    // Every key that names no avatar, and "fruit", shows the image labelled "柚岚".
    void keysShowingTheImage_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("image");
        QTest::addColumn<QString>("label");
        QTest::newRow("empty") << "" << true << "柚岚";
        QTest::newRow("capitalised") << "Peach" << true << "柚岚";
        QTest::newRow("unknown") << "mango" << true << "柚岚";
        QTest::newRow("padded") << " kiwi" << true << "柚岚";
        QTest::newRow("fruit") << "fruit" << true << "柚岚";
        QTest::newRow("peach") << "peach" << false << "蜜桃";
        QTest::newRow("grape") << "grape" << false << "葡萄";
    }
    void keysShowingTheImage()
    {
        QFETCH(QString, key);
        QFETCH(bool, image);
        QFETCH(QString, label);
        QCOMPARE(FruitAvatars::showsImage(key), image);
        QCOMPARE(FruitAvatars::labelForKey(key), label);
        // The element: the image has no dark disc behind it; the art has.
        const QImage element = renderAccountAvatar(key, 100);
        QCOMPARE(near(element.pixelColor(50, 8), disc, 3), !image);
    }

    // Sixteen black seeds on an ellipse of radii 15 and 18 about (49, 52),
    // measured to their top-left corners; no leaf.
    void kiwiSeedsAndNoLeaf()
    {
        const QImage image = art(FruitAvatar::kiwi);
        for (int k = 0; k < 16; ++k) {
            const double angle = k * std::numbers::pi / 8;
            const QPointF centre(49 + 15 * std::cos(angle) + 1.5, 52 + 18 * std::sin(angle) + 1.5);
            const QColor seed = image.pixelColor(int(centre.x()), int(centre.y()));
            QVERIFY2(seed.lightness() < 60, qPrintable(QStringLiteral("seed %1 at %2,%3 is %4")
                                                           .arg(k).arg(centre.x()).arg(centre.y()).arg(seed.name())));
        }
        QVERIFY(!near(image.pixelColor(leafProbe), leaf));
        // Where the leaf would be, the kiwi shows its brown rind.
        QVERIFY(image.pixelColor(leafProbe).alpha() == 255);
    }

    void everyOtherFruitHasItsLeaf_data()
    {
        QTest::addColumn<FruitAvatar>("avatar");
        for (FruitAvatar avatar : {FruitAvatar::peach, FruitAvatar::lemon, FruitAvatar::berry, FruitAvatar::grape})
            QTest::newRow(qPrintable(FruitAvatars::rawValue(avatar))) << avatar;
    }
    void everyOtherFruitHasItsLeaf()
    {
        QFETCH(FruitAvatar, avatar);
        QVERIFY(near(art(avatar).pixelColor(leafProbe), leaf));
    }

    // The lemon turns by -28 degrees about (50, 54); its leaf stays put.
    void lemonRotatedLeafNot()
    {
        const QImage image = art(FruitAvatar::lemon);
        // On the turned major axis, outside the unturned ellipse.
        QVERIFY(image.pixelColor(76, 40).alpha() > 200);
        // Inside the unturned ellipse, outside the turned one.
        QCOMPARE(image.pixelColor(80, 54).alpha(), 0);
        QVERIFY(near(image.pixelColor(leafProbe), leaf));
    }

    // The drawing scales x and y independently.
    void nonSquareCanvas()
    {
        const QImage image = art(FruitAvatar::kiwi, QSize(200, 100));
        // Seed 0 at design (64, 52) + 1.5 lands at (131, 53).
        QVERIFY(image.pixelColor(131, 53).lightness() < 60);
        QVERIFY(image.pixelColor(65, 53).lightness() > 60);
    }

    // The element is clipped to a circle.
    void clippedToCircle()
    {
        const QImage element = renderAccountAvatar(QStringLiteral("berry"), 100);
        QCOMPARE(element.pixelColor(2, 2).alpha(), 0);
        QVERIFY(element.pixelColor(50, 50).alpha() == 255);
    }
};

QTEST_MAIN(TestFruitAvatars)
#include "tst_fruit_avatars.moc"
