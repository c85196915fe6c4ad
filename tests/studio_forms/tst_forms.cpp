/*
 * Drives the creative, face-swap and novel forms through their C++ interface and checks the state
 * a view would bind to. Before each test and each table row, init() resets the test service and
 * publishes a configuration without tiles, so every case starts from the built-in texts. publish()
 * sends later configurations through StudioDisplay::refresh(), which lets the tests watch open
 * forms follow a change. Picked files are imported on a thread pool, so results are awaited with
 * QTRY macros or ordered by a PoolGate. Session, StudioDisplay and the temporary directory are
 * shared by all tests, while forms and slots are created afresh in each.
 */
#include "ClipMaker.h"
#include "CreativeStudioForm.h"
#include "FaceSlot.h"
#include "FaceStudioForm.h"
#include "FormsTestSupport.h"
#include "Navigation.h"
#include "NovelStudioForm.h"
#include "Session.h"
#include "SessionKey.h"
#include "StudioDisplay.h"
#include "StudioEditor.h"
#include "TaskRunner.h"
#include "TextRules.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QLocale>
#include <QSignalSpy>
#include <QTemporaryDir>

// The three forms and the face-swap slots, driven without QML.
class TestForms : public QObject {
    Q_OBJECT

private:
    // Files stay here until the whole run ends, so a name used in two tests refers to the same
    // file.
    QTemporaryDir m_dir;
    // Created once in initTestCase() and owned by the test object through its QObject parent. The
    // forms only receive the pointer.
    Session *m_session = nullptr;

