// The poster cache over real downloads from a loopback server, and the film
// artwork element's order of covers.
#include "CoverServer.h"
#include "FilmArtwork.h"
#include "WatchPosters.h"

#include <QBuffer>
#include <QPainter>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {
constexpr int wait = 10000; // a guard against hangs, not a speed goal

QByteArray encoded(QSize size, QColor color, QImage::Format format, const char *kind)
{
    // The format decides what the encoder writes; Grayscale8 is how the grey JPEG row gets a file
    // without colour channels. Quality 90 keeps the JPEG error small enough for near().
    QImage image(size, format);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, kind, 90);
    return bytes;
}

QByteArray jpeg(QSize size, QColor color)
{
    return encoded(size, color, QImage::Format_RGB32, "JPG");
}

// Colours survive JPEG only roughly.
bool near(QRgb pixel, QColor expected)
{
    // Each channel may be off by up to 23. QColor(QRgb) drops the alpha, so a transparent pixel
    // compares by its colour alone.
    const QColor c(pixel);
    return std::abs(c.red() - expected.red()) < 24 && std::abs(c.green() - expected.green()) < 24
        && std::abs(c.blue() - expected.blue()) < 24;
}

QRgb middle(const QImage &image)
{
    // The image must not be null, as a null one has no pixel to read.
    return image.pixel(image.width() / 2, image.height() / 2);
}

// Result of one ask(). done tells an answer without a picture from one that has not come yet,
// since image is null in both.
struct Asked {
    bool done = false;
    QImage image;
};

std::shared_ptr<Asked> ask(const QUrl &url)
{
    // Shared by the test and the coroutine, so it stays valid when a failed check ends the test
    // while the download is still running.
    auto asked = std::make_shared<Asked>();
    // Both values are passed as parameters because a coroutine keeps copies of those in its frame.
    // Captures would live in the lambda, a temporary that is gone at the end of this statement
    // while the coroutine may still be waiting.
    [](QUrl url, std::shared_ptr<Asked> asked) -> QCoro::Task<void> {
        asked->image = co_await WatchPosters::shared().image(url);
        // Set after the image, so whoever sees done also finds the result.
        asked->done = true;
    }(url, asked);
    // The coroutine runs at once up to its first real wait. With a cached cover it gets to the
    // end, and done is already true here.
    return asked;
}

Film film(qint64 id, const QString &cover)
{
    Film f;
    f.id = id;
    f.title = QStringLiteral("剧 %1").arg(id);
    f.cover = cover;
    return f;
}
}

class TestPosters : public QObject {
    Q_OBJECT
    CoverServer server;
    // One cache serves the whole program, so covers would carry over between tests; init() empties
    // it. The server's request counts are not reset, so tests that count use paths of their own.
    WatchPosters &posters() { return WatchPosters::shared(); }

private slots:
    void initTestCase()
    {
        // The API host differs from the cover host, so plain http stays.
        qputenv("POMELARO_API_BASE", "https://api.pomelaro.invalid");
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        QVERIFY(server.start());
    }

    void init() { posters().removeAllObjects(); }

