// The AI forms and the account's job list in the real shell, offscreen,
// against the in-process local service: each screen shown with the
// service's prices, balance, display configuration and jobs, and saved as a
// screenshot. Any QML warning fails the step that caused it.
#include "UiTestSupport.h"
#include "AccountStudioShelf.h"
#include "API.h"
#include "AppSetup.h"
#include "ClipMaker.h"
#include "CreativeStudioForm.h"
#include "FaceStudioForm.h"
#include "Navigation.h"
#include "NovelStudioForm.h"
#include "Platform.h"
#include "PomelaroApp.h"
#include "SessionKey.h"
#include "StudioDisplay.h"
#include "StudioEditor.h"
#include "StudioWork.h"
#include "TaskRunner.h"
#include "TestService.h"
#include "Theme.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

#include <functional>
#include <memory>

namespace {
// Milliseconds, an upper bound and not a delay: the QTRY macros poll and go on as soon as the
// condition holds. It is given to steps that wait for service replies, media work or a page to
// arrive.
constexpr int contentWait = 15000;
// Index of the studio tab. The same number picks the tab in the app object, its stack in the shell
// and the selected tab in the session, so the three have to agree.
constexpr int techTab = 3;
}

// One shell serves the whole run, and Qt Test calls the slots in the order they are declared, so
// state passes from test to test. Most tests start with open(), which resets the studio tab's
// stack, but manuscriptLink works on the form left by the last row before it, and signedOut leaves
// the session without a token for the slots below it. Tests act through taps, keys or a form's own
// methods, then poll until the drawn screen agrees. Each row ends with the warning check in
// cleanup().
class TestScreensForms : public QObject {
    Q_OBJECT

    FastAnimationDriver m_driver;
    // Built at the end of initTestCase, once the display configuration is held, and released first
    // in cleanupTestCase. The accessors below dereference it, so they are usable between those two
    // points.
    std::unique_ptr<UiShell> m_shell;
    // Holds the works folder and the pictures and clip the tests generate. The directory is
    // removed with the test object, after cleanupTestCase has pointed StudioWork away from it.
    QTemporaryDir m_media;

    TabRoot *tech() const { return m_shell->app.tab(techTab); }
    Navigation *nav() const { return tech()->nav(); }
    Session *session() const { return m_shell->app.session(); }
    // Null when the page on top is of another type, so a QVERIFY on the result also proves that
    // the right screen opened.
    template<typename T>
    T *top() const { return qobject_cast<T *>(tech()->top()); }

    // Opens a screen on the studio tab from an empty stack.
    void open(const Route &route)
    {
        // The path leaves out the tab's root page, so an empty path is a stack of depth 1 and one
        // pushed route makes 2. Waiting for depth 1 first matters: the previous test often leaves
        // a page at depth 2, which could otherwise be taken for the new one. A failing check here
        // returns from this helper alone, so callers still verify the page they get.
        nav()->setPath({});
        QTRY_VERIFY(m_shell->stackSettled(techTab, 1));
        nav()->push(route);
        QTRY_VERIFY_WITH_TIMEOUT(m_shell->stackSettled(techTab, 2), contentWait);
        settle();
    }

    // Opens a sheet through the form's flag, shoots it, and closes it.
    template<typename Open, typename Close>
    void shootSheet(const QString &objectName, const QString &shot, Open openIt, Close closeIt)
    {
        // Popups report "opened" once their enter transition has ended, so the screenshot shows
        // the sheet at rest. The closing wait keeps this sheet from being still open when the next
        // one is asked for.
        openIt();
        QTRY_VERIFY_WITH_TIMEOUT(popupOpen(objectName), contentWait);
        m_shell->screenshot(shot);
        closeIt();
        QTRY_VERIFY(!popupOpen(objectName));
    }

    // The sheets and alerts belong to the page on top of the studio tab.
    QObject *openedPopup(const QString &objectName) const
    {
        // Looks at the stack's current page alone, so a popup on a page further down is not found.
        // Gives null when there is no stack, no page or no open popup of that name.
        QQuickItem *stack = m_shell->stackOf(techTab);
        auto *page = stack ? stack->property("currentItem").value<QQuickItem *>() : nullptr;
        if (!page)
            return nullptr;
        // A popup is a QObject but not a QQuickItem, so it is missing from the visual item tree
        // and has to be sought among the object children. Several objects may share the name; the
        // first one that is an opened popup is returned.
        const auto objects = page->findChildren<QObject *>(objectName);
        for (QObject *object : objects) {
            if (object->inherits("QQuickPopup") && object->property("opened").toBool())
                return object;
        }
        return nullptr;
    }
    bool popupOpen(const QString &objectName) const { return openedPopup(objectName) != nullptr; }