    // The format comes from the argument and not from the file name, so the two have to be kept in
    // step by the caller.
    QString writeImage(const QString &name, QSize size, const char *format)
    {
        QImage image(size, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        const QString path = m_dir.filePath(name);
        image.save(path, format);
        return path;
    }

    // The QFile closes when it goes out of scope, so the bytes are on disk before the caller can
    // pick the file.
    QString writeBytes(const QString &name, const QByteArray &bytes)
    {
        const QString path = m_dir.filePath(name);
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
        return path;
    }

    // An existing file is returned without looking at its length, so each duration needs a name of
    // its own. An empty string means the clip could not be written.
    QString makeVideo(const QString &name, int milliseconds)
    {
        const QString path = m_dir.filePath(name);
        ClipShape shape;
        shape.milliseconds = milliseconds;
        if (!QFile::exists(path) && !makeClip(path, shape))
            return {};
        return path;
    }

    // All five keys are always present. A test expresses a missing value as an empty string or an
    // empty array, which is what makes a form fall back to its own texts.
    static QJsonObject tile(const QString &tutorial, const QString &example, const QString &prompt, const QJsonArray &templates)
    {
        return QJsonObject{{QStringLiteral("card_image"), QString()},
                           {QStringLiteral("tutorial_image"), tutorial},
                           {QStringLiteral("example_image"), example},
                           {QStringLiteral("example_prompt"), prompt},
                           {QStringLiteral("prompt_templates"), templates}};
    }

    // Publishes a configuration with these tiles through the real refresh;
    // each one carries a higher revision than the one held.
    static void publish(const QJsonObject &tools)
    {
        StudioDisplay &display = StudioDisplay::shared();
        // StudioDisplay lives as long as the process, so the revision keeps climbing from test to
        // test. The first call uses 1; with revision 7 held, the next is 8.
        const qint64 next = display.hasEnvelope() ? display.envelope()->revision + 1 : 1;
        // The reply has to be in place before refresh() runs, because the refresh is what asks for
        // it.
        Replies::serve(QStringLiteral("/ai/display"),
                       QJsonObject{{QStringLiteral("revision"), next},
                                   {QStringLiteral("settings"),
                                    QJsonObject{{QStringLiteral("header_image"), QString()}, {QStringLiteral("tools"), tools}}}});
        TaskRunner::run(display.refresh());
        TestService::instance()->service().clearFaults();
        // Confirms that the refresh took the new configuration. A failing QCOMPARE returns only
        // from this helper: the test is marked as failed, but the calling function continues.
        QCOMPARE(display.envelope()->revision, next);
    }

    // Numbering starts at 0, so templates(2) gives 模板0 and 模板1 with the texts 文本0 and 文本1. A count
    // of 0 gives an empty list.
    static QJsonArray templates(int count)
    {
        QJsonArray list;
        for (int i = 0; i < count; ++i)
            list.append(QJsonObject{{QStringLiteral("label"), QStringLiteral("模板%1").arg(i)},
                                    {QStringLiteral("text"), QStringLiteral("文本%1").arg(i)}});
        return list;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(TestService::instance());
        QVERIFY(m_dir.isValid());
        m_session = new Session(this);
    }
    // Qt Test calls this before every test function and again before every row of a table.
    // Publishing no tiles removes those an earlier test left in the shared StudioDisplay.
    void init()
    {
        TestService::instance()->reset();
        publish(QJsonObject());
    }

    // ---- Creative form -----------------------------------------------------

    void creativeDefaults()
    {
        CreativeStudioForm poster(m_session, StudioTool::poster);
        QCOMPARE(poster.ratio(), QStringLiteral("竖版"));
        QVERIFY(poster.notesExpanded());
        QCOMPARE(poster.quote()->tool(), QStringLiteral("poster"));
        QCOMPARE(poster.quote()->variant(), std::optional<QString>(QStringLiteral("default")));
        // The ratio does not affect the price: the quote keeps the variant "default" after the
        // change.
        poster.selectRatio(QStringLiteral("横版"));
        QCOMPARE(poster.quote()->variant(), std::optional<QString>(QStringLiteral("default")));
        QCOMPARE(poster.notesLines().size(), 5);

        CreativeStudioForm motion(m_session, StudioTool::motion);
        QCOMPARE(motion.quote()->tool(), QStringLiteral("motion"));
        // Motion has no variant until a length is chosen, unlike the poster, which starts with
        // one. After choosing 10 seconds the variant is the text "10".
        QVERIFY(!motion.quote()->variant().has_value());
        motion.selectSeconds(10);
        QCOMPARE(motion.quote()->variant(), std::optional<QString>(QStringLiteral("10")));
        motion.selectSeconds(7); // not an option
        // An unknown length is ignored and does not clear the choice, so the earlier 10 remains.
        QCOMPARE(motion.seconds(), std::optional<int>(10));
        QCOMPARE(motion.notesLines().size(), 6);
    }

    void creativePrompt()
    {
        CreativeStudioForm form(m_session, StudioTool::motion);
        QSignalSpy promptChanges(&form, &CreativeStudioForm::promptChanged);
        form.setPrompt(QString(250, QLatin1Char('a')));
        // Text beyond the limit is cut and not refused: of 250 characters the first 200 stay.
        QCOMPARE(form.prompt().size(), 200);
        QCOMPARE(form.counter(), QStringLiteral("200/200"));
        // The same kept text notifies again, so the field drops what was cut.
        form.setPrompt(QString(201, QLatin1Char('a')));
        QCOMPARE(promptChanges.count(), 2);
        form.clearPrompt();
        QCOMPARE(form.counter(), QStringLiteral("0/200"));
        form.appendSuggestion(QStringLiteral("镜头"));
        // The first suggestion goes into an empty prompt without a leading space; the second is
        // joined to it with one.
        QCOMPARE(form.prompt(), QStringLiteral("镜头"));
        form.appendSuggestion(QStringLiteral("推进"));
        QCOMPARE(form.prompt(), QStringLiteral("镜头 推进"));
        form.setPrompt(QString(199, QLatin1Char('b')));
        form.appendSuggestion(QStringLiteral("xyz"));
        // 199 characters plus the joining space make 200, so nothing of "xyz" fits. The space
        // stays, because the limit is applied to the joined text.
        QCOMPARE(form.prompt(), QString(199, QLatin1Char('b')) + QLatin1Char(' '));
    }

    void creativeGuidance()
    {
        CreativeStudioForm motion(m_session, StudioTool::motion);
        // No tile: built-in suggestions and example.
        QCOMPARE(motion.suggestions().size(), 3);
        QCOMPARE(motion.suggestions().first().label, QStringLiteral("镜头缓慢向前推进，画面平稳。"));
        // The model behind the dialog must hold the same entries as the form, both for the
        // built-in texts and for published ones.
        QCOMPARE(motion.suggestionModel()->templates(), motion.suggestions());
        QCOMPARE(motion.examplePrompt(), QStringLiteral("镜头缓慢向人物推进，保持面部清晰，背景平稳。"));
        QVERIFY(motion.tutorialImage().isEmpty());
        QVERIFY(motion.exampleImage().isEmpty());

        // A tile with an empty prompt and templates; a "tech_" key is never read.
        QSignalSpy display(&motion, &CreativeStudioForm::displayChanged);
        // 220 characters are more than the prompt's limit of 200, so showing this example and
        // applying it give different results further down.
        const QString longPrompt = QString(220, QChar(0x4E00));
        publish(QJsonObject{{QStringLiteral("motion"), tile(QStringLiteral("/art/t.png"), QString(), QString(), templates(2))},
                            {QStringLiteral("tech_poster"), tile(QString(), QString(), longPrompt, templates(1))}});
        QVERIFY(display.count() > 0);
        QCOMPARE(motion.suggestions().size(), 2);
        // The dialog's rows follow the newer configuration at once.
        QCOMPARE(motion.suggestionModel()->templates(), motion.suggestions());
        // Each part of a tile falls back on its own: the two published templates are used, while
        // the empty prompt still gives the built-in example.
        QCOMPARE(motion.examplePrompt(), QStringLiteral("镜头缓慢向人物推进，保持面部清晰，背景平稳。"));
        QVERIFY(!motion.tutorialImage().isEmpty());
        CreativeStudioForm poster(m_session, StudioTool::poster);
        // The only poster entry published so far is under "tech_poster", so the poster form still
        // shows its three built-in suggestions.
        QCOMPARE(poster.suggestions().size(), 3);

        publish(QJsonObject{{QStringLiteral("poster"), tile(QString(), QString(), longPrompt, QJsonArray())}});
        // The example is shown in full with its 220 characters. The cut to 200 happens only when
        // it is applied to the prompt.
        QCOMPARE(poster.examplePrompt(), longPrompt);
        poster.setPrompt(QStringLiteral("旧的描述"));
        poster.setShowExamples(true);
        // Replaces the user's text, where a suggestion would be added to it, and closes the
        // example sheet.
        poster.applyExample();
        QCOMPARE(poster.prompt(), longPrompt.left(200));
        QVERIFY(!poster.showExamples());

        poster.toggleNotes();
        QVERIFY(!poster.notesExpanded());
        poster.toggleNotes();
        QVERIFY(poster.notesExpanded());
    }

    void creativePhoto()
    {
        CreativeStudioForm form(m_session, StudioTool::poster);
        form.appear();
        form.pickFile(writeImage(QStringLiteral("ok.png"), QSize(300, 200), "PNG"));
        // The import finishes on another thread and its result arrives through the event loop, so
        // the test has to wait here. A plain QVERIFY would look too early.
        QTRY_VERIFY(form.hasImage());
        QCOMPARE(form.image().size(), QSize(300, 200));
        QVERIFY(form.uploadError().isEmpty());

        // A refused pick leaves the earlier picture with the error line.
        form.pickFile(writeBytes(QStringLiteral("photo.heic"), QByteArray("\0\0\0\x18" "ftypheic\0\0\0\0mif1heic", 24)));
        // The wait is on the error text, because hasImage() is already true from the first pick
        // and would say nothing about this one.
        QTRY_COMPARE(form.uploadError(), QStringLiteral("请选择 JPG 或 PNG 图片"));
        QVERIFY(form.hasImage());
        QCOMPARE(form.image().size(), QSize(300, 200));

        QByteArray big = QFile(writeImage(QStringLiteral("big.jpg"), QSize(40, 40), "JPEG")).fileName().toUtf8();
        QFile jpeg(m_dir.filePath(QStringLiteral("big.jpg")));
        QVERIFY(jpeg.open(QIODevice::Append));
        // The file already holds a small valid JPEG, so adding 5 x 1048576 = 5242880 zero bytes
        // puts it just above 5 MB. It is opened for appending to keep that picture at the front.
        jpeg.write(QByteArray(5 * 1048576, '\0'));
        // Closed before the pick, so the import sees the full size.
        jpeg.close();
        form.pickFile(jpeg.fileName());
        QTRY_COMPARE(form.uploadError(), QStringLiteral("单张图片不能超过 5 MB"));

        // Removing the photo also clears the error left by the refused pick.
        form.removePhoto();
        QVERIFY(!form.hasImage());
        QVERIFY(form.uploadError().isEmpty());

        // Two picks in a row: only the second one's outcome shows, though the
        // first one's import ends first.
        QSignalSpy images(&form, &CreativeStudioForm::imageChanged);
        {
            // Both picks are made while the gate is in place, which fixes the order in which the
            // imports end. The inner block releases the gate before the results are checked.
            PoolGate gate;
            form.pickFile(writeImage(QStringLiteral("first.png"), QSize(2400, 2400), "PNG"));
            form.pickFile(writeImage(QStringLiteral("second.png"), QSize(64, 32), "PNG"));
            QVERIFY(gate.settle());
        }
        // A single change means the first picture was never shown, not even briefly. The size
        // alone would not reveal that.
        QCOMPARE(images.count(), 1);
        QCOMPARE(form.image().size(), QSize(64, 32));
        form.disappear();
    }

    void creativeShowWorks()
    {
        // Declared before the form so that it is destroyed after it: the form holds a pointer to
        // it.
        Navigation nav;
        CreativeStudioForm form(m_session, StudioTool::motion);
        form.setNavigation(&nav);
        form.showWorks();
        // The route to the works list is a job route with an empty identifier, and it is the only
        // entry in the path.
        QCOMPARE(nav.path(), QList<Route>{Route::job(QString())});
    }

    // ---- Face-swap slots and form -----------------------------------------

    void slotImportChoice_data()
    {
        QTest::addColumn<bool>("source");
        QTest::addColumn<bool>("image");
        QTest::addColumn<bool>("movie");
        QTest::addColumn<bool>("video");
        // A pick counts as a video only if the slot is the source, the item is a movie and it
        // offers no image. An item offering both goes in as an image, and the target never takes a
        // movie as a video.
        QTest::newRow("source, movie") << true << false << true << true;
        QTest::newRow("source, image") << true << true << false << false;
        QTest::newRow("source, both") << true << true << true << false;
        QTest::newRow("target, movie") << false << false << true << false;
    }
    void slotImportChoice()
    {
        QFETCH(bool, source);
        QFETCH(bool, image);
        QFETCH(bool, movie);
        QFETCH(bool, video);
        FaceSlot slot(source);
        PickedItem item;
        item.image = image;
        item.movie = movie;
        QCOMPARE(slot.importsAsVideo(item), video);
    }

    void slotVideoThenPhoto()
    {
        const QString clip = makeVideo(QStringLiteral("clip1234.mp4"), 12340);
        QVERIFY(!clip.isEmpty());
        QLocale::setDefault(QLocale(QLocale::English));
        FaceSlot slot(true);
        slot.appear();
        slot.pickFile(clip);
        QTRY_VERIFY(slot.hasPreview());
        // The duration is kept as it was read, 12.34, and rounded to 12.3 only in the caption.
        QCOMPARE(slot.duration(), std::optional<double>(12.34));
        QCOMPARE(slot.durationCaption(), QStringLiteral("视频首帧 · 12.3 秒"));
        QLocale::setDefault(QLocale(QLocale::German));
        // The same slot gives a new caption without a new import, so the text is formatted with
        // the default locale each time it is asked for.
        QCOMPARE(slot.durationCaption(), QStringLiteral("视频首帧 · 12,3 秒"));
        // The default locale belongs to the whole process, so a German one left in place would
        // reach the tests that run later.
        QLocale::setDefault(QLocale::c());

        // A refusal keeps the preview and the duration.
        slot.pickFile(makeVideo(QStringLiteral("long.mp4"), 31000));
        QTRY_COMPARE(slot.message(), QStringLiteral("视频时长需在 30 秒以内"));
        QVERIFY(slot.hasPreview());
        QCOMPARE(slot.duration(), std::optional<double>(12.34));

        slot.pickFile(writeImage(QStringLiteral("face.jpg"), QSize(90, 120), "JPEG"));
        // Waits for the duration to go, because a preview is present the whole time and could not
        // show that the photo has arrived.
        QTRY_VERIFY(!slot.duration().has_value());
        // The successful pick also removes the message left by the clip that was too long.
        QVERIFY(slot.message().isEmpty());
        QCOMPARE(slot.preview().size(), QSize(90, 120));
        QVERIFY(slot.durationCaption().isEmpty());

        slot.reset();
        QVERIFY(!slot.hasPreview());
        QVERIFY(!slot.item().has_value());
        QVERIFY(slot.message().isEmpty());
    }

    void slotRefusals_data()
    {
        QTest::addColumn<bool>("source");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("message");
        // The file column holds a short keyword that slotRefusals() turns into a real file. The
        // message column is what the slot must show for it.
        QTest::newRow("target takes no video") << false << "clip" << "请选择 JPG 或 PNG 图片";
        QTest::newRow("HEIC in the source") << true << "heic" << "请选择 JPG 或 PNG 图片";
        QTest::newRow("HEIC in the target") << false << "heic" << "请选择 JPG 或 PNG 图片";
        QTest::newRow("over 10 MB") << false << "big" << "单张图片不能超过 10 MB";
        QTest::newRow("undecodable JPEG") << true << "broken" << "这张图片无法读取";
        QTest::newRow("a movie that is no MP4 or MOV") << true << "avi" << "请选择 MP4 或 MOV 视频";
        // Named as movies: the source slot refuses them as movies.
        QTest::newRow("empty .mp4 in the source") << true << "empty.mp4" << "视频大小需在 50 MB 以内";
        QTest::newRow("text named .mp4 in the source") << true << "text.mp4" << "这个视频无法打开";
        QTest::newRow("text named .mp4 in the target") << false << "text.mp4" << "请选择 JPG 或 PNG 图片";
        // The file name decides how an empty file is judged: as .mp4 it fails the video size
        // check, as .jpg it is not accepted as a picture.
        QTest::newRow("empty .jpg in the source") << true << "empty.jpg" << "请选择 JPG 或 PNG 图片";
    }
    void slotRefusals()
    {
        QFETCH(bool, source);
        QFETCH(QString, file);
        QFETCH(QString, message);
        QString path;
        if (file == QLatin1String("clip")) {
            path = makeVideo(QStringLiteral("short.mp4"), 500);
        } else if (file == QLatin1String("heic")) {
            // The length of 24 is given because the data contains zero bytes, at which a plain
            // literal would end. The literal is split after \x18 because the f that follows is a
            // hex digit and would become part of the escape.
            path = writeBytes(QStringLiteral("p.heic"), QByteArray("\0\0\0\x18" "ftypheic\0\0\0\0mif1heic", 24));
        } else if (file == QLatin1String("big")) {
            // Starts from a real 8 x 8 PNG, so only the size can be the reason for the refusal.
            // The 10 x 1048576 zero bytes added after it put the file just above 10 MB.
            QImage image(8, 8, QImage::Format_RGB32);
            image.fill(Qt::red);
            QByteArray bytes;
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            image.save(&buffer, "PNG");
            bytes.append(QByteArray(10 * 1048576, '\0'));
            path = writeBytes(QStringLiteral("big.png"), bytes);
        } else if (file == QLatin1String("broken")) {
            // The first 11 bytes are the start of a JPEG and the 64 that follow are filler. The
            // file gets past the type check and fails when it is decoded, which gives a different
            // message from the HEIC rows.
            path = writeBytes(QStringLiteral("broken.jpg"), QByteArray("\xFF\xD8\xFF\xE0\0\x10JFIF\0", 11) + QByteArray(64, '\x01'));
        } else if (file.startsWith(QLatin1String("empty."))) {
            path = writeBytes(file, QByteArray());
        } else if (file == QLatin1String("text.mp4")) {
            path = writeBytes(file, QByteArray("just some notes, not a movie\n"));
        } else {
            // An AVI movie: a video, but not one the slot imports.
            ClipShape shape;
            shape.container = QStringLiteral("avi");
            path = m_dir.filePath(QStringLiteral("clip.avi"));
            QVERIFY(makeClip(path, shape));
        }
        FaceSlot slot(source);
        slot.appear();
        slot.pickFile(path);
        // The slot is new and its message is empty, so the wait ends only when this import has
        // reported.
        QTRY_COMPARE(slot.message(), message);
        // A refused first pick leaves the slot without a picture.
        QVERIFY(!slot.hasPreview());
    }

    // A stale import is stopped on the pool while it waits there, or has its
    // result dropped when it already ran and the result is on its way.
    void slotStaleImport_data()
    {
        QTest::addColumn<bool>("ran");
        QTest::newRow("still waiting") << false;
        QTest::newRow("ran, result on its way") << true;
    }
    void slotStaleImport()
    {
        QFETCH(bool, ran);
        const QString video = makeVideo(QStringLiteral("stale.mp4"), 3000);
        QVERIFY(!video.isEmpty());
        FaceSlot slot(true);
        // Counts how often the preview changes, which shows a stale picture even if a newer one
        // replaced it straight away.
        QSignalSpy previews(&slot, &FaceSlot::previewChanged);
        slot.appear();
        {
            PoolGate gate;
            slot.pickFile(video);
            // In the second row the video import runs to its end here, before the next pick is
            // made. Its result is then already on its way and has to be dropped on arrival instead
            // of being stopped on the pool.
            if (ran)
                QVERIFY(gate.runQueued());
            slot.pickFile(writeImage(QStringLiteral("after.png"), QSize(50, 60), "PNG"));
            QVERIFY(gate.settle());
        }
        // One change for two picks: only the photo was written.
        QCOMPARE(previews.count(), 1);
        QCOMPARE(slot.preview().size(), QSize(50, 60));
        // The stale clip lasts 3 s. A duration here would mean that part of its result had been
        // mixed with the photo.
        QVERIFY(!slot.duration().has_value());

        // Gone before its import ends: nothing is written.
        {
            PoolGate gate;
            slot.pickFile(video);
            if (ran)
                QVERIFY(gate.runQueued());
            // The slot disappears while the import is waiting or its result is under way,
            // depending on the row. It stays alive, so the import's outcome could still reach it.
            slot.disappear();
            QVERIFY(gate.settle());
        }
        // Still the one change from the first block. The photo stays, and the abandoned import
        // leaves neither a duration nor an error.
        QCOMPARE(previews.count(), 1);
        QVERIFY(!slot.duration().has_value());
        QVERIFY(slot.message().isEmpty());
    }

    void faceForm()
    {
        Navigation nav;
        FaceStudioForm form(m_session);
        form.setNavigation(&nav);
        QCOMPARE(form.quote()->tool(), QStringLiteral("face"));
        QCOMPARE(form.quote()->variant(), std::optional<QString>(QStringLiteral("default")));
        QVERIFY(form.showNotes());
        // The accessible name tells what the button will do next, so it says collapse while the
        // notes are open and expand once they are closed.
        QCOMPARE(form.notesAccessibleName(), QStringLiteral("收起注意事项"));
        form.toggleNotes();
        QCOMPARE(form.notesAccessibleName(), QStringLiteral("展开注意事项"));
        QCOMPARE(form.guidelines().size(), 7);
        // One form holds both kinds of slot, and only this one takes videos.
        QVERIFY(form.sourceSlot()->source());
        QVERIFY(!form.targetSlot()->source());
        // Without a tile: no prompt line, no templates, fallbacks in both sheets.
        QVERIFY(form.examplePrompt().isEmpty());
        QVERIFY(form.templates().isEmpty());
        QVERIFY(form.tutorialImage().isEmpty());
        publish(QJsonObject{{QStringLiteral("face"), tile(QString(), QStringLiteral("/e.png"), QString(), templates(2))}});
        // An empty prompt in the tile stays empty. This form has no built-in example prompt,
        // unlike the creative form.
        QVERIFY(form.examplePrompt().isEmpty());
        QCOMPARE(form.templates().size(), 2);
        QVERIFY(!form.exampleImage().isEmpty());
        form.showWorks();
        QCOMPARE(nav.path(), QList<Route>{Route::job(QString())});
    }

    // ---- Novel form ----------------------------------------------------------

    void manuscript_data()
    {
        QTest::addColumn<QString>("genre");
        QTest::addColumn<QString>("characters");
        QTest::addColumn<QString>("plot");
        QTest::addColumn<QString>("length");
        QTest::addColumn<QString>("manuscript");
        QTest::newRow("opening state") << "" << "" << "" << "1000" << "目标字数：1000";
        // The filled fields are written as title and value, in a fixed order and with an empty
        // line between them. The empty plot is left out together with its title, so no gap appears
        // between characters and length.
        QTest::newRow("genre, characters, length") << "都市" << "A" << "" << "2000" << "题材：都市\n\n人物设定：A\n\n目标字数：2000";
        // Only an empty string counts as empty. Two spaces are a value and are written unchanged
        // after the title.
        QTest::newRow("spaces are kept") << "" << "  " << "" << "" << "人物设定：  ";
        QTest::newRow("everything empty") << "" << "" << "" << "" << "";
        QTest::newRow("all four") << "悬疑" << "甲" << "乙" << "5" << "题材：悬疑\n\n人物设定：甲\n\n故事描述：乙\n\n目标字数：5";
    }
    void manuscript()
    {
        QFETCH(QString, genre);
        QFETCH(QString, characters);
        QFETCH(QString, plot);
        QFETCH(QString, length);
        QFETCH(QString, manuscript);
        // Called as a static function with plain strings, so the joining rules are tested without
        // the limits and filters of the form's setters.
        QCOMPARE(NovelStudioForm::manuscript(genre, characters, plot, length), manuscript);
    }

    void novelFields()
    {
        NovelStudioForm form(m_session);
        QCOMPARE(form.length(), QStringLiteral("1000"));
        // The opening length of 1000 already has a price tier, so a cost can be worked out before
        // the user types anything.
        QCOMPARE(form.lengthTier(), std::optional<QString>(QStringLiteral("default")));
        QCOMPARE(form.manuscript(), QStringLiteral("目标字数：1000"));
        QVERIFY(!form.showNotes());

        form.setCharacters(QString(250, QChar(0x4EBA)));
        QCOMPARE(form.charactersCounter(), QStringLiteral("200/200"));
        // Four people joined by three invisible joiners: 11 UTF-16 units, but one character to the
        // reader. The flag is made of two symbols and also counts as one, so the counter shows 2.
        const QString family = QString::fromUtf8("👨‍👩‍👧‍👦");
        form.setPlot(family + QString::fromUtf8("🇨🇳"));
        QCOMPARE(form.plotCounter(), QStringLiteral("2/300"));

        form.toggleGenre(QStringLiteral("都市"));
        form.setLength(QStringLiteral("2000"));
        form.setCharacters(QStringLiteral("A"));
        form.setPlot(QString());
        QCOMPARE(form.manuscript(), QStringLiteral("题材：都市\n\n人物设定：A\n\n目标字数：2000"));
        form.toggleGenre(QStringLiteral("都市"));
        // Choosing the selected genre again clears it, and its line disappears from the
        // manuscript.
        QVERIFY(form.genre().isEmpty());
        QVERIFY(!form.manuscript().contains(QStringLiteral("题材：")));
        form.toggleGenre(QStringLiteral("古风"));
        form.toggleGenre(QStringLiteral("科幻"));
        // Choosing another genre replaces the current one; only one can be selected at a time.
        QCOMPARE(form.genre(), QStringLiteral("科幻"));

        // The field is put back even when the kept text did not change.
        QSignalSpy lengthChanges(&form, &NovelStudioForm::lengthChanged);
        form.setLength(QStringLiteral("2000a"));
        QCOMPARE(form.length(), QStringLiteral("2000"));
        // The spy was created after the earlier edits, so the one signal belongs to the refused
        // "2000a". Without it the field would go on showing the letter.
        QCOMPARE(lengthChanges.count(), 1);
    }

    void insertTemplate_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        const QString plotTemplate = QStringLiteral("开场：\n转折：\n结局：");
        QTest::newRow("into an empty plot") << "故事描述" << "" << plotTemplate;
        QTest::newRow("after abc") << "故事描述" << "abc" << QStringLiteral("abc\n") + plotTemplate;
        // The template has 11 characters and the line break before it adds one: 295 + 12 = 307.
        // Cut to 300, the text keeps the line break and the first four characters of the template.
        QTest::newRow("295 + 12 kept as 300") << "故事描述" << QString(295, QLatin1Char('x'))
                                             << TextRules::graphemePrefix(300, QString(295, QLatin1Char('x')) + QStringLiteral("\n") + plotTemplate);
        QTest::newRow("characters template") << "人物设定" << "" << QStringLiteral("身份：\n目标：\n人物关系：");
    }
    void insertTemplate()
    {
        QFETCH(QString, field);
        QFETCH(QString, before);
        QFETCH(QString, after);
        NovelStudioForm form(m_session);
        // The field is identified by its title, the same text that openTemplates() takes, and this
        // picks the setter and getter to use.
        const bool plot = field == QStringLiteral("故事描述");
        if (plot)
            form.setPlot(before);
        else
            form.setCharacters(before);
        form.openTemplates(field);
        QCOMPARE(form.templateTitle(), field + QStringLiteral("写作模板"));
        // Without a tile the sheet offers a single built-in template, which depends on the field.
        QCOMPARE(form.templates().size(), 1);
        QCOMPARE(form.templates().first().label, QStringLiteral("插入模板"));
        form.insertTemplate(0);
        QCOMPARE(plot ? form.plot() : form.characters(), after);
        // Inserting closes the sheet, so the user cannot insert the same template twice by
        // accident.
        QVERIFY(!form.templateSheet().has_value());
        // Applies only to the row that was cut. It checks the length on its own terms, because the
        // expected text in that row is itself built with TextRules.
        if (after.size() >= 300)
            QCOMPARE(TextRules::graphemeCount(form.plot()), 300);
    }

