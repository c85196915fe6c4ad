/*
 * Checks that a picked photo is accepted or refused by its bytes, not by its name or the size
 * reported for it, and that decoding bounds the picture it returns. The tests generate their
 * pictures and either write them to a temporary folder or pass the bytes directly. The reader and
 * the decoder run inside outcome(), which turns a thrown Failure into its message, so acceptance
 * and refusal are compared as plain strings. The folder is shared by the tests and deleted with
 * the test object.
 */
#include "Errors.h"
#include "LimitedImage.h"
#include "PhotoDecode.h"
#include "TestPictures.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>


// The byte-level check of picked photos and their decoding.
class TestLimitedImage : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;

    static QByteArray encoded(const char *format, QSize size = QSize(8, 8))
    {
        QImage image(size, QImage::Format_RGB32);
        image.fill(Qt::blue);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, format);
        return bytes;
    }

    // Opening with WriteOnly truncates, so rows that reuse a name, as limits() does with pad.jpg,
    // do not see older bytes. The file is closed when it goes out of scope, before the caller
    // reads the path.
    QString write(const QString &name, const QByteArray &bytes)
    {
        const QString path = m_dir.filePath(name);
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
        return path;
    }

    // Pads a JPEG to an exact size with bytes after its end marker, which
    // decoders ignore.
    static QByteArray paddedJpeg(qint64 size)
    {
        QByteArray bytes = encoded("JPEG");
        // size must not be below the length of the encoded picture; otherwise nothing is appended
        // and the result is longer than asked.
        bytes.append(QByteArray(size - bytes.size(), '\0'));
        return bytes;
    }

    // Catches Failure only. Any other exception leaves the function and is not mistaken for a
    // refusal.
    static QString outcome(const std::function<void()> &work)
    {
        try {
            work();
        } catch (const Failure &failure) {
            return failure.localizedDescription();
        }
        return QStringLiteral("(accepted)");
    }

private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    void limits_data()
    {
        QTest::addColumn<int>("maxMB");
        QTest::addColumn<qint64>("size");
        // How the file system reports it: the true size, none, or less.
        QTest::addColumn<QString>("reported");
        QTest::addColumn<QString>("expected");
        // A megabyte is 1048576 bytes here and the limit is inclusive: 5242880 bytes pass and
        // 5242881 are refused.
        const qint64 five = 5LL * 1048576;
        const qint64 ten = 10LL * 1048576;
        QTest::newRow("5 MB exactly") << 5 << five << "true" << "(accepted)";
        QTest::newRow("5 MB + 1, size known") << 5 << five + 1 << "true" << "单张图片不能超过 5 MB";
        QTest::newRow("5 MB + 1, size unknown") << 5 << five + 1 << "none" << "单张图片不能超过 5 MB";
        // The reported 100 bytes would pass a check made before reading, so the limit must also
        // hold for the bytes actually read.
        QTest::newRow("5 MB + 1, size understated") << 5 << five + 1 << "small" << "单张图片不能超过 5 MB";
        QTest::newRow("10 MB exactly") << 10 << ten << "true" << "(accepted)";
        QTest::newRow("10 MB + 1") << 10 << ten + 1 << "true" << "单张图片不能超过 10 MB";
    }
    void limits()
    {
        QFETCH(int, maxMB);
        QFETCH(qint64, size);
        QFETCH(QString, reported);
        QFETCH(QString, expected);
        const QString path = write(QStringLiteral("pad.jpg"), paddedJpeg(size));
        const std::optional<qint64> attribute = reported == QLatin1String("true") ? std::optional<qint64>(size)
                                                : reported == QLatin1String("small") ? std::optional<qint64>(100)
                                                                                     : std::nullopt;
        QByteArray data;
        QCOMPARE(outcome([&] { data = readLimitedImage(path, maxMB, attribute); }), expected);
        // An accepted file must come back whole, not cut off at the limit.
        if (expected == QLatin1String("(accepted)"))
            QCOMPARE(data.size(), size);
    }

    void content_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("expected");
        QTest::newRow("PNG named .jpg") << "png.jpg" << encoded("PNG") << "(accepted)";
        QTest::newRow("JPEG") << "photo.jpg" << encoded("JPEG") << "(accepted)";
        // With no bytes there is no signature to recognise, so the empty file gets the message for
        // a wrong format.
        QTest::newRow("empty file") << "empty.jpg" << QByteArray() << "请选择 JPG 或 PNG 图片";
        QTest::newRow("BMP named .png") << "bmp.png" << encoded("BMP") << "请选择 JPG 或 PNG 图片";
        // The start of a HEIC file: an ISO box "ftyp" with the brand "heic".
        QTest::newRow("HEIC") << "photo.heic" << QByteArray("\0\0\0\x18" "ftypheic\0\0\0\0mif1heic", 24)
                              << "请选择 JPG 或 PNG 图片";
        QTest::newRow("text") << "notes.png" << QByteArray("hello") << "请选择 JPG 或 PNG 图片";
    }
    void content()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, expected);
        const QString path = write(name, bytes);
        QCOMPARE(outcome([&] { readLimitedImage(path, 5); }), expected);
    }

    // A file that cannot be opened: our Chinese, not the system's English.
    void unreadable_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("text");
        QTest::newRow("a picked file that vanished") << "missing.jpg" << "文件或文件夹不存在";
        QTest::newRow("a folder") << "folder.jpg" << "无法打开文件";
    }
    void unreadable()
    {
        QFETCH(QString, name);
        QFETCH(QString, text);
        // mkpath() also succeeds when the folder is already there, so it can run for both rows.
        QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("folder.jpg")));
        QCOMPARE(outcome([&] { readLimitedImage(m_dir.filePath(name), 5); }), text);
    }

    void decode_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QSize>("size"); // empty: refused
        // Pictures within the bound are not enlarged.
        QTest::newRow("small kept") << encoded("PNG", QSize(40, 30)) << QSize(40, 30);
        // The longer side is brought to 1800 and the ratio kept: 3600 x 1800 is halved to 1800 x
        // 900.
        QTest::newRow("large fitted to 1800") << encoded("JPEG", QSize(3600, 1800)) << QSize(1800, 900);
        // The first 40 bytes still look like a JPEG but hold no picture, so passing the signature
        // check is not enough to be decoded.
        QTest::newRow("JPEG header only") << encoded("JPEG").left(40) << QSize();
        // Such a picture would need 900 million pixels, about 3.6 GB at four bytes each, so it has
        // to be refused.
        QTest::newRow("PNG declaring 30000 x 30000") << TestPictures::hugePng(30000) << QSize();
    }
    void decode()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QSize, size);
        QImage image;
        const QString text = outcome([&] { image = decodePickedPhoto(bytes); });
        // A default QSize() is -1 x -1 and counts as empty, which marks the rows that expect a
        // refusal.
        if (size.isEmpty()) {
            QCOMPARE(text, QStringLiteral("这张图片无法读取"));
        } else {
            QCOMPARE(text, QStringLiteral("(accepted)"));
            QCOMPARE(image.size(), size);
        }
    }

    void pickedContentFromBytes()
    {
        // The name says video; the content says image, and the content wins.
        const QString disguised = write(QStringLiteral("clip.mp4"), encoded("PNG"));
        const PickedContent content = pickedContent(disguised);
        // Both flags are checked, so a result that called the file an image and a movie at once
        // would fail.
        QVERIFY(content.image);
        QVERIFY(!content.movie);
    }
};

QTEST_GUILESS_MAIN(TestLimitedImage)
#include "tst_limitedimage.moc"
