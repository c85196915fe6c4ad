// The studio's screens in the real shell offscreen, against the in-process
// local service: the hub with the service's display configuration and with
// its own fallbacks, every local editor, the works list with a work of each
// kind and the detail of each, saved as screenshots; and one road a user
// takes end to end: the poster editor, the photo picker, a real make, the
// work's detail and back to the list. Any QML warning fails the step.
#include "UiTestSupport.h"
#include "AppSetup.h"
#include "Defaults.h"
#include "FrameSink.h"
#include "LocalStudioShelf.h"
#include "MediaCache.h"
#include "Navigation.h"
#include "Platform.h"
#include "Player.h"
#include "PhotoPicker.h"
#include "PomelaroApp.h"
#include "StudioDetail.h"
#include "StudioDisplay.h"
#include "StudioDisplayImage.h"
#include "StudioEditor.h"
#include "StudioMedia.h"
#include "Symbols.h"
#include "TaskRunner.h"
#include "TechView.h"
#include "TestPictures.h"
#include "TestService.h"
#include "VideoPane.h"
#include "WorkExport.h"
#include "WorkPicture.h"

#include <QBuffer>
#include <QJsonArray>
#include <QDir>
#include <QPainter>
#include <QPalette>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

#include <algorithm>
#include <functional>
#include <memory>

Q_IMPORT_QML_PLUGIN(Pomelaro_CorePlugin)
Q_IMPORT_QML_PLUGIN(Pomelaro_ResourcesPlugin)
Q_IMPORT_QML_PLUGIN(Pomelaro_ShellPlugin)
Q_IMPORT_QML_PLUGIN(Pomelaro_WatchingPlugin)
Q_IMPORT_QML_PLUGIN(Pomelaro_StudioPlugin)

namespace {
// Hang guards, not speed checks.
constexpr int contentWait = 20000;
constexpr int studioTab = 3;

// A JPEG stored landscape whose EXIF orientation (6) asks to show it turned
// a quarter clockwise, as a phone held upright writes it.
QByteArray jpegTurnedUpright(const QImage &stored)
{
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    stored.save(&buffer, "JPG", 90);
    // APP1 "Exif": a big-endian TIFF header and one IFD entry, Orientation = 6.
    const QByteArray tiff = QByteArray("MM\x00\x2a\x00\x00\x00\x08", 8) + QByteArray("\x00\x01", 2)
                            + QByteArray("\x01\x12\x00\x03\x00\x00\x00\x01\x00\x06\x00\x00", 12)
                            + QByteArray(4, '\0');
    const QByteArray body = QByteArray("Exif\0\0", 6) + tiff;
    QByteArray app1("\xff\xe1", 2);
    app1.append(char((body.size() + 2) >> 8)).append(char((body.size() + 2) & 0xff)).append(body);
    return jpeg.left(2) + app1 + jpeg.mid(2);
}

// Display images under root that show their picture.
int imagesShown(QQuickItem *root)
{
    int count = 0;
    findVisible(root, [&count](QQuickItem *item) {
        if (auto *image = qobject_cast<StudioDisplayImage *>(item); image && image->status() == StudioDisplayImage::Ready)
            ++count;
        return false;
    });
    return count;
}

// Qt's own file or folder dialog (`kind` is its class) that the window
// shows fully open, if any.
QObject *openQtDialog(QQuickWindow *window, const char *kind)
{
    const auto objects = window->findChildren<QObject *>();
    for (QObject *object : objects) {
        if (object->inherits(kind) && object->property("opened").toBool())
            return object;
    }
    return nullptr;
}

// The item a popup draws in: its header, content and footer.
QQuickItem *drawnItem(QObject *popup)
{
    auto *content = popup ? popup->property("contentItem").value<QQuickItem *>() : nullptr;
    return content ? content->parentItem() : nullptr;
}

// The dialog's own accept button: the one of its button box that does not cancel.
QQuickItem *acceptButton(QQuickItem *dialog)
{
    QQuickItem *box = findVisible(dialog, [](QQuickItem *item) { return item->inherits("QQuickDialogButtonBox"); });
    return findVisible(box, [](QQuickItem *item) {
        return item->inherits("QQuickAbstractButton") && item->property("text").toString() != QStringLiteral("取消");
    });
}

QByteArray bytesOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// The texts of the visible buttons under root.
QStringList buttonTexts(QQuickItem *root)
{
    QStringList texts;
    findVisible(root, [&texts](QQuickItem *item) {
        if (item->inherits("QQuickAbstractButton"))
            texts << item->property("text").toString();
        return false;
    });
    return texts;
}

// A work stored by hand, as another version of the app or a copied folder
// could leave it: its record and a media file holding `bytes`.
StudioWork storeWork(const QString &title, const QString &suffix, const QByteArray &bytes)
{
    StudioWork work{QUuid::createUuid(), title, QStringLiteral("图生视频"), suffix, StudioWork::now()};
    const QString folder = StudioWork::root() + QLatin1Char('/') + work.idText();
    QDir().mkpath(folder);
    QFile media(work.filePath());
    if (!media.open(QIODevice::WriteOnly) || media.write(bytes) != bytes.size())
        return {};
    media.close();
    QFile info(folder + QStringLiteral("/info.json"));
    if (!info.open(QIODevice::WriteOnly) || info.write(work.infoJson()) <= 0)
        return {};
    return work;
}

}

class TestScreensStudio : public QObject {
    Q_OBJECT

    FastAnimationDriver m_driver;
    QTemporaryDir m_scratch;
    std::unique_ptr<UiShell> m_shell;
    QList<StudioWork> m_works; // one of each kind, made by the engine

    TabRoot *tab() const { return m_shell->app.tab(studioTab); }
    Navigation *nav() const { return tab()->nav(); }

    QString photosFolder() const { return m_scratch.filePath(QStringLiteral("photos")); }
    QString picturesFolder() const { return m_scratch.filePath(QStringLiteral("Pictures")); }
    QString exportsFolder() const { return m_scratch.filePath(QStringLiteral("exports")); }