    void novelTile()
    {
        NovelStudioForm form(m_session);
        QVERIFY(!form.hasTutorial());
        QVERIFY(!form.hasExample());
        // Swiping the sheet away inserts nothing.
        form.openTemplates(QStringLiteral("故事描述"));
        form.closeTemplates();
        QVERIFY(form.plot().isEmpty());
        // Closing the sheet also empties its model.
        QCOMPARE(form.templateModel()->rowCount(), 0);

        // The open sheet's rows follow its field and a newer configuration.
        form.openTemplates(QStringLiteral("人物设定"));
        QCOMPARE(form.templateModel()->templates(), form.templates());
        QCOMPARE(form.templateModel()->templates().first().text, NovelStudioForm::builtInTemplate(NovelStudioForm::PromptField::characters));
        // Published while the sheet is open, and its rows must change from the built-in one to the
        // three new ones. The tutorial has an ftp address and the example has 320 characters, for
        // the checks that follow.
        publish(QJsonObject{{QStringLiteral("story"), tile(QStringLiteral("ftp://host/t.png"), QString(),
                                                          QString(320, QChar(0x6545)), templates(3))}});
        QCOMPARE(form.templateModel()->rowCount(), 3);
        QCOMPARE(form.templateModel()->templates(), form.templates());
        form.closeTemplates();
        // An ftp address does not count as a tutorial image. The https address published at the
        // end of this test does.
        QVERIFY(!form.hasTutorial());
        QVERIFY(form.hasExample());
        // An example can consist of a prompt alone, without a picture.
        QVERIFY(form.exampleImage().isEmpty());
        form.openTemplates(QStringLiteral("人物设定"));
        QCOMPARE(form.templates().size(), 3);
        form.closeTemplates();
        form.setPlot(QStringLiteral("旧情节"));
        form.setShowExample(true);
        form.applyExample();
        // The old plot is replaced, and the 320 characters are cut to the plot's limit of 300.
        QCOMPARE(form.plot(), QString(300, QChar(0x6545)));
        QVERIFY(!form.showExample());

        publish(QJsonObject{{QStringLiteral("story"), tile(QStringLiteral("https://example.com/t.png"), QString(), QString(), QJsonArray())}});
        QVERIFY(form.hasTutorial());
        // The newer tile has neither a prompt nor a picture, so the example offered before is
        // withdrawn.
        QVERIFY(!form.hasExample());
    }