    // Publishes the reply as the display configuration, a newer revision than the one held.
    static void publishDisplay(QJsonObject reply)
    {
        // Needs an envelope already held, which initTestCase ensures. The reply comes in by value,
        // so inserting the revision leaves the caller's object as it was.
        StudioDisplay &display = StudioDisplay::shared();
        // Counts from the held revision, not from the one inside the reply: with 7 held, the reply
        // goes out as 8 whatever it carried. This is what lets an older configuration be published
        // again later.
        const qint64 next = display.envelope()->revision + 1;
        reply.insert(QStringLiteral("revision"), next);
        Replies::serve(QStringLiteral("/ai/display"), reply);
        // The refresh has to come after the reply is set up and before clearFaults(). The
        // comparison at the end proves that the published revision is the one now held.
        QVERIFY(!TaskRunner::failureOf(display.refresh(CancelToken())));
        TestService::instance()->service().clearFaults();
        QCOMPARE(display.envelope()->revision, next);
    }

    // Publishes a configuration whose tiles of these tools each hold `total`
    // templates: "模板" and the number over `text` with the number. The kept
    // configuration outlives a test, so the guard returned puts the service's
    // own back in, ahead.
    [[nodiscard]] static auto publishTemplates(const QStringList &tools, int total, const QString &text)
    {
        // The text must contain %1, which arg() replaces with the index. With a total of 10000 the
        // labels run from 模板0 to 模板9999.
        QJsonArray templates;
        for (int i = 0; i < total; ++i)
            templates.append(QJsonObject{{QStringLiteral("label"), QStringLiteral("模板%1").arg(i)},
                                         {QStringLiteral("text"), text.arg(i)}});
        const QJsonObject tile{{QStringLiteral("card_image"), QString()}, {QStringLiteral("tutorial_image"), QString()},
                               {QStringLiteral("example_image"), QString()}, {QStringLiteral("example_prompt"), QString()},
                               {QStringLiteral("prompt_templates"), templates}};
        QJsonObject tiles;
        for (const QString &tool : tools)
            tiles.insert(tool, tile);
        // Fetched before anything is published, so that it is the service's own answer and not the
        // templates built above.
        const QJsonObject original = TaskRunner::run(API::request(QStringLiteral("/ai/display")));
        publishDisplay(QJsonObject{{QStringLiteral("settings"), QJsonObject{{QStringLiteral("header_image"), QString()},
                                                                            {QStringLiteral("tools"), tiles}}}});
        // The guard copies the original and publishes it when the caller's scope ends, early
        // returns included. The caller must keep it in a named variable; a discarded guard would
        // restore at once. Starting from revision 1, the templates go out as 2 and the original
        // comes back as 3.
        return qScopeGuard([original] { publishDisplay(original); });
    }

    // Scrolls the form so the item is on screen, then taps it.
    void tap(const QString &objectName)
    {
        // Item lookup comes first so that a missing name fails with that name in the message. As
        // in the other helpers, the failure leaves this function and not the test that called it.
        QQuickItem *target = m_shell->item(objectName);
        QVERIFY2(target, qPrintable(objectName));
        QQuickItem *scroll = m_shell->item(QStringLiteral("formScroll"));
        if (scroll) {
            auto *content = scroll->property("contentItem").value<QQuickItem *>();
            // Puts the target's top edge at the middle of the viewport, kept within the scroll
            // range. For a viewport of 600 and content of 1500 the range is 0 to 900: a target at
            // 1000 scrolls to 700, one at 100 gives -200 and stays at 0, one at 1400 gives 1100
            // and stops at 900. Content shorter than the viewport makes the range 0 to 0.
            const qreal y = target->mapToItem(content, QPointF(0, 0)).y();
            const qreal most = qMax(0.0, scroll->property("contentHeight").toDouble() - scroll->height());
            scroll->setProperty("contentY", qBound(0.0, y - scroll->height() / 2, most));
            // The new scroll position must take effect before the click, which is aimed at where
            // the item stands on screen.
            settle();
        }
        m_shell->click(target);
        settle();
    }

    // Whether the cursor of a text field lies inside what of the field shows:
    // the field clipped by every clipping item above it.
    static bool cursorShows(QQuickItem *field)
    {
        // Both rectangles are compared in scene coordinates, since the field may itself be
        // scrolled inside clipping parents. A cursor rectangle without height counts as not shown,
        // and a cursor that is partly cut off fails too.
        const QRectF cursor = field->mapRectToScene(field->property("cursorRectangle").toRectF());
        return cursor.height() > 0 && shownPartOf(field).contains(cursor);
    }

    void typeText(const QString &text)
    {
        // Sends one key event per character, so the field's limit is applied at each step as it is
        // for a user. The keys go to whatever has focus in the window, and toLatin1() yields 0 for
        // characters outside Latin-1, so callers focus the field first and pass Latin text.
        for (QChar c : text)
            QTest::keyClick(m_shell->window, c.toLatin1());
    }