    // Presses "导出作品" on the work's page and waits for Qt's save dialog.
    QObject *openExportDialog(QQuickItem *page)
    {
        m_shell->click(findNamed(page, QStringLiteral("exportButton")));
        QObject *dialog = nullptr;
        if (!QTest::qWaitFor([&] { return (dialog = openQtDialog(m_shell->window, "QQuickFileDialogImpl")); }))
            return nullptr;
        return dialog;
    }

    // The user types `name` over the save dialog's name field.
    void typeName(QObject *dialog, const QString &name)
    {
        QQuickItem *field = findNamed(drawnItem(dialog), QStringLiteral("fileNameTextField"));
        QVERIFY(field);
        m_shell->click(field);
        QTRY_VERIFY(field->hasActiveFocus());
        QTest::keyClick(m_shell->window, Qt::Key_A, Qt::ControlModifier);
        for (const char c : name.toLatin1())
            QTest::keyClick(m_shell->window, c);
        QTRY_COMPARE(field->property("text").toString(), name);
    }

    // The user presses the save dialog's "保存" and it closes.
    void pressSave(QObject *dialog)
    {
        QQuickItem *save = acceptButton(drawnItem(dialog));
        QVERIFY(save);
        QCOMPARE(save->property("text").toString(), QStringLiteral("保存"));
        QTRY_VERIFY(save->isEnabled());
        m_shell->click(save);
        QTRY_VERIFY(!openQtDialog(m_shell->window, "QQuickFileDialogImpl"));
    }

    // The question asked before a file is replaced, once it is open.
    QObject *replaceQuestion(QQuickItem *page)
    {
        QObject *question = nullptr;
        if (!QTest::qWaitFor([&] {
                question = openPopup(page);
                return question && question->objectName() == QStringLiteral("replaceDialog");
            }))
            return nullptr;
        return question;
    }

    // Pushes a route on the studio tab and waits until its page is in place.
    QQuickItem *show(const Route &route)
    {
        const int depth = nav()->depth();
        nav()->push(route);
        if (!QTest::qWaitFor([&] { return m_shell->stackSettled(studioTab, depth + 2); }, contentWait))
            return nullptr;
        return m_shell->currentPage(studioTab);
    }

    void backToRoot()
    {
        nav()->setPath({});
        QTRY_VERIFY(m_shell->stackSettled(studioTab, 1));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(TestService::instance());
        StudioWork::setRoot(m_scratch.filePath(QStringLiteral("StudioWorks")));
        // A first launch: no cached display configuration, no cached pictures.
        Defaults::standard().remove(StudioDisplay::cacheKey);
        // Nothing exported or added to the picker yet; the user's Pictures is one of ours.
        Defaults::standard().remove(WorkExport::folderKey);
        Defaults::standard().remove(QStringLiteral("pickerFolders"));
        QVERIFY(QDir().mkpath(picturesFolder()));
        PhotoSource::setPicturesFolder(picturesFolder());
        QDir(QStandardPaths::writableLocation(QStandardPaths::CacheLocation)).removeRecursively();
        QVERIFY(QDir().mkpath(photosFolder()));
        QImage photo(900, 1200, QImage::Format_RGB32);
        photo.fill(QColor(40, 120, 160));
        QPainter painter(&photo);
        painter.setBrush(QColor(255, 210, 28));
        painter.drawEllipse(QPoint(450, 500), 260, 260);
        painter.end();
        QVERIFY(photo.save(photosFolder() + QStringLiteral("/海边.png")));
        QFile upright(photosFolder() + QStringLiteral("/竖拍.jpg"));
        QVERIFY(upright.open(QIODevice::WriteOnly));
        QVERIFY(upright.write(jpegTurnedUpright(photo.transformed(QTransform().rotate(-90)))) > 0);
        upright.close();

        AppSetup::configure(*qGuiApp);
        ScenePhase::shared().setPhase(ScenePhase::Active);
        g_previousHandler = qInstallMessageHandler(recordWarnings);
        m_driver.install();
        m_shell = std::make_unique<UiShell>();
        QVERIFY(m_shell->window);
        QVERIFY(QTest::qWaitForWindowExposed(m_shell->window));
        settle();
    }

    void cleanupTestCase()
    {
        m_shell.reset();
        settle();
        qInstallMessageHandler(g_previousHandler);
        StudioWork::setRoot({});
        PhotoSource::setPicturesFolder({});
    }

    void init() { g_warnings.clear(); }