    void novelTierReloadsNothing()
    {
        NovelStudioForm form(m_session);
        form.appear();
        // Appearing starts the request for the prices. The cost lines below can only be right once
        // both rates have arrived.
        QTRY_COMPARE(form.quote()->rates().size(), 2);
        QCOMPARE(form.quote()->costLine(), QStringLiteral("消耗：金币 10"));
        form.setLength(QStringLiteral("5000"));
        // The longer text moves to another tier, and the cost goes from 10 to 30 using the rates
        // already held.
        QCOMPARE(form.quote()->variant(), std::optional<QString>(QStringLiteral("long")));
        QCOMPARE(form.quote()->costLine(), QStringLiteral("消耗：金币 30"));
        form.setLength(QStringLiteral("１２３"));
        // Full-width digits do not give a tier. The cost then reads as still to be calculated and
        // does not keep the last price.
        QVERIFY(!form.quote()->variant().has_value());
        QCOMPARE(form.quote()->costLine(), QStringLiteral("消耗：待计算"));
        // Gives a request caused by the length changes time to show up; counting at once could
        // miss it.
        drainEvents(50);
        // One request in total, the one made when the form appeared.
        QCOMPARE(requestsTo(QStringLiteral("/ai/pricing")), 1);
        form.disappear();
    }

    // The link opens the local editor with the manuscript as a private
    // entry: the path stays a list of routes.
    void manuscriptLink()
    {
        Navigation nav;
        NovelStudioForm form(m_session);
        form.setNavigation(&nav);
        QSignalSpy pushed(&nav, &Navigation::localPushed);
        form.setCharacters(QStringLiteral("少年"));
        form.openManuscript();
        QCOMPARE(pushed.count(), 1);
        // Takes the first argument of the first signal, which carries the whole page.
        const auto page = pushed.first().first().value<LocalPage>();
        QCOMPARE(page.editorTool, StudioTools::rawValue(StudioTool::story));
        QCOMPARE(page.title, QStringLiteral("本机故事手稿"));
        // The length of 1000 was never set here: it is the form's opening value, and the empty
        // genre and plot are left out.
        QCOMPARE(page.story, QStringLiteral("人物设定：少年\n\n目标字数：1000"));
        // The editor is announced only through the signal, so the list of routes stays empty.
        QVERIFY(nav.path().isEmpty());
    }
};

// Creates an application with GUI support, unlike a guiless test, before the test object and its
// forms exist. The .moc include is needed because the Q_OBJECT class is defined in this .cpp file.
QTEST_MAIN(TestForms)
#include "tst_forms.moc"