    // For keys that have no character, such as the arrows, or Home and End with Control to reach
    // the ends of the text.
    void typeKeys(Qt::Key key, int times, Qt::KeyboardModifiers modifiers = {})
    {
        for (int i = 0; i < times; ++i)
            QTest::keyClick(m_shell->window, key, modifiers);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(TestService::instance());
        QVERIFY(m_media.isValid());
        // Works made by the tests land in the temporary folder and not in the usual place.
        StudioWork::setRoot(m_media.filePath(QStringLiteral("StudioWorks")));
        // The demo account's key is stored before the shell is built, so the shell starts signed
        // in and the forms can show a balance.
        SessionKey::save(TestService::instance()->signInDemo());
        AppSetup::configure(*qGuiApp);
        Orientation::shared().setLandscape(false);
        ScenePhase::shared().setPhase(ScenePhase::Active);
        // From here on messages pass through recordWarnings, and the old handler is kept so that
        // cleanupTestCase can put it back. It is installed ahead of the shell so that warnings
        // from loading the QML are recorded as well.
        g_previousHandler = qInstallMessageHandler(recordWarnings);
        m_driver.install();
        // The sheets show the art of the service's display configuration, as
        // an earlier visit to the studio hub leaves it cached. This test's
        // folders start empty, so it is fetched here, before the shell starts.
        QVERIFY(!StudioDisplay::shared().hasEnvelope());
        // Without this the envelope would still be empty, and publishDisplay() reads its revision
        // without a check.
        QVERIFY(!TaskRunner::failureOf(StudioDisplay::shared().refresh(CancelToken())));
        QVERIFY(StudioDisplay::shared().hasEnvelope());
        m_shell = std::make_unique<UiShell>();
        QVERIFY(m_shell->window);
        QVERIFY(QTest::qWaitForWindowExposed(m_shell->window));
        session()->setTab(techTab);
        settle();
        // Startup warnings have to be checked here, because init() empties the list before the
        // first test runs.
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join(QLatin1Char('\n'))));
    }

    void cleanupTestCase()
    {
        // The shell is destroyed and its remaining events handled while the recording handler is
        // still installed. The works root is reset last, when no screen is left to use it.
        m_shell.reset();
        settle();
        qInstallMessageHandler(g_previousHandler);
        StudioWork::setRoot({});
    }

    // Qt Test runs this before each data row too, so a warning counts against the row that caused
    // it and not against those after it.
    void init() { g_warnings.clear(); }

    void cleanup()
    {
        // Pending events are handled first, so that a warning from late work is charged to this
        // row and not wiped by the next init().
        settle();
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join(QLatin1Char('\n'))));
    }

    void posterForm()
    {
        open(Route::studio(StudioTool::poster, QStringLiteral("AI生图")));
        auto *form = top<CreativeStudioForm>();
        QVERIFY(form);
        QVERIFY(!m_shell->item(QStringLiteral("tabBar")));
        // The quote arrives from the service after the page is shown, hence the polling. The
        // balance is checked twice, in the quote object and then as drawn text, because a right
        // value could still fail to reach the screen.
        QTRY_COMPARE_WITH_TIMEOUT(form->quote()->costLine(), QStringLiteral("消耗：金币 20"), contentWait);
        QTRY_COMPARE_WITH_TIMEOUT(form->quote()->balance(), QStringLiteral("当前余额 500 金币"), contentWait);
        QTRY_VERIFY(findText(m_shell->root(), QStringLiteral("当前余额 500 金币")));
        // Nothing has been entered in the form at this point, and the button must be disabled.
        QVERIFY(!m_shell->item(QStringLiteral("startButton"))->isEnabled());
        m_shell->screenshot(QStringLiteral("forms_poster"));

        shootSheet(QStringLiteral("examplesSheet"), QStringLiteral("forms_poster_examples"),
                   [form] { form->setShowExamples(true); }, [form] { form->closeExamples(); });
        shootSheet(QStringLiteral("tutorialSheet"), QStringLiteral("forms_poster_tutorial"),
                   [form] { form->setShowTutorial(true); }, [form] { form->closeTutorial(); });
        shootSheet(QStringLiteral("suggestionsDialog"), QStringLiteral("forms_poster_suggestions"),
                   [form] { form->openSuggestions(); }, [form] { form->setShowSuggestions(false); });
        // "我的作品" opens the job list over the form.
        tap(QStringLiteral("showWorks"));
        // Depth 3 is the tab's root, the form and the job list: the list is laid over the form and
        // does not replace it.
        QTRY_VERIFY(m_shell->stackSettled(techTab, 3));
        QVERIFY(top<AccountStudioShelf>());
        QCOMPARE(tech()->top()->title(), QStringLiteral("我的作品"));
    }

    // Escape closes a form's sheet, its flag follows, and the sheet opens again.
    void sheetsCloseWithEscape_data()
    {
        // The tool travels as an int and is cast back in the test. Plain literals become QString
        // in a data row, so the flag needs an explicit QByteArray to match its column; it is used
        // directly as a property name.
        QTest::addColumn<int>("tool");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("sheet");
        QTest::addColumn<QByteArray>("flag");
        QTest::newRow("poster examples") << int(StudioTool::poster) << "AI生图" << "examplesButton" << "examplesSheet" << QByteArray("showExamples");
        QTest::newRow("poster tutorial") << int(StudioTool::poster) << "AI生图" << "tutorialTile" << "tutorialSheet" << QByteArray("showTutorial");
        QTest::newRow("face tutorial") << int(StudioTool::face) << "AI换脸" << "tutorialCard" << "tutorialSheet" << QByteArray("showTutorial");
        QTest::newRow("novel tutorial") << int(StudioTool::story) << "AI小说" << "tutorialButton" << "tutorialSheet" << QByteArray("showTutorial");
    }

    void sheetsCloseWithEscape()
    {
        QFETCH(int, tool);
        QFETCH(QString, title);
        QFETCH(QString, button);
        QFETCH(QString, sheet);
        QFETCH(QByteArray, flag);
        open(Route::studio(StudioTool(tool), title));
        QObject *form = tech()->top();
        QVERIFY(form);
        // The second round is the real test of the flag. If Escape closed the popup but left the
        // flag true, the next tap would set it to the value it already had, no change would be
        // signalled and the sheet would stay shut.
        for (int round = 0; round < 2; ++round) {
            tap(button);
            QVERIFY(form->property(flag).toBool());
            QTRY_VERIFY_WITH_TIMEOUT(popupOpen(sheet), contentWait);
            QTest::keyClick(m_shell->window, Qt::Key_Escape);
            QTRY_VERIFY(!form->property(flag).toBool());
            QTRY_VERIFY(!popupOpen(sheet));
        }
    }

    void motionForm()
    {
        open(Route::studio(StudioTool::motion, QStringLiteral("图生视频")));
        auto *form = top<CreativeStudioForm>();
        QVERIFY(form);
        QTRY_COMPARE_WITH_TIMEOUT(form->quote()->timeLine(), QStringLiteral("预计耗时：45秒"), contentWait);
        // Choosing ten seconds must reach the form's value and also bring a new price, 50 coins,
        // to the screen.
        tap(QStringLiteral("duration_10"));
        QCOMPARE(form->seconds(), std::optional<int>(10));
        QTRY_VERIFY(findText(m_shell->root(), QStringLiteral("消耗：金币 50")));
        form->setPrompt(QStringLiteral("人物微笑着缓缓转身"));
        // The prompt set above has nine characters, so the counter reads 9 of 200: it counts
        // characters, not bytes.
        QTRY_VERIFY(findText(m_shell->root(), QStringLiteral("9/200")));
        QImage still(480, 640, QImage::Format_RGB32);
        still.fill(QColor(40, 90, 150));
        QVERIFY(still.save(m_media.filePath(QStringLiteral("still.png"))));
        // The picture is read in the background, so the form has it some time after the call
        // returns; the screenshot waits for that.
        form->pickFile(m_media.filePath(QStringLiteral("still.png")));
        QTRY_VERIFY_WITH_TIMEOUT(form->hasImage(), contentWait);
        m_shell->screenshot(QStringLiteral("forms_motion"));
    }

    void faceForm()
    {
        open(Route::studio(StudioTool::face, QStringLiteral("AI换脸")));
        auto *form = top<FaceStudioForm>();
        QVERIFY(form);
        // The clip is generated on the spot, 360 by 640 and 12.34 seconds long, so the test needs
        // no media file of its own.
        ClipShape shape;
        shape.width = 360;
        shape.height = 640;
        shape.milliseconds = 12340;
        const QString clip = m_media.filePath(QStringLiteral("source.mp4"));
        QVERIFY(makeClip(clip, shape));
        QImage face(300, 400, QImage::Format_RGB32);
        face.fill(QColor(200, 150, 120));
        const QString photo = m_media.filePath(QStringLiteral("face.jpg"));
        QVERIFY(face.save(photo));
        form->sourceSlot()->pickFile(clip);
        form->targetSlot()->pickFile(photo);
        // The two slots load independently and may finish in either order, so both previews are
        // awaited together.
        QTRY_VERIFY_WITH_TIMEOUT(form->sourceSlot()->hasPreview() && form->targetSlot()->hasPreview(), contentWait);
        // The expected caption is taken from the slot itself. This proves that the caption is
        // drawn, not that its duration is right.
        QTRY_VERIFY(findText(m_shell->root(), form->sourceSlot()->durationCaption()));
        QTRY_COMPARE_WITH_TIMEOUT(form->quote()->costLine(), QStringLiteral("消耗：金币 40"), contentWait);
        m_shell->screenshot(QStringLiteral("forms_face"));

        shootSheet(QStringLiteral("tutorialSheet"), QStringLiteral("forms_face_tutorial"),
                   [form] { form->setShowTutorial(true); }, [form] { form->setShowTutorial(false); });
        shootSheet(QStringLiteral("exampleSheet"), QStringLiteral("forms_face_example"),
                   [form] { form->setShowExample(true); }, [form] { form->setShowExample(false); });
    }

    void novelForm()
    {
        open(Route::studio(StudioTool::story, QStringLiteral("AI小说")));
        auto *form = top<NovelStudioForm>();
        QVERIFY(form);
        form->setCharacters(QStringLiteral("外卖骑手林舟，沉默但善良"));
        form->toggleGenre(QStringLiteral("悬疑"));
        QTRY_COMPARE_WITH_TIMEOUT(form->quote()->costLine(), QStringLiteral("消耗：金币 10"), contentWait);
        // The tutorial comes with the display configuration, so it is awaited before the
        // screenshot and before its sheet is opened below.
        QTRY_VERIFY(form->hasTutorial());
        m_shell->screenshot(QStringLiteral("forms_novel"));

        shootSheet(QStringLiteral("templateSheet"), QStringLiteral("forms_novel_templates"),
                   [form] { form->openTemplates(QStringLiteral("故事描述")); }, [form] { form->closeTemplates(); });
        shootSheet(QStringLiteral("exampleSheet"), QStringLiteral("forms_novel_example"),
                   [form] { form->setShowExample(true); }, [form] { form->setShowExample(false); });
        shootSheet(QStringLiteral("tutorialSheet"), QStringLiteral("forms_novel_tutorial"),
                   [form] { form->setShowTutorial(true); }, [form] { form->setShowTutorial(false); });
    }

    // The forms are drawn from the same parts: every button and field that
    // draws a box draws it rounded, and every "必填" mark is the accent's.
    void formsShareOneLook_data()
    {
        QTest::addColumn<int>("tool");
        QTest::addColumn<QString>("title");
        QTest::newRow("poster") << int(StudioTool::poster) << "AI生图";
        QTest::newRow("motion") << int(StudioTool::motion) << "图生视频";
        QTest::newRow("face") << int(StudioTool::face) << "AI换脸";
        QTest::newRow("novel") << int(StudioTool::story) << "AI小说";
    }
    void formsShareOneLook()
    {
        QFETCH(int, tool);
        QFETCH(QString, title);
        open(Route::studio(StudioTool(tool), title));
        QQuickItem *page = m_shell->currentPage(techTab);
        QVERIFY(page);
        QStringList square, marks;
        int boxes = 0;
        findVisible(page, [&](QQuickItem *item) {
            // Classes are matched by name, which also accepts types derived from them, so the
            // styled buttons and fields of the forms are covered. Other items get a null box and
            // are passed over.
            const bool control = item->inherits("QQuickAbstractButton") || item->inherits("QQuickTextField");
            auto *box = control ? item->property("background").value<QQuickItem *>() : nullptr;
            // A control with a hidden or fully transparent background draws no box and is left
            // out; judging its radius would report corners nobody sees.
            if (box && box->isVisible() && box->inherits("QQuickRectangle")
                && box->property("color").value<QColor>().alpha() > 0) {
                ++boxes;
                if (box->property("radius").toDouble() <= 0)
                    square << item->objectName() + QLatin1Char(' ') + item->property("text").toString();
            }
            const QString text = item->inherits("QQuickText") ? item->property("text").toString() : QString();
            // Two ways to go wrong: the mark has extra text around it, or it is exactly 必填 in
            // another colour. Texts without the word are ignored.
            if (text.contains(QStringLiteral("必填"))
                && (text != QStringLiteral("必填") || item->property("color").value<QColor>().rgba() != appAccent().rgba()))
                marks << text;
            // No item is ever accepted as a match, so the search does not end early and the lists
            // gather all offenders on the page for one message.
            return false;
        });
        // Without this the test would pass on a page where no box was found at all.
        QVERIFY(boxes > 0);
        QVERIFY2(square.isEmpty(), qPrintable(QStringLiteral("square: ") + square.join(QLatin1String(", "))));
        QVERIFY2(marks.isEmpty(), qPrintable(QStringLiteral("marks: ") + marks.join(QLatin1String(", "))));
    }

    // Typing at a field's limit keeps the cursor where the user types and
    // drops only what does not fit; a long text scrolls to the cursor.
    void typingAtTheLimit_data()
    {
        QTest::addColumn<int>("tool");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("field");
        QTest::addColumn<int>("limit");
        // The last column is the field's character limit as the form should enforce it; the typed
        // text is built from it.
        QTest::newRow("poster prompt") << int(StudioTool::poster) << "AI生图" << "promptField" << 200;
        QTest::newRow("motion prompt") << int(StudioTool::motion) << "图生视频" << "promptField" << 200;
        QTest::newRow("novel characters") << int(StudioTool::story) << "AI小说" << "field_人物设定" << 200;
        QTest::newRow("novel plot") << int(StudioTool::story) << "AI小说" << "field_故事描述" << 300;
    }
    void typingAtTheLimit()
    {
        QFETCH(int, tool);
        QFETCH(QString, title);
        QFETCH(QString, field);
        QFETCH(int, limit);
        open(Route::studio(StudioTool(tool), title));
        QObject *form = tech()->top();
        // Maps the field's object name to the form property that holds its text, so the test can
        // compare the model with what the field shows.
        const QByteArray held = field == QStringLiteral("promptField") ? "prompt"
                                : field.endsWith(QStringLiteral("人物设定")) ? "characters" : "plot";
        tap(field);
        QQuickItem *area = m_shell->item(field);
        QVERIFY(area);
        // Keys go to the window's focus item, so typing before the field has focus would lose the
        // first characters.
        QTRY_VERIFY(area->hasActiveFocus());

        // Leaves room for exactly two more characters. With a limit of 200 this is 198 letters,
        // long enough to test that the field scrolls to its cursor.
        const QString start(limit - 2, QLatin1Char('W'));
        typeText(start);
        QCOMPARE(form->property(held).toString(), start);
        // The end of a long text, with its cursor, is in view.
        QTRY_VERIFY(cursorShows(area));

        typeKeys(Qt::Key_Home, 1, Qt::ControlModifier);
        QCOMPARE(area->property("cursorPosition").toInt(), 0);
        QTRY_VERIFY(cursorShows(area));
        typeKeys(Qt::Key_Right, 5);
        typeText(QStringLiteral("xyz"));
        // Of x, y and z typed after the fifth letter, x makes 199 characters, y makes 200 and z no
        // longer fits. The result is five W, then xy, then the other 193 W, with the cursor at 5 +
        // 2 = 7. Cutting the end of the text instead would lose a W and keep the z.
        const QString kept = start.left(5) + QStringLiteral("xy") + start.mid(5);
        QCOMPARE(form->property(held).toString(), kept);
        QCOMPARE(area->property("text").toString(), kept);
        QCOMPARE(area->property("cursorPosition").toInt(), 7);
        // At the limit a key changes nothing, and the cursor stays.
        QTest::keyClick(m_shell->window, 'q');
        QCOMPARE(form->property(held).toString(), kept);
        QCOMPARE(area->property("text").toString(), kept);
        QCOMPARE(area->property("cursorPosition").toInt(), 7);
        typeKeys(Qt::Key_End, 1, Qt::ControlModifier);
        QTRY_VERIFY(cursorShows(area));
        // The row's name goes into the file name with underscores for spaces, such as
        // forms_typing_poster_prompt, so rows do not overwrite each other's pictures.
        m_shell->screenshot(QStringLiteral("forms_typing_") + QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('_')));
    }

    // The link opens the local editor with the manuscript, its own title and
    // no tab bar, as an entry that is no route; back returns to the form.
    void manuscriptLink()
    {
        // There is no open() here: the novel form is the page left by the last row of
        // typingAtTheLimit. Run alone, or after a slot that ends on another page, this check
        // fails.
        auto *form = top<NovelStudioForm>();
        QVERIFY(form);
        const QString manuscript = form->manuscript();
        const QList<Route> path = nav()->path();
        tap(QStringLiteral("manuscriptLink"));
        QTRY_VERIFY_WITH_TIMEOUT(m_shell->stackSettled(techTab, 3), contentWait);
        auto *editor = top<StudioEditor>();
        QVERIFY(editor);
        QCOMPARE(editor->title(), QStringLiteral("本机故事手稿"));
        QCOMPARE(editor->story(), manuscript);
        // The stack is now one page deeper while the path is unchanged, which is how an entry that
        // is no route shows itself.
        QCOMPARE(nav()->path(), path);
        QVERIFY(!m_shell->item(QStringLiteral("tabBar")));
        QTRY_VERIFY(findText(m_shell->root(), QStringLiteral("本机故事手稿")));
        m_shell->screenshot(QStringLiteral("forms_novel_manuscript"));

        // The editor makes the manuscript work; its detail opens above it.
        editor->setFieldTitle(QStringLiteral("林舟"));
        editor->make();
        QTRY_VERIFY_WITH_TIMEOUT(!editor->busy(), contentWait);
        QCOMPARE(editor->message(), QString());
        // Unlike the editor, the finished work is a route, so the path grows by one. The stack is
        // then root, form, editor and work, which is the depth of 4 awaited below.
        QCOMPARE(nav()->path().size(), path.size() + 1);
        QCOMPARE(nav()->path().last().kind(), Route::Work);
        QCOMPARE(nav()->path().last().studioWork().title, QStringLiteral("林舟"));
        QTRY_VERIFY_WITH_TIMEOUT(m_shell->stackSettled(techTab, 4), contentWait);
        m_shell->click(m_shell->item(QStringLiteral("backButton")));
        QTRY_VERIFY_WITH_TIMEOUT(m_shell->stackSettled(techTab, 3), contentWait);
        // Compares pointers: going back must reveal the very editor that was left, not a new one
        // built in its place. The same holds for the form after the second step back.
        QCOMPARE(tech()->top(), editor);
        m_shell->click(m_shell->item(QStringLiteral("backButton")));
        QTRY_VERIFY_WITH_TIMEOUT(m_shell->stackSettled(techTab, 2), contentWait);
        QCOMPARE(tech()->top(), form);
        QCOMPARE(nav()->path(), path);
    }

    // A private entry goes with the route it stands on.
    void privateEntryLeavesWithItsRoute()
    {
        open(Route::studio(StudioTool::story, QStringLiteral("AI小说")));
        top<NovelStudioForm>()->openManuscript();
        QTRY_VERIFY_WITH_TIMEOUT(m_shell->stackSettled(techTab, 3), contentWait);
        // A QPointer turns null when its object is destroyed, so it can be tested after the page
        // is gone, where a plain pointer would dangle.
        QPointer<StudioEditor> editor = top<StudioEditor>();
        QVERIFY(editor);
        // The path has one entry before and after, so its length alone would not show the change.
        // The form's route is replaced, and the editor standing on it has to go too, leaving the
        // root and the job list.
        nav()->setPath({Route::job(QString())});
        QTRY_VERIFY_WITH_TIMEOUT(m_shell->stackSettled(techTab, 2), contentWait);
        QVERIFY(top<AccountStudioShelf>());
        // Leaving the stack and being destroyed are separate events, and the second may come
        // later, so it is polled.
        QTRY_VERIFY(editor.isNull());
    }

    void jobList()
    {
        // An empty job id opens the account's list.
        open(Route::job(QString()));
        auto *shelf = top<AccountStudioShelf>();
        QVERIFY(shelf);
        QTRY_COMPARE_WITH_TIMEOUT(shelf->content(), AccountStudioShelf::List, contentWait);
        // The tool and the state are joined by an ideographic space, U+3000, so an ordinary space
        // in the expected text would not match.
        QTRY_VERIFY(findText(m_shell->root(), QStringLiteral("AI生图\u3000成功")));
        m_shell->screenshot(QStringLiteral("forms_jobs"));
        m_shell->click(m_shell->item(QStringLiteral("tool_1")));
        m_shell->click(m_shell->item(QStringLiteral("state_2")));
        // No polling: the filters are expected to change the content as soon as the clicks are
        // handled. The text on screen follows and is awaited.
        QCOMPARE(shelf->content(), AccountStudioShelf::Empty);
        QTRY_VERIFY(findText(m_shell->root(), QStringLiteral("暂无作品")));
        m_shell->screenshot(QStringLiteral("forms_jobs_empty"));
        // Resets the state filter alone. The tool filter stays on, so the row opened next is the
        // first of that tool's jobs.
        m_shell->click(m_shell->item(QStringLiteral("state_0")));
        QCOMPARE(shelf->content(), AccountStudioShelf::List);
        shelf->openRow(0);
        QTRY_VERIFY(popupOpen(QStringLiteral("detailAlert")));
        m_shell->screenshot(QStringLiteral("forms_jobs_detail"));
        shelf->closeDetail();
        QTRY_VERIFY(!popupOpen(QStringLiteral("detailAlert")));
    }

    void signedOut()
    {
        // An empty token signs the session out. No later slot signs in again, so the template
        // tests below run without an account.
        session()->setToken(QString());
        settle();
        // The studio tab is selected again after the sign-out, since open() and the screenshots
        // work on it.
        session()->setTab(techTab);
        open(Route::studio(StudioTool::poster, QStringLiteral("AI生图")));
        auto *form = top<CreativeStudioForm>();
        QVERIFY(form);
        // The price is shown without an account, while the balance line gives way to a signed-out
        // text. Waiting for the price first means the quote has been answered when the balance is
        // compared.
        QTRY_COMPARE_WITH_TIMEOUT(form->quote()->costLine(), QStringLiteral("消耗：金币 20"), contentWait);
        QCOMPARE(form->quote()->balance(), QStringLiteral("当前余额：未登录"));
        QTRY_VERIFY(findText(m_shell->root(), QStringLiteral("当前余额：未登录")));
        m_shell->screenshot(QStringLiteral("forms_quote_signed_out"));

        open(Route::job(QString()));
        auto *shelf = top<AccountStudioShelf>();
        QVERIFY(shelf);
        QCOMPARE(shelf->content(), AccountStudioShelf::SignedOut);
        QTRY_VERIFY(findText(m_shell->root(), QStringLiteral("登录后可查看账号作品")));
        m_shell->screenshot(QStringLiteral("forms_jobs_signed_out"));
    }

    // A very long template list from the service: the example sheet makes
    // items only for the templates on screen, at the top and at the end.
    void faceTemplatesOnlyOnScreen()
    {
        constexpr int total = 10000;
        // Must stay a named variable until the test ends, since its destruction puts the service's
        // own configuration back.
        const auto restore = publishTemplates({QStringLiteral("face")}, total, QStringLiteral("把人物换到第%1个场景"));
        // A failed check inside the helper returns from the helper alone, so the test has to stop
        // itself here; otherwise it would go on with the wrong templates.
        if (QTest::currentTestFailed())
            return;

        open(Route::studio(StudioTool::face, QStringLiteral("AI换脸")));
        QVERIFY(top<FaceStudioForm>());
        tap(QStringLiteral("examplesButton"));
        QTRY_VERIFY_WITH_TIMEOUT(popupOpen(QStringLiteral("exampleSheet")), contentWait);
        QQuickItem *list = nullptr;
        // The assignment is part of the polled expression, so the lookup is repeated until the
        // list exists. The inner parentheses mark it as intended.
        QTRY_VERIFY((list = m_shell->item(QStringLiteral("templateList"))));
        QTRY_COMPARE(list->property("count").toInt(), total);
        // Counts the delegates that exist, including those the list keeps just outside its view.
        // Fewer than 100 out of 10000 shows that items are made on demand; the exact number
        // depends on the window and the row height.
        const auto made = [list] {
            int count = 0;
            auto *content = list->property("contentItem").value<QQuickItem *>();
            for (QQuickItem *item : content->childItems())
                count += item->objectName().startsWith(QLatin1String("template_")) ? 1 : 0;
            return count;
        };
        QTRY_VERIFY(findText(m_shell->root(), QStringLiteral("模板0")));
        QVERIFY2(made() > 0 && made() < 100, qPrintable(QString::number(made())));
        // Called by name through the meta-object, because the test holds the list as a plain
        // QQuickItem.
        QMetaObject::invokeMethod(list, "positionViewAtEnd");
        QTRY_VERIFY(findText(m_shell->root(), QStringLiteral("模板%1").arg(total - 1)));
        QVERIFY2(made() < 100, qPrintable(QString::number(made())));
        m_shell->screenshot(QStringLiteral("forms_face_templates_end"));
        QMetaObject::invokeMethod(list, "positionViewAtBeginning");
        QQuickItem *close = nullptr;
        // Looked up after the list is back at its beginning, then settled, so the click is aimed
        // at the button's final place.
        QTRY_VERIFY((close = m_shell->item(QStringLiteral("closeExample"))));
        settle();
        m_shell->click(close);
        QTRY_VERIFY(!popupOpen(QStringLiteral("exampleSheet")));
        QVERIFY(!top<FaceStudioForm>()->showExample());
    }

    // The novel's template sheet and the poster's "选择描述提示" over the
    // service's very long template list: opened through their buttons, they
    // make items only for the templates on screen; the last template is
    // reached, and choosing it writes its text into the field.
    void longTemplateSheets_data()
    {
        QTest::addColumn<int>("tool");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("sheet");
        QTest::addColumn<QString>("list");
        QTest::addColumn<QByteArray>("field");
        QTest::newRow("novel templates") << int(StudioTool::story) << "AI小说" << "templates_故事描述" << "templateSheet"
                                         << "templateList" << QByteArray("plot");
        QTest::newRow("poster suggestions") << int(StudioTool::poster) << "AI生图" << "openSuggestions" << "suggestionsDialog"
                                            << "suggestionList" << QByteArray("prompt");
    }

    void longTemplateSheets()
    {
        QFETCH(int, tool);
        QFETCH(QString, title);
        QFETCH(QString, button);
        QFETCH(QString, sheet);
        QFETCH(QString, list);
        QFETCH(QByteArray, field);
        constexpr int total = 10000;
        const QString text = QStringLiteral("第%1段：雨夜的车站");
        // Both tools get the templates, so the two rows can share one setup whichever form they
        // open.
        const auto restore = publishTemplates({QStringLiteral("story"), QStringLiteral("poster")}, total, text);
        if (QTest::currentTestFailed())
            return;

        open(Route::studio(StudioTool(tool), title));
        QObject *form = tech()->top();
        QVERIFY(form);
        // The field must start empty, or the comparison after the choice could pass on text that
        // was already there.
        QCOMPARE(form->property(field).toString(), QString());
        tap(button);
        QTRY_VERIFY_WITH_TIMEOUT(popupOpen(sheet), contentWait);
        auto *content = openedPopup(sheet)->property("contentItem").value<QQuickItem *>();
        QVERIFY(content);
        // Counts texts inside the popup that begin with the label's 模板. A template's own text
        // begins with 第, so it does not add to the number even if it is drawn.
        const auto made = [content] { return textsStartingWith(content, QStringLiteral("模板")); };
        QTRY_VERIFY(findText(content, QStringLiteral("模板0")));
        QVERIFY2(made() < 100, qPrintable(QString::number(made())));

        QQuickItem *view = findNamed(content, list);
        QVERIFY(view);
        QCOMPARE(view->property("count").toInt(), total);
        QQuickItem *last = shownAtEnd(view, QStringLiteral("模板%1").arg(total - 1));
        QVERIFY(last);
        QVERIFY2(made() < 100, qPrintable(QString::number(made())));
        m_shell->screenshot(QStringLiteral("forms_long_") + QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('_')));
        m_shell->click(last);
        // Choosing writes the template's text, not its label: the last one, number 9999, gives
        // 第9999段：雨夜的车站. The sheet must then close without a further tap.
        QTRY_COMPARE(form->property(field).toString(), text.arg(total - 1));
        QTRY_VERIFY(!popupOpen(sheet));
    }
};

int main(int argc, char *argv[])
{
    // A main of its own is needed because the identity and the test's private folders must be in
    // place before the application object exists and anything looks up a settings or cache path.
    // The test object is created after the application and so destroyed before it.
    AppSetup::setIdentity();
    useOwnAppFolders(argv[0]);
    QGuiApplication application(argc, argv);
    TestScreensForms test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_screens_forms.moc"