    void cleanup()
    {
        settle();
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join(QLatin1Char('\n'))));
    }

    // The service's display configuration cannot be read: the hub's own art.
    void hubWithFallbacks()
    {
        Replies::fail(QStringLiteral("/ai/display"), 503, QStringLiteral("维护中"));
        m_shell->click(findNamed(m_shell->root(), QStringLiteral("tabItem_tech")));
        QCOMPARE(m_shell->app.session()->tab(), studioTab);
        auto *hub = qobject_cast<TechView *>(tab()->root());
        QVERIFY(hub);
        // The service's links list every tool.
        QTRY_COMPARE_WITH_TIMEOUT(hub->gridCards().size(), 7, contentWait);
        // The hub's art is decoded off the UI thread, so its first selection
        // does not wait for it; every picture still arrives.
        QList<QQuickItem *> pictures;
        findVisible(m_shell->currentPage(studioTab), [&pictures](QQuickItem *item) {
            if (item->inherits("QQuickImage"))
                pictures << item;
            return false;
        });
        QVERIFY(pictures.size() >= 5);
        for (QQuickItem *picture : pictures) {
            QVERIFY2(picture->property("asynchronous").toBool(), qPrintable(picture->property("source").toString()));
            QTRY_COMPARE_WITH_TIMEOUT(picture->property("status").toInt(), 1, contentWait); // Image.Ready
        }
        QVERIFY(!StudioDisplay::shared().hasEnvelope());
        QVERIFY(findNamed(m_shell->root(), QStringLiteral("promoBadge")));
        QCOMPARE(imagesShown(m_shell->root()), 0);
        m_shell->screenshot(QStringLiteral("studio_hub_fallbacks"));
        TestService::instance()->service().clearFaults();
    }

    void hubWithDisplayConfiguration()
    {
        // Coming back to the hub from a pushed screen reloads the links and the display.
        QVERIFY(show(Route::localWorks()));
        backToRoot();
        QTRY_VERIFY_WITH_TIMEOUT(StudioDisplay::shared().hasEnvelope(), contentWait);
        // The header and the four AI tools' card art.
        QTRY_COMPARE_WITH_TIMEOUT(imagesShown(m_shell->root()), 5, contentWait);
        m_shell->screenshot(QStringLiteral("studio_hub"));
        // The cards' art stops at their rounded corners: a corner shows the
        // page behind the card, as the gap beside it does.
        const QImage shot = m_shell->window->grabWindow();
        int cards = 0;
        QStringList artInCorners, blank;
        findVisible(m_shell->currentPage(studioTab), [&](QQuickItem *card) {
            if (!QByteArray(card->metaObject()->className()).startsWith("TechCard")
                || !QRectF(shot.rect()).adjusted(2, 2, -2, -2).contains(sceneRectOf(card)))
                return false;
            ++cards;
            const QRect box = sceneRectOf(card).toRect();
            const QColor corner = shot.pixelColor(box.topLeft() + QPoint(1, 1));
            const QColor beside = shot.pixelColor(box.topLeft() + QPoint(-2, 1));
            const int distance = qAbs(corner.red() - beside.red()) + qAbs(corner.green() - beside.green())
                                 + qAbs(corner.blue() - beside.blue());
            if (distance > 24)
                artInCorners << card->property("titleText").toString();
            // ...and the card itself is drawn, whatever the renderer.
            const auto differs = [&](QPoint at) {
                const QColor inside = shot.pixelColor(at);
                return qAbs(inside.red() - beside.red()) + qAbs(inside.green() - beside.green())
                    + qAbs(inside.blue() - beside.blue()) > 24;
            };
            if (!differs(box.center()) && !differs(box.topLeft() + QPoint(box.width() / 4, box.height() / 3))
                && !differs(box.topLeft() + QPoint(box.width() * 3 / 4, box.height() / 3)))
                blank << card->property("titleText").toString();
            return false;
        });
        QVERIFY(cards >= 2);
        QVERIFY2(blank.isEmpty(), qPrintable(blank.join(QLatin1String(", "))));
        QVERIFY2(artInCorners.isEmpty(), qPrintable(artInCorners.join(QLatin1String(", "))));
        // The promotion closes for this hub.
        m_shell->click(findNamed(m_shell->root(), QStringLiteral("closePromo")));
        QTRY_VERIFY(!findNamed(m_shell->root(), QStringLiteral("promoBadge")));
    }

    void editors_data()
    {
        QTest::addColumn<Route>("route");
        QTest::addColumn<QString>("name");
        QTest::newRow("poster") << Route::job(StudioTools::rawValue(StudioTool::poster)) << "poster";
        QTest::newRow("style") << Route::studio(StudioTool::style, "照片风格化") << "style";
        QTest::newRow("motion") << Route::job(StudioTools::rawValue(StudioTool::motion)) << "motion";
        QTest::newRow("collage") << Route::studio(StudioTool::collage, "双人拼图") << "collage";
        QTest::newRow("edit") << Route::studio(StudioTool::edit, "魔法改图") << "edit";
        QTest::newRow("voice") << Route::studio(StudioTool::voice, "故事配音") << "voice";
        QTest::newRow("story") << Route::job(StudioTools::rawValue(StudioTool::story)) << "story";
    }

    void editors()
    {
        QFETCH(Route, route);
        QFETCH(QString, name);
        QQuickItem *page = show(route);
        QVERIFY(page);
        auto *editor = qobject_cast<StudioEditor *>(tab()->top());
        QVERIFY(editor);
        QVERIFY(findNamed(page, QStringLiteral("makeButton")));
        QCOMPARE(bool(findNamed(page, QStringLiteral("pickPhotos"))), editor->showsPhotos());
        QCOMPARE(bool(findNamed(page, QStringLiteral("storyField"))), editor->showsStory());
        QCOMPARE(bool(findNamed(page, QStringLiteral("rateSlider"))), editor->showsRate());
        if (editor->showsStory())
            editor->setStory(QStringLiteral("从前有一座山，山上有一座庙。"));
        settle();
        if (QQuickItem *slider = findNamed(page, QStringLiteral("rateSlider"))) {
            // The part up to the handle is drawn brighter (the accent) than the rest.
            const QImage shot = m_shell->window->grabWindow();
            const QRectF box = sceneRectOf(slider);
            const int y = int(box.center().y());
            const QColor filled = shot.pixelColor(int(box.left() + box.width() * 0.08), y);
            const QColor empty = shot.pixelColor(int(box.left() + box.width() * 0.92), y);
            QVERIFY2(filled.lightness() > empty.lightness() + 40,
                     qPrintable(filled.name() + QStringLiteral(" vs ") + empty.name()));
        }
        m_shell->screenshot(QStringLiteral("studio_editor_") + name);
        backToRoot();
    }

    void worksOfEveryKind()
    {
        const QImage photo(photosFolder() + QStringLiteral("/海边.png"));
        const auto make = [&](StudioTool tool, const QString &title, const QString &story) {
            return StudioMedia::makeNow(tool, title, story, {photo}, QStringLiteral("暖调"),
                                        tool == StudioTool::motion ? QStringLiteral("推进") : QStringLiteral("竖幅"), 3,
                                        0.5f);
        };
        m_works = {make(StudioTool::poster, QStringLiteral("夏日海报"), {}),
                   make(StudioTool::motion, QStringLiteral("海边运镜"), {}),
                   make(StudioTool::voice, QStringLiteral("晚安故事"), QStringLiteral("月亮出来了，小船慢慢靠岸。")),
                   make(StudioTool::story, QStringLiteral("山中手稿"),
                        QStringLiteral("从前有一座山，山上有一座庙，庙里住着一位会讲故事的老人。"))};
        QQuickItem *page = show(Route::localWorks());
        QVERIFY(page);
        auto *shelf = qobject_cast<LocalStudioShelf *>(tab()->top());
        QVERIFY(shelf);
        QTRY_COMPARE(shelf->items().size(), 4);
        QTRY_VERIFY(findText(page, QStringLiteral("山中手稿")));
        // The date in the app's Chinese, whatever the system's locale.
        const StudioWork &first = shelf->items().first();
        const QString caption = first.tool + QStringLiteral(" · ")
                                + QLocale(QLocale::Chinese, QLocale::China)
                                      .toString(first.dateTime().toLocalTime(), QLocale::ShortFormat);
        QVERIFY2(findText(page, caption), qPrintable(caption));
        m_shell->screenshot(QStringLiteral("studio_works"));
        backToRoot();
    }

    void details_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("name");
        QTest::newRow("picture") << 0 << "picture";
        QTest::newRow("video") << 1 << "video";
        QTest::newRow("audio") << 2 << "audio";
        QTest::newRow("manuscript") << 3 << "manuscript";
    }

    void details()
    {
        QFETCH(int, index);
        QFETCH(QString, name);
        QVERIFY(m_works.size() == 4);
        QQuickItem *page = show(Route::work(m_works.at(index)));
        QVERIFY(page);
        auto *detail = qobject_cast<StudioDetail *>(tab()->top());
        QVERIFY(detail);
        if (name == QLatin1String("picture")) {
            auto *picture = qobject_cast<WorkPicture *>(findNamed(page, QStringLiteral("workPicture")));
            QVERIFY(picture && picture->hasPicture());
        } else if (name == QLatin1String("video")) {
            QTRY_VERIFY_WITH_TIMEOUT(findNamed(page, QStringLiteral("workVideo")), contentWait);
            auto *pane = qobject_cast<VideoPane *>(findNamed(page, QStringLiteral("workVideo")));
            // The first frame shows before anything is played.
            QTRY_VERIFY_WITH_TIMEOUT(pane->isReadyForDisplay(), contentWait);
            QTRY_VERIFY(!detail->playing());
            QTRY_VERIFY(!detail->player()->isPlaying());
            QCOMPARE(detail->player()->frameSink()->frame().isNull(), false);
            // The player view's own control starts it; its picture shows.
            QQuickItem *play = findNamed(page, QStringLiteral("playerPlayPause"));
            m_shell->click(play);
            QTRY_VERIFY(detail->playing());
            QTRY_VERIFY_WITH_TIMEOUT(pane->isReadyForDisplay(), contentWait);
            m_shell->click(findNamed(page, QStringLiteral("playerPlayPause")));
            QTRY_VERIFY(!detail->playing());
        } else if (name == QLatin1String("audio")) {
            QTRY_VERIFY_WITH_TIMEOUT(detail->playerItem() && detail->playerItem()->duration() > 0, contentWait);
            QVERIFY(findNamed(page, QStringLiteral("togglePlayback")));
        } else {
            QTRY_VERIFY(detail->text().contains(QStringLiteral("老人")));
        }
        QVERIFY(findNamed(page, QStringLiteral("previewButton")));
        QVERIFY(findNamed(page, QStringLiteral("exportButton")));
        settle();
        m_shell->screenshot(QStringLiteral("studio_detail_") + name);
        if (name == QLatin1String("picture")) {
            m_shell->click(findNamed(page, QStringLiteral("previewButton")));
            QTRY_VERIFY(findNamed(m_shell->root(), QStringLiteral("previewClose")));
            m_shell->screenshot(QStringLiteral("studio_preview_picture"));
            QTest::keyClick(m_shell->window, Qt::Key_Escape);
            QTRY_COMPARE(detail->previewPath(), QString());
        } else if (name == QLatin1String("video") || name == QLatin1String("audio")) {
            // The preview plays the work, not just its name.
            m_shell->click(findNamed(page, QStringLiteral("previewButton")));
            QTRY_VERIFY(findNamed(m_shell->root(), QStringLiteral("previewClose")));
            QQuickItem *media = findNamed(m_shell->root(), QStringLiteral("previewMedia"));
            QVERIFY(media);
            QTRY_VERIFY(detail->previewPlayback() && detail->previewPlayback()->playing());
            QVERIFY(findNamed(media, QStringLiteral("playerPlayPause")));
            if (name == QLatin1String("video")) {
                auto *shown = qobject_cast<VideoPane *>(findNamed(media, QStringLiteral("previewVideo")));
                QVERIFY(shown);
                QTRY_VERIFY_WITH_TIMEOUT(shown->isReadyForDisplay(), contentWait);
            }
            QVERIFY(!findText(m_shell->root(), QStringLiteral("此类文件可用默认应用打开")));
            m_shell->screenshot(QStringLiteral("studio_preview_") + name);
            QTest::keyClick(m_shell->window, Qt::Key_Escape);
            QTRY_COMPARE(detail->previewPath(), QString());
            QVERIFY(!detail->previewPlayback());
        }
        backToRoot();
    }

    // "预览文件" plays the work in the preview alone: the page's own player is
    // paused while the preview is open, whether the user had started it or
    // not, and stays paused once the preview closes.
    void previewPlaysAlone_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<bool>("playingBefore");
        QTest::newRow("video, paused") << 1 << false;
        QTest::newRow("video, playing") << 1 << true;
        QTest::newRow("speech, paused") << 2 << false;
        QTest::newRow("speech, playing") << 2 << true;
    }

    void previewPlaysAlone()
    {
        QFETCH(int, index);
        QFETCH(bool, playingBefore);
        QVERIFY(m_works.size() == 4);
        QQuickItem *page = show(Route::work(m_works.at(index)));
        QVERIFY(page);
        auto *detail = qobject_cast<StudioDetail *>(tab()->top());
        QVERIFY(detail);
        QTRY_VERIFY_WITH_TIMEOUT(detail->playerItem() && detail->playerItem()->duration() > 0, contentWait);
        if (index == 1) {
            const auto framed = [page] {
                auto *pane = qobject_cast<VideoPane *>(findNamed(page, QStringLiteral("workVideo")));
                return pane && pane->isReadyForDisplay();
            };
            QTRY_VERIFY_WITH_TIMEOUT(framed(), contentWait);
        }
        Player *own = detail->player();
        QTRY_VERIFY(!own->isPlaying());
        if (playingBefore) {
            m_shell->click(findNamed(page, QStringLiteral("playerPlayPause")));
            QTRY_VERIFY(own->isPlaying());
        }

        m_shell->click(findNamed(page, QStringLiteral("previewButton")));
        QTRY_VERIFY(findNamed(m_shell->root(), QStringLiteral("previewClose")));
        QQuickItem *media = findNamed(m_shell->root(), QStringLiteral("previewMedia"));
        QVERIFY(media);
        // The preview plays: its control offers to pause.
        const auto previewControl = [media] {
            QQuickItem *button = findNamed(media, QStringLiteral("playerPlayPause"));
            auto *glyph = button ? button->property("contentItem").value<QQuickItem *>() : nullptr;
            return glyph ? glyph->property("text").toString() : QString();
        };
        QTRY_COMPARE(previewControl(), Symbols::glyph(QStringLiteral("pause.fill")));
        if (index == 1) {
            auto *shown = qobject_cast<VideoPane *>(findNamed(media, QStringLiteral("previewVideo")));
            QVERIFY(shown);
            QTRY_VERIFY_WITH_TIMEOUT(shown->isReadyForDisplay(), contentWait);
        }
        QVERIFY2(!own->isPlaying(), "the page's player plays under the preview");

        QTest::keyClick(m_shell->window, Qt::Key_Escape);
        QTRY_COMPARE(detail->previewPath(), QString());
        settle();
        QCOMPARE(detail->player(), own);
        QVERIFY2(!own->isPlaying(), "the page's player plays after the preview closed");
        QVERIFY(!detail->playing());
        backToRoot();
    }

    // "用默认应用打开" where no application takes the file (a fresh home has
    // none) says so in Chinese.
    void openExternallyWithoutHandler()
    {
        QVERIFY(m_works.size() == 4);
        QQuickItem *page = show(Route::work(m_works.at(0)));
        QVERIFY(page);
        auto *detail = qobject_cast<StudioDetail *>(tab()->top());
        QVERIFY(detail);
        m_shell->click(findNamed(page, QStringLiteral("previewButton")));
        QQuickItem *open = nullptr;
        QTRY_VERIFY((open = findNamed(m_shell->root(), QStringLiteral("previewOpenExternally"))));
        m_shell->click(open);
        QTRY_VERIFY_WITH_TIMEOUT(findText(m_shell->root(), QStringLiteral("没有可打开此文件的应用")), contentWait);
        m_shell->screenshot(QStringLiteral("studio_preview_no_application"));
        QTest::keyClick(m_shell->window, Qt::Key_Escape);
        QTRY_COMPARE(detail->previewPath(), QString());
        // A new preview starts without the old note.
        m_shell->click(findNamed(page, QStringLiteral("previewButton")));
        QTRY_VERIFY(findNamed(m_shell->root(), QStringLiteral("previewClose")));
        QVERIFY(!findText(m_shell->root(), QStringLiteral("没有可打开此文件的应用")));
        QTest::keyClick(m_shell->window, Qt::Key_Escape);
        QTRY_COMPARE(detail->previewPath(), QString());
        backToRoot();
    }

    // A work whose file cannot be read shows the reader's failure text where
    // the work would be, on the page and in the preview, instead of an empty
    // player or nothing.
    void unreadableWorks_data()
    {
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("playlist named mp4") << "mp4"
                                            << QByteArray("#EXTM3U\n#EXT-X-TARGETDURATION:4\n#EXTINF:4,\n"
                                                          "http://127.0.0.1:9/segment.ts\n#EXT-X-ENDLIST\n");
        // 8000 x 8000 RGBA: 256 MB once decoded, over the reader's limit.
        QTest::newRow("picture over the size limit") << "png" << TestPictures::hugePng(8000);
        QTest::newRow("speech that is no sound") << "caf" << QByteArray("caff, but nothing after it");
    }

    void unreadableWorks()
    {
        QFETCH(QString, suffix);
        QFETCH(QByteArray, bytes);
        const StudioWork work = storeWork(QStringLiteral("读不出的作品"), suffix, bytes);
        QVERIFY(!work.id.isNull());
        QQuickItem *page = show(Route::work(work));
        QVERIFY(page);
        auto *detail = qobject_cast<StudioDetail *>(tab()->top());
        QVERIFY(detail);
        const QString failure = QStringLiteral("无法读取作品");
        QTRY_VERIFY_WITH_TIMEOUT(findText(page, failure), contentWait);
        QVERIFY(!findNamed(page, QStringLiteral("playerView")));
        QVERIFY(findNamed(page, QStringLiteral("previewButton")));
        QVERIFY(findNamed(page, QStringLiteral("exportButton")));
        m_shell->screenshot(QStringLiteral("studio_detail_unreadable_") + suffix);

        m_shell->click(findNamed(page, QStringLiteral("previewButton")));
        QQuickItem *shown = nullptr;
        QTRY_VERIFY((shown = findNamed(m_shell->root(), QStringLiteral("previewFailure"))));
        QCOMPARE(shown->property("text").toString(), failure);
        QVERIFY(!findNamed(m_shell->root(), QStringLiteral("previewVideo")));
        QVERIFY(!findNamed(m_shell->root(), QStringLiteral("playerPlayPause")));
        QTest::keyClick(m_shell->window, Qt::Key_Escape);
        QTRY_COMPARE(detail->previewPath(), QString());
        backToRoot();
    }

    // "导出作品" opens Qt's own save dialog (no desktop offers one here):
    // dark, Chinese and the window's width with a usable name field, in the
    // Pictures folder before anything was exported; a folder chosen in it and
    // its own save button put the work there.
    void exportThroughDialog()
    {
        QVERIFY(m_works.size() == 4);
        QQuickItem *page = show(Route::work(m_works.at(0)));
        QVERIFY(page);
        auto *detail = qobject_cast<StudioDetail *>(tab()->top());
        QVERIFY(detail);
        QObject *dialog = openExportDialog(page);
        QVERIFY(dialog);
        QQuickItem *drawn = drawnItem(dialog);
        QVERIFY(drawn);
        QCOMPARE(dialog->property("title").toString(), QStringLiteral("导出作品"));
        QCOMPARE(dialog->property("currentFolder").toUrl(), QUrl::fromLocalFile(picturesFolder()));
        const QRectF frame = drawn->mapRectToScene(QRectF(0, 0, drawn->width(), drawn->height()));
        QVERIFY2(frame.left() >= 0 && frame.right() <= m_shell->window->width() + 0.5,
                 qPrintable(QStringLiteral("dialog at %1..%2").arg(frame.left()).arg(frame.right())));
        QQuickItem *field = findNamed(drawn, QStringLiteral("fileNameTextField"));
        QVERIFY(field);
        QCOMPARE(field->property("text").toString(), detail->exportName());
        QVERIFY2(field->width() >= 200, qPrintable(QString::number(field->width())));
        QVERIFY(findText(drawn, QStringLiteral("文件名")));
        const QStringList buttons = buttonTexts(drawn);
        QVERIFY2(buttons.contains(QStringLiteral("取消")), qPrintable(buttons.join(QLatin1Char(','))));
        m_shell->screenshot(QStringLiteral("studio_export_dialog"));
        auto *background = dialog->property("background").value<QQuickItem *>();
        QVERIFY(background);
        QCOMPARE(background->property("color").value<QColor>(), QGuiApplication::palette().color(QPalette::Window));

        // The user goes to another folder, where the proposed name stays, and saves.
        QVERIFY(QDir().mkpath(exportsFolder()));
        dialog->setProperty("currentFolder", QUrl::fromLocalFile(exportsFolder()));
        QTRY_COMPARE(field->property("text").toString(), detail->exportName());
        pressSave(dialog);
        const QString target = QDir(exportsFolder()).filePath(detail->exportName());
        QTRY_VERIFY(QFileInfo::exists(target));
        QCOMPARE(bytesOf(target), bytesOf(m_works.at(0).filePath()));
        QCOMPARE(detail->exporter()->message(), QStringLiteral("已导出到 ") + target);
        QTRY_VERIFY(findNamed(page, QStringLiteral("exportMessage")));

        // The next export opens where this one went.
        dialog = openExportDialog(page);
        QVERIFY(dialog);
        QCOMPARE(dialog->property("currentFolder").toUrl(), QUrl::fromLocalFile(exportsFolder()));
        QTest::keyClick(m_shell->window, Qt::Key_Escape);
        QTRY_VERIFY(!openQtDialog(m_shell->window, "QQuickFileDialogImpl"));
        QTRY_VERIFY(!detail->exporter()->choosing());
        backToRoot();
    }

    // The name the user types is where the work goes, with the work's suffix
    // when it has none; the file of the proposed name is left alone.
    void exportUnderTypedName_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("enter");
        QTest::addColumn<QString>("written");
        QTest::addColumn<QString>("message");
        QTest::newRow("typed, then 保存") << "mychoice.png" << false << "mychoice.png" << QString();
        QTest::newRow("typed, Enter, then 保存") << "other" << true << "other.png" << QString();
        QTest::newRow("a path of its own") << "/proc/nope.png" << true << QString()
                                           << QStringLiteral("导出失败：文件或文件夹不存在");
    }

    void exportUnderTypedName()
    {
        QFETCH(QString, typed);
        QFETCH(bool, enter);
        QFETCH(QString, written);
        QFETCH(QString, message);
        QQuickItem *page = show(Route::work(m_works.at(0)));
        QVERIFY(page);
        auto *detail = qobject_cast<StudioDetail *>(tab()->top());
        const QString proposed = QDir(exportsFolder()).filePath(detail->exportName());
        QVERIFY(writeBytes(proposed, "an earlier export"));
        const QStringList before = QDir(exportsFolder()).entryList(QDir::Files);

        QObject *dialog = openExportDialog(page);
        QVERIFY(dialog);
        QCOMPARE(dialog->property("currentFolder").toUrl(), QUrl::fromLocalFile(exportsFolder()));
        typeName(dialog, typed);
        QQuickItem *field = findNamed(drawnItem(dialog), QStringLiteral("fileNameTextField"));
        if (enter) {
            // The field keeps the name; a path of its own shows its folder.
            QTest::keyClick(m_shell->window, Qt::Key_Return);
            const QFileInfo typedFile(QDir(exportsFolder()).filePath(typed));
            QTRY_COMPARE(field->property("text").toString(), typedFile.fileName());
            QTRY_COMPARE(dialog->property("currentFolder").toUrl(), QUrl::fromLocalFile(typedFile.absolutePath()));
        }
        pressSave(dialog);

        if (written.isEmpty()) {
            QTRY_COMPARE(detail->exporter()->message(), message);
        } else {
            const QString target = QDir(exportsFolder()).filePath(written);
            QTRY_COMPARE(detail->exporter()->message(), QStringLiteral("已导出到 ") + target);
            QCOMPARE(bytesOf(target), bytesOf(m_works.at(0).filePath()));
            QVERIFY(QFile::remove(target));
        }
        QVERIFY(!openPopup(page));
        QCOMPARE(bytesOf(proposed), QByteArray("an earlier export"));
        QCOMPARE(QDir(exportsFolder()).entryList(QDir::Files), before);
        backToRoot();
    }

    // Saving onto an existing file asks first: "取消" keeps the file and
    // brings the dialog back with the same choice, "替换" replaces it.
    void exportAsksBeforeReplacing()
    {
        QQuickItem *page = show(Route::work(m_works.at(0)));
        QVERIFY(page);
        auto *detail = qobject_cast<StudioDetail *>(tab()->top());
        const QString proposed = QDir(exportsFolder()).filePath(detail->exportName());
        QVERIFY(writeBytes(proposed, "another work of the same title"));

        // A name typed, then the file picked from the list instead.
        QObject *dialog = openExportDialog(page);
        QVERIFY(dialog);
        typeName(dialog, QStringLiteral("draft"));
        QQuickItem *listed = nullptr;
        QTRY_VERIFY((listed = findVisible(drawnItem(dialog), [&proposed](QQuickItem *item) {
                         return item->inherits("QQuickAbstractButton")
                                && item->property("fileUrl").toUrl() == QUrl::fromLocalFile(proposed);
                     })));
        m_shell->click(listed);
        QTRY_COMPARE(findNamed(drawnItem(dialog), QStringLiteral("fileNameTextField"))->property("text").toString(),
                     detail->exportName());
        pressSave(dialog);
        QObject *question = replaceQuestion(page);
        QVERIFY(question);
        QQuickItem *drawn = drawnItem(question);
        QVERIFY(findText(drawn, QStringLiteral("“") + detail->exportName() + QStringLiteral("”已存在，要替换它吗？")));
        QCOMPARE(buttonTexts(drawn), (QStringList{QStringLiteral("替换"), QStringLiteral("取消")}));
        m_shell->screenshot(QStringLiteral("studio_export_replace"));

        m_shell->click(findButton(drawn, QStringLiteral("取消")));
        QTRY_VERIFY((dialog = openQtDialog(m_shell->window, "QQuickFileDialogImpl")));
        QVERIFY(!openPopup(page));
        QCOMPARE(bytesOf(proposed), QByteArray("another work of the same title"));
        QCOMPARE(dialog->property("currentFolder").toUrl(), QUrl::fromLocalFile(exportsFolder()));
        QQuickItem *field = findNamed(drawnItem(dialog), QStringLiteral("fileNameTextField"));
        QVERIFY(field);
        QCOMPARE(field->property("text").toString(), detail->exportName());

        pressSave(dialog);
        QVERIFY((question = replaceQuestion(page)));
        m_shell->click(findButton(drawnItem(question), QStringLiteral("替换")));
        QTRY_COMPARE(detail->exporter()->message(), QStringLiteral("已导出到 ") + proposed);
        QTRY_VERIFY(!openPopup(page));
        QVERIFY(!openQtDialog(m_shell->window, "QQuickFileDialogImpl"));
        QCOMPARE(bytesOf(proposed), bytesOf(m_works.at(0).filePath()));
        backToRoot();
    }

    // A link planted under the chosen name, pointing at a file elsewhere:
    // the export refuses in Chinese and neither the link nor its target change.
    void exportRefusesALink()
    {
        QQuickItem *page = show(Route::work(m_works.at(0)));
        QVERIFY(page);
        auto *detail = qobject_cast<StudioDetail *>(tab()->top());
        const QString outside = m_scratch.filePath(QStringLiteral("home/.bashrc"));
        QVERIFY(QDir().mkpath(QFileInfo(outside).absolutePath()));
        QVERIFY(writeBytes(outside, "export PATH=$HOME/bin:$PATH\n"));
        const QString planted = QDir(exportsFolder()).filePath(detail->exportName());
        QFile::remove(planted);
        QVERIFY(QFile::link(outside, planted));

        QObject *dialog = openExportDialog(page);
        QVERIFY(dialog);
        pressSave(dialog);
        QTRY_COMPARE(detail->exporter()->message(),
                     QStringLiteral("导出失败：“") + detail->exportName() + QStringLiteral("”是一个链接，不能导出到这里"));
        QVERIFY(!openPopup(page));
        QCOMPARE(bytesOf(outside), QByteArray("export PATH=$HOME/bin:$PATH\n"));
        QCOMPARE(QFileInfo(planted).symLinkTarget(), outside);
        QVERIFY(QFile::remove(planted));
        backToRoot();
    }

    // The list, "本机海报制作", a photo from the picker, the make with the real
    // engine, the work's detail, and back to the list where it now stands.
    void posterEndToEnd()
    {
        QQuickItem *list = show(Route::localWorks());
        QVERIFY(list);
        auto *listed = qobject_cast<LocalStudioShelf *>(tab()->top());
        QTRY_VERIFY(!listed->loading());
        const int before = listed->items().size();
        m_shell->click(findNamed(list, QStringLiteral("posterEditorButton")));
        QTRY_VERIFY(m_shell->stackSettled(studioTab, 3));
        QQuickItem *page = m_shell->currentPage(studioTab);
        auto *editor = qobject_cast<StudioEditor *>(tab()->top());
        QVERIFY(editor);
        QCOMPARE(editor->tool(), StudioTool::poster);

        m_shell->click(findNamed(page, QStringLiteral("pickPhotos")));
        QTRY_VERIFY(editor->picker()->presented());
        // The photos' folder is added through the picker's own folder dialog.
        m_shell->click(findNamed(m_shell->root(), QStringLiteral("pickerAddFolder")));
        QObject *folderDialog = nullptr;
        QTRY_VERIFY((folderDialog = openQtDialog(m_shell->window, "QQuickFolderDialogImpl")));
        QQuickItem *drawn = drawnItem(folderDialog);
        QVERIFY(drawn);
        QVERIFY(drawn->width() <= m_shell->window->width() + 0.5);
        QVERIFY(buttonTexts(drawn).contains(QStringLiteral("取消")));
        QCOMPARE(folderDialog->property("currentFolder").toUrl(), QUrl::fromLocalFile(picturesFolder()));
        // The user goes to the folder above the photos' and picks theirs.
        folderDialog->setProperty("currentFolder", QUrl::fromLocalFile(m_scratch.path()));
        QQuickItem *entry = nullptr;
        QTRY_VERIFY((entry = findVisible(drawn, [](QQuickItem *item) {
                         return item->inherits("QQuickAbstractButton")
                                && item->property("fileName").toString() == QStringLiteral("photos");
                     })));
        m_shell->click(entry);
        QTRY_COMPARE(folderDialog->property("selectedFolder").toUrl(), QUrl::fromLocalFile(photosFolder()));
        m_shell->screenshot(QStringLiteral("studio_folder_dialog"));
        QQuickItem *choose = acceptButton(drawn);
        QVERIFY(choose);
        QTRY_VERIFY(choose->isEnabled());
        m_shell->click(choose);
        QTRY_VERIFY(!openQtDialog(m_shell->window, "QQuickFolderDialogImpl"));
        const QString photo = QDir(photosFolder()).absoluteFilePath(QStringLiteral("海边.png"));
        QQuickItem *grid = nullptr;
        QTRY_VERIFY((grid = findNamed(m_shell->root(), QStringLiteral("pickerGrid"))));
        QQuickItem *cell = nullptr;
        QTRY_VERIFY((cell = findVisible(grid, [&photo](QQuickItem *item) {
                         return item->property("modelData").toString() == photo;
                     })));
        m_shell->click(cell);
        QTRY_COMPARE(editor->picker()->chosen(), QStringList{photo});
        QTRY_VERIFY(findNamed(m_shell->root(), QStringLiteral("pickerBadge")));
        QTRY_COMPARE(findNamed(cell, QStringLiteral("pickerThumbnail"))->property("status").toInt(), 1); // Image.Ready
        // The upright photo's thumbnail is drawn upright.
        const QString uprightPhoto = QDir(photosFolder()).absoluteFilePath(QStringLiteral("竖拍.jpg"));
        QQuickItem *uprightCell = nullptr;
        QTRY_VERIFY((uprightCell = findVisible(grid, [&uprightPhoto](QQuickItem *item) {
                         return item->property("modelData").toString() == uprightPhoto;
                     })));
        QQuickItem *thumbnail = findNamed(uprightCell, QStringLiteral("pickerThumbnail"));
        QTRY_COMPARE(thumbnail->property("status").toInt(), 1); // Image.Ready
        QVERIFY2(thumbnail->implicitHeight() > thumbnail->implicitWidth(),
                 qPrintable(QStringLiteral("%1 x %2").arg(thumbnail->implicitWidth()).arg(thumbnail->implicitHeight())));
        m_shell->screenshot(QStringLiteral("studio_picker"));
        m_shell->click(findNamed(m_shell->root(), QStringLiteral("pickerDone")));
        QTRY_VERIFY(!editor->picker()->presented());
        QTRY_COMPARE(editor->images().size(), 1);
        QTRY_VERIFY(findNamed(page, QStringLiteral("pickedImages")));

        QQuickItem *field = findNamed(page, QStringLiteral("titleField"));
        m_shell->click(field);
        QTRY_VERIFY(field->hasActiveFocus());
        for (const char c : QByteArray("summer"))
            QTest::keyClick(m_shell->window, c);
        QTRY_COMPARE(editor->fieldTitle(), QStringLiteral("summer"));
        m_shell->screenshot(QStringLiteral("studio_editor_poster_ready"));

        m_shell->click(findNamed(page, QStringLiteral("makeButton")));
        QTRY_VERIFY_WITH_TIMEOUT(m_shell->stackSettled(studioTab, 4), contentWait);
        auto *detail = qobject_cast<StudioDetail *>(tab()->top());
        QVERIFY(detail);
        QCOMPARE(detail->work().title, QStringLiteral("summer"));
        QCOMPARE(detail->work().suffix, QStringLiteral("png"));
        auto *picture = qobject_cast<WorkPicture *>(findNamed(m_shell->currentPage(studioTab), QStringLiteral("workPicture")));
        QVERIFY(picture && picture->hasPicture());
        QVERIFY(!editor->busy());
        m_shell->screenshot(QStringLiteral("studio_detail_made"));

        m_shell->click(findNamed(m_shell->currentPage(studioTab), QStringLiteral("backButton")));
        QTRY_VERIFY(m_shell->stackSettled(studioTab, 3));
        m_shell->click(findNamed(m_shell->currentPage(studioTab), QStringLiteral("backButton")));
        QTRY_VERIFY(m_shell->stackSettled(studioTab, 2));
        auto *shelf = qobject_cast<LocalStudioShelf *>(tab()->top());
        QVERIFY(shelf);
        QTRY_COMPARE(shelf->items().size(), before + 1);
        QCOMPARE(shelf->items().first().title, QStringLiteral("summer"));
        QTRY_VERIFY(findText(m_shell->currentPage(studioTab), QStringLiteral("summer")));
        m_shell->screenshot(QStringLiteral("studio_works_after_make"));
        backToRoot();
    }

    // After the launch's feed, the hub's pictures, the makes and their
    // playback: everything the app made in its folders and in the works'
    // is the user's alone.
    void everythingMadeIsPrivate()
    {
        const FolderWalk walk = walkFolders(appFolders() << StudioWork::root());
        QVERIFY2(walk.notPrivate.isEmpty(), qPrintable(walk.notPrivate.join(QLatin1Char('\n'))));
        // The walk saw the network cache, the works and the speech copies.
        for (const QString &folder : {MediaCache::directory(), StudioWork::root(), StudioWork::audioCopyFolder()}) {
            const QString below = QDir::cleanPath(folder) + QLatin1Char('/');
            QVERIFY2(std::any_of(walk.files.cbegin(), walk.files.cend(),
                                 [&below](const QString &file) { return file.startsWith(below); }),
                     qPrintable(below));
        }
    }

    // The folder added in the poster editor's picker is the picker's
    // library: another editor's picker shows its photos, and it is on disk
    // for the next start.
    void pickerFoldersShared()
    {
        QQuickItem *page = show(Route::studio(StudioTool::collage, "双人拼图"));
        QVERIFY(page);
        auto *editor = qobject_cast<StudioEditor *>(tab()->top());
        QVERIFY(editor);
        m_shell->click(findNamed(page, QStringLiteral("pickPhotos")));
        QTRY_VERIFY(editor->picker()->presented());
        QQuickItem *grid = nullptr;
        QTRY_VERIFY((grid = findNamed(m_shell->root(), QStringLiteral("pickerGrid"))));
        const QString photo = QDir(photosFolder()).absoluteFilePath(QStringLiteral("海边.png"));
        QTRY_VERIFY(findVisible(grid, [&photo](QQuickItem *item) { return item->property("modelData").toString() == photo; }));
        m_shell->click(findNamed(m_shell->root(), QStringLiteral("pickerCancel")));
        QTRY_VERIFY(!editor->picker()->presented());

        Defaults::standard().flush();
        const Defaults stored(Defaults::standard().filePath());
        QCOMPARE(stored.value(QStringLiteral("pickerFolders")), QJsonValue(QJsonArray{photosFolder()}));
        backToRoot();
    }
};

int main(int argc, char *argv[])
{
    AppSetup::setIdentity();
    useOwnAppFolders(argv[0]);
    QGuiApplication application(argc, argv);
    TestScreensStudio test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_screens_studio.moc"