    void coversAreDecodedToFitTheLongerSide_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QSize>("decoded");
        QTest::addColumn<QColor>("colour");
        // The longer side is brought to 1080: 1080 x 1080 / 1920 is 607.5, given as 608, and 1200
        // high at 2400 wide becomes 540.
        QTest::newRow("tall phone cover") << jpeg(QSize(1080, 1920), Qt::darkCyan) << QSize(608, 1080) << QColor(Qt::darkCyan);
        QTest::newRow("wide") << jpeg(QSize(2400, 1200), Qt::darkCyan) << QSize(1080, 540) << QColor(Qt::darkCyan);
        QTest::newRow("small stays as is") << jpeg(QSize(300, 400), Qt::darkCyan) << QSize(300, 400) << QColor(Qt::darkCyan);
        QTest::newRow("exactly the bound") << jpeg(QSize(1080, 720), Qt::darkCyan) << QSize(1080, 720) << QColor(Qt::darkCyan);
        // Shrunk by the decoder to a quarter, then to the exact size.
        QTest::newRow("4K tall") << jpeg(QSize(2160, 3840), Qt::darkCyan) << QSize(608, 1080) << QColor(Qt::darkCyan);
        QTest::newRow("grey JPEG") << encoded(QSize(1200, 1600), Qt::gray, QImage::Format_Grayscale8, "JPG")
                                   << QSize(810, 1080) << QColor(Qt::gray);
        QTest::newRow("PNG") << encoded(QSize(1600, 1200), Qt::darkCyan, QImage::Format_RGB32, "PNG")
                             << QSize(1080, 810) << QColor(Qt::darkCyan);
    }

    void coversAreDecodedToFitTheLongerSide()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QSize, decoded);
        QFETCH(QColor, colour);
        const QImage image = WatchPosters::decodeCover(bytes);
        QVERIFY(!image.isNull());
        // One pixel of play in the width, because a value such as 607.5 may round either way. The
        // height gets none.
        QVERIFY(qAbs(image.width() - decoded.width()) <= 1);
        QCOMPARE(image.height(), decoded.height());
        QVERIFY(near(middle(image), colour));
        // The edges are the cover's too, not a band the scaling left.
        QVERIFY(near(image.pixel(0, 0), colour));
        QVERIFY(near(image.pixel(image.width() - 1, image.height() - 1), colour));
    }

    // A cut-off or damaged file never crashes the decoder; at most it gives
    // no picture.
    void brokenCoversGiveAtMostAPicture_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        const QByteArray whole = jpeg(QSize(1080, 1920), Qt::darkCyan);
        QTest::newRow("cut in half") << whole.left(whole.size() / 2);
        QTest::newRow("header only") << whole.left(600);
        QByteArray scrambled = whole;
        // The first 700 bytes stay whole so that the file still begins like the good one, and then
        // one byte in 97 is overwritten. In JPEG data 0xff introduces a marker, so the decoder
        // meets markers where none belong.
        for (qsizetype i = 700; i < scrambled.size(); i += 97)
            scrambled[i] = char(0xff);
        QTest::newRow("scrambled") << scrambled;
        QTest::newRow("not an image") << QByteArray("\xff\xd8 not really a picture");
    }

    void brokenCoversGiveAtMostAPicture()
    {
        QFETCH(QByteArray, bytes);
        const QImage image = WatchPosters::decodeCover(bytes);
        // How much of a damaged file a decoder still turns into a picture is up to it, so both
        // outcomes pass; a picture just has to keep to the size bound.
        if (!image.isNull())
            QVERIFY(std::max(image.width(), image.height()) <= WatchPosters::maxPixelSize);
    }

    void twoAskersShareOneDownload()
    {
        const QString path = QStringLiteral("/covers/shared.jpg");
        server.serve(path, {200, "image/jpeg", jpeg(QSize(90, 160), Qt::blue)});
        // Held before the first ask, so the reply cannot arrive between the two and turn the
        // second into a cache hit.
        server.hold(path);
        const QUrl url = server.url(path);

        auto first = ask(url);
        auto second = ask(url);
        QVERIFY(posters().isFetching(url));
        // Stops at the first request seen; a second one that came later would show in the last
        // count of the test.
        QTRY_COMPARE_WITH_TIMEOUT(server.requests(path), 1, wait);
        server.release(path);
        QTRY_VERIFY_WITH_TIMEOUT(first->done && second->done, wait);

        QVERIFY(!first->image.isNull());
        QCOMPARE(second->image, first->image);
        QVERIFY(near(middle(first->image), Qt::blue));
        QVERIFY(!posters().isFetching(url));

        // Now it is cached: a third asker is answered at once, no download.
        auto third = ask(url);
        // No event loop turn lies between ask() and this check, so the answer came within the
        // call.
        QVERIFY(third->done);
        QCOMPARE(third->image, first->image);
        QCOMPARE(server.requests(path), 1);
    }

    void failedDownloadsGiveNoImageAndAreNotRemembered_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QByteArray>("body");
        // The body is a picture that decodes, so the status alone must rule it out.
        QTest::newRow("404 with a picture") << 404 << QByteArray("image/jpeg") << jpeg(QSize(20, 20), Qt::red);
        QTest::newRow("500 empty") << 500 << QByteArray("text/plain") << QByteArray();
        QTest::newRow("HTML page") << 200 << QByteArray("text/html")
                                   << QByteArray("<!doctype html><html><body>cover</body></html>");
        QTest::newRow("empty body") << 200 << QByteArray("image/jpeg") << QByteArray();
    }

    void failedDownloadsGiveNoImageAndAreNotRemembered()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, contentType);
        QFETCH(QByteArray, body);
        // The data tag gives each row its own path, and with it a request count that starts at 0.
        const QString path = QStringLiteral("/covers/bad-%1.jpg").arg(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-'));
        server.serve(path, {status, contentType, body});
        const QUrl url = server.url(path);

        auto asked = ask(url);
        QTRY_VERIFY_WITH_TIMEOUT(asked->done, wait);
        QVERIFY(asked->image.isNull());
        QVERIFY(posters().cachedImage(url).isNull());
        QVERIFY(!posters().isFetching(url));

        auto again = ask(url);
        QTRY_VERIFY_WITH_TIMEOUT(again->done, wait);
        // The second ask has to reach the server again: a failure is not kept as an answer.
        QCOMPARE(server.requests(path), 2);
    }

    void coversOverTheirCapGiveNoImage_data()
    {
        QTest::addColumn<qint64>("size");
        // With the length announced, a cover can be refused from the head of the reply; without it
        // the excess shows only as the bytes come in. The limit is the same, and the cap itself is
        // allowed.
        QTest::addColumn<bool>("announceLength");
        QTest::addColumn<bool>("shown");
        QTest::newRow("at the cap") << WatchPosters::maxCoverBytes << true << true;
        QTest::newRow("one byte over") << WatchPosters::maxCoverBytes + 1 << true << false;
        QTest::newRow("at the cap, length not announced") << WatchPosters::maxCoverBytes << false << true;
        QTest::newRow("one byte over, length not announced") << WatchPosters::maxCoverBytes + 1 << false << false;
        QTest::newRow("64 MiB, length not announced") << qint64(64) * 1024 * 1024 << false << false;
    }

    // A good picture followed by padding up to `size` bytes: decoders stop at
    // the picture's end, so only the cap keeps the larger ones out.
    void coversOverTheirCapGiveNoImage()
    {
        QFETCH(qint64, size);
        QFETCH(bool, announceLength);
        QFETCH(bool, shown);
        QByteArray body = jpeg(QSize(90, 160), Qt::green);
        // The picture is far smaller than the sizes in the rows, so the count is positive. The
        // whole body is then exactly size bytes.
        body.append(QByteArray(size - body.size(), '\0'));
        const QString path = QStringLiteral("/covers/cap-%1.jpg").arg(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-'));
        server.serve(path, {200, "image/jpeg", body, announceLength});
        const QUrl url = server.url(path);

        auto asked = ask(url);
        QTRY_VERIFY_WITH_TIMEOUT(asked->done, wait);
        QCOMPARE(asked->image.isNull(), !shown);
        if (shown)
            QVERIFY(near(middle(asked->image), Qt::green));
        QCOMPARE(posters().cachedImage(url).isNull(), !shown);
    }

    void theCacheKeepsTwelveMebibytesOfPixels()
    {
        // 2160 x 2160 is decoded at 1080 x 1080: 4,665,600 bytes of pixels.
        // Two fit under 12 MiB, a third pushes the least recent one out.
        QList<QUrl> urls;
        for (int i = 0; i < 3; ++i) {
            const QString path = QStringLiteral("/covers/big-%1.jpg").arg(i);
            server.serve(path, {200, "image/jpeg", jpeg(QSize(2160, 2160), QColor::fromHsv(i * 100, 200, 200))});
            urls.append(server.url(path));
        }
        for (const QUrl &url : urls) {
            // Asked one after another, so that urls[0] is surely the least recent when the third
            // cover comes in.
            auto asked = ask(url);
            QTRY_VERIFY_WITH_TIMEOUT(asked->done, wait);
            QCOMPARE(asked->image.size(), QSize(1080, 1080));
            QCOMPARE(WatchPosters::costOf(asked->image), qint64(1080) * 1080 * 4);
        }
        QVERIFY(posters().totalCost() <= WatchPosters::costLimit);
        // Three covers would cost 13,996,800 bytes against a limit of 12,582,912; two cost
        // 9,331,200.
        QCOMPARE(posters().totalCost(), qint64(2) * 1080 * 1080 * 4);
        QVERIFY(posters().cachedImage(urls[0]).isNull());
        QVERIFY(!posters().cachedImage(urls[1]).isNull());
        QVERIFY(!posters().cachedImage(urls[2]).isNull());
    }

    void emptyingTheCacheLeavesRunningDownloadsAlone()
    {
        const QString donePath = QStringLiteral("/covers/clear-done.jpg");
        const QString runningPath = QStringLiteral("/covers/clear-running.jpg");
        server.serve(donePath, {200, "image/jpeg", jpeg(QSize(40, 60), Qt::yellow)});
        server.serve(runningPath, {200, "image/jpeg", jpeg(QSize(40, 60), Qt::magenta)});
        const QUrl done = server.url(donePath);
        const QUrl running = server.url(runningPath);

        auto first = ask(done);
        QTRY_VERIFY_WITH_TIMEOUT(first->done, wait);
        server.hold(runningPath);
        auto pending = ask(running);
        // The request has to be at the server before the cache is emptied, or there would be no
        // running download to leave alone.
        QTRY_COMPARE_WITH_TIMEOUT(server.requests(runningPath), 1, wait);

        posters().removeAllObjects();
        QVERIFY(posters().cachedImage(done).isNull());
        QCOMPARE(posters().totalCost(), 0);

        server.release(runningPath);
        QTRY_VERIFY_WITH_TIMEOUT(pending->done, wait);
        // The download began before the emptying, yet its cover goes into the cache.
        QVERIFY(!posters().cachedImage(running).isNull());

        // The emptied address downloads again.
        auto again = ask(done);
        QTRY_VERIFY_WITH_TIMEOUT(again->done, wait);
        QCOMPARE(server.requests(donePath), 2);
    }

    // --- the artwork element ---

    void starterCoverFirstThenTheDownloadedOne()
    {
        const QImage starter = WatchPosters::starterCover(1);
        QVERIFY2(!starter.isNull(), "the starter cover of film 1 is shipped");
        const QString path = QStringLiteral("/covers/film-1.jpg");
        server.serve(path, {200, "image/jpeg", jpeg(QSize(90, 160), Qt::green)});
        // With the reply held back the starter cover cannot be overtaken, and the test gets to see
        // it.
        server.hold(path);

        FilmArtwork artwork;
        artwork.setFilm(film(1, server.url(path).toString()));
        QTRY_VERIFY_WITH_TIMEOUT(artwork.hasImage(), wait);
        QCOMPARE(artwork.image(), starter);

        server.release(path);
        QTRY_VERIFY_WITH_TIMEOUT(artwork.image() != starter, wait);
        QVERIFY(near(middle(artwork.image()), Qt::green));
    }

    void aCachedCoverShowsAtOnce()
    {
        const QString path = QStringLiteral("/covers/cached.jpg");
        server.serve(path, {200, "image/jpeg", jpeg(QSize(90, 160), Qt::cyan)});
        auto asked = ask(server.url(path));
        QTRY_VERIFY_WITH_TIMEOUT(asked->done, wait);

        // Film 2 has a starter cover; the cached one wins without waiting.
        FilmArtwork artwork;
        artwork.setFilm(film(2, server.url(path).toString()));
        // Compared straight after setFilm(), then again after a turn in which a starter cover read
        // late could have replaced it.
        QCOMPARE(artwork.image(), asked->image);
        QCoreApplication::processEvents();
        QCOMPARE(artwork.image(), asked->image);
        QCOMPARE(server.requests(path), 1);
    }

    void whatShowsWhenNoCoverCanBeHad_data()
    {
        QTest::addColumn<qint64>("id");
        QTest::addColumn<bool>("withAddress");
        QTest::addColumn<bool>("expectStarter");
        QTest::newRow("no address, starter shipped") << qint64(3) << false << true;
        QTest::newRow("404, starter shipped") << qint64(3) << true << true;
        QTest::newRow("404, no starter") << qint64(9001) << true << false;
    }

    void whatShowsWhenNoCoverCanBeHad()
    {
        QFETCH(qint64, id);
        QFETCH(bool, withAddress);
        QFETCH(bool, expectStarter);
        const QString path = QStringLiteral("/covers/missing-%1.jpg").arg(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-'));
        const QUrl url = server.url(path);
        // An ftp address resolves to no cover address at all.
        const QString cover = withAddress ? url.toString() : QStringLiteral("ftp://covers.test/x.jpg");
        // Guards the rows themselves: the ftp cover must give no address and the other must give
        // one.
        QVERIFY(film(id, cover).coverURL().has_value() == withAddress);

        FilmArtwork artwork;
        QSignalSpy changes(&artwork, &FilmArtwork::imageChanged);
        artwork.setFilm(film(id, cover));
        if (withAddress) {
            QTRY_COMPARE_WITH_TIMEOUT(server.requests(path), 1, wait);
            QTRY_VERIFY_WITH_TIMEOUT(!posters().isFetching(url), wait);
            // The artwork may still have to act on the ended download, so it gets a turn before
            // the changes are counted.
            QCoreApplication::processEvents();
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(artwork.hasImage(), wait);
        }
        if (expectStarter) {
            QCOMPARE(artwork.image(), WatchPosters::starterCover(id));
            // One change, for the starter cover; the failed download must neither clear it nor
            // signal again.
            QCOMPARE(changes.count(), 1);
        } else {
            QVERIFY(!artwork.hasImage());
            QCOMPARE(changes.count(), 0);
        }
    }

    void aChangedFilmNeverShowsTheOldCover_data()
    {
        QTest::addColumn<bool>("oldLoadReachedItsDownload");
        QTest::newRow("while the old download runs") << true;
        QTest::newRow("while the old starter cover is read") << false;
    }

    void aChangedFilmNeverShowsTheOldCover()
    {
        QFETCH(bool, oldLoadReachedItsDownload);
        const QString oldPath = QStringLiteral("/covers/old-%1.jpg").arg(oldLoadReachedItsDownload);
        const QString newPath = QStringLiteral("/covers/new-%1.jpg").arg(oldLoadReachedItsDownload);
        server.serve(oldPath, {200, "image/jpeg", jpeg(QSize(90, 160), Qt::red)});
        server.serve(newPath, {200, "image/jpeg", jpeg(QSize(90, 160), Qt::blue)});
        // Keeps the old cover back until the new one is on show, the order in which a late arrival
        // could overwrite it.
        server.hold(oldPath);
        const QImage oldStarter = WatchPosters::starterCover(2);
        QVERIFY(!oldStarter.isNull());

        FilmArtwork artwork;
        artwork.setFilm(film(2, server.url(oldPath).toString()));
        if (oldLoadReachedItsDownload) {
            QTRY_COMPARE_WITH_TIMEOUT(server.requests(oldPath), 1, wait);
            QCOMPARE(artwork.image(), oldStarter);
        }

        // Records what is signalled from the change of film on. The old starter may rightly have
        // been shown before that, so the list begins here and not at the construction of the
        // artwork.
        QList<QImage> shown;
        connect(&artwork, &FilmArtwork::imageChanged, this, [&] { shown.append(artwork.image()); });
        artwork.setFilm(film(9002, server.url(newPath).toString()));
        // Film 9002 must have no starter cover, and setFilm() must drop the old picture right
        // away; otherwise hasImage() would be true too early and the blue check would meet the
        // wrong cover.
        QTRY_VERIFY_WITH_TIMEOUT(artwork.hasImage(), wait);
        QVERIFY(near(middle(artwork.image()), Qt::blue));

        server.release(oldPath);
        if (oldLoadReachedItsDownload) {
            // The old download still ends and fills the cache, off screen.
            QTRY_VERIFY_WITH_TIMEOUT(!posters().cachedImage(server.url(oldPath)).isNull(), wait);
        } else {
            // Whether or not the old load got as far as asking, nothing of it lands.
            QTRY_VERIFY_WITH_TIMEOUT(!posters().isFetching(server.url(oldPath)), wait);
        }
        QCoreApplication::processEvents();
        QVERIFY(near(middle(artwork.image()), Qt::blue));
        // Null entries are fine, since the artwork may go empty between films; they are sorted out
        // before middle() reads a pixel.
        for (const QImage &image : std::as_const(shown)) {
            QVERIFY(image != oldStarter);
            QVERIFY(image.isNull() || !near(middle(image), Qt::red));
        }
    }

    void aLargeCoverIsDrawnFromACopyAtTheFramesSize()
    {
        const QString path = QStringLiteral("/covers/large.jpg");
        // 600 x 900 lies under the 1080 bound, so the cover is decoded at full size and the
        // reduction seen below is the artwork's own.
        server.serve(path, {200, "image/jpeg", jpeg(QSize(600, 900), Qt::magenta)});
        QQuickWindow window;
        window.resize(700, 1000);
        FilmArtwork artwork(window.contentItem());
        artwork.setSize(QSizeF(60, 90));
        artwork.setFilm(film(9004, server.url(path).toString()));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_COMPARE_WITH_TIMEOUT(artwork.image().size(), QSize(600, 900), wait);
        const qreal ratio = window.effectiveDevicePixelRatio();
        // The copy is sized in device pixels: 60 x 90 at a ratio of 1, 120 x 180 at 2. image()
        // stays the full 600 x 900.
        QTRY_COMPARE_WITH_TIMEOUT(artwork.drawnSize(), (QSizeF(60, 90) * ratio).toSize(), wait);
        QVERIFY(near(window.grabWindow().pixel(30, 45), Qt::magenta));

        // A frame larger than the copy draws from the whole cover again.
        artwork.setSize(QSizeF(600, 900));
        QTRY_COMPARE_WITH_TIMEOUT(artwork.drawnSize(), QSize(600, 900), wait);
        QVERIFY(near(window.grabWindow().pixel(300, 450), Qt::magenta));
    }

    void coversFillTheFrameCentredAndClipped()
    {
        // Three bands, red | green | blue; a square frame shows the middle one.
        QImage bands(300, 100, QImage::Format_RGB32);
        QPainter painter(&bands);
        painter.fillRect(0, 0, 100, 100, Qt::red);
        painter.fillRect(100, 0, 100, 100, Qt::green);
        painter.fillRect(200, 0, 100, 100, Qt::blue);
        // The painter has to let go of the image before it is saved.
        painter.end();
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        // PNG keeps the band edges exact; JPEG would smear red and blue into the green.
        bands.save(&buffer, "PNG");
        const QString path = QStringLiteral("/covers/bands.png");
        server.serve(path, {200, "image/png", png});

        QQuickWindow window;
        window.setColor(Qt::black);
        window.resize(120, 120);
        FilmArtwork artwork(window.contentItem());
        artwork.setPosition(QPointF(10, 10));
        // The cover is 100 high like the frame, so it is drawn unscaled, 300 wide and centred: 100
        // pixels hang over on each side, and the frame shows x 100 to 199 of it, the green band.
        artwork.setSize(QSizeF(100, 100));
        artwork.setFilm(film(9003, server.url(path).toString()));
        QTRY_VERIFY_WITH_TIMEOUT(artwork.hasImage(), wait);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        const QImage shot = window.grabWindow();
        // The frame covers 10 to 109 in both directions, so these points lie just inside three of
        // its corners and at its centre.
        for (QPoint p : {QPoint(12, 12), QPoint(60, 60), QPoint(107, 107), QPoint(12, 107)})
            QVERIFY2(near(shot.pixel(p), Qt::green), qPrintable(QStringLiteral("at %1,%2").arg(p.x()).arg(p.y())));
        // Nothing is drawn outside the frame.
        QCOMPARE(QColor(shot.pixel(5, 60)), QColor(Qt::black));
        // Without clipping, red would reach x 5 and blue x 115.
        QCOMPARE(QColor(shot.pixel(115, 60)), QColor(Qt::black));
    }
};

QTEST_MAIN(TestPosters)
#include "tst_posters.moc"
