// Every text input of the app in the real shell offscreen, against the
// in-process local service, each reached through its page: typed past its
// width or its height, it keeps its cursor and its last characters in view,
// and a box of several lines scrolls back to its start and on to its end.
#include "UiTestSupport.h"
#include "AppSetup.h"
#include "AuthView.h"
#include "Navigation.h"
#include "Platform.h"
#include "PomelaroApp.h"
#include "ProfileDestination.h"
#include "SessionKey.h"
#include "SettingsDestination.h"
#include "SupportConversation.h"
#include "TestService.h"

#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QWheelEvent>
#include <QtTest>

#include <memory>

namespace {
constexpr int contentWait = 15000; // a hang guard, not a speed check
constexpr int homeTab = 0;
constexpr int libraryTab = 2;
constexpr int studioTab = 3;
constexpr int mineTab = 4;

enum class Place {
    SignIn,     // the sign-in sheet, signed out
    Register,   // the same sheet in its registering mode
    Search,     // the search page, opened from the library's search button
    Comments,   // the comments sheet of a film page
    Settings,   // a settings page of the signed-in account
    Profile,    // a profile page of the signed-in account
    Studio,     // a studio screen
};

struct FieldCase {
    const char *tag;
    Place place;
    // The page: a settings page, a profile page's name, or a studio tool and title.
    QString page;
    StudioTool tool;
    // The input, or the labelled row that holds it as its `field`.
    QString field;
    // Typed `times` times.
    QString unit;
    int times;
    bool multiLine;
};

// The sign-in sheet's rows come first, while signed out; the rest sign in.
const QList<FieldCase> &fieldCases()
{
    static const QString latin = QStringLiteral("abcdefgh");
    static const QString chinese = QStringLiteral("柚岚短剧好看");
    static const QList<FieldCase> cases{
        {"sign-in name", Place::SignIn, {}, {}, "nameRow", latin, 7, false},
        {"sign-in password", Place::SignIn, {}, {}, "passwordRow", latin, 7, false},
        {"register again", Place::Register, {}, {}, "againRow", latin, 7, false},
        {"register invite", Place::Register, {}, {}, "inviteRow", latin, 7, false},
        {"search", Place::Search, {}, {}, "searchField", chinese, 7, false},
        {"comment", Place::Comments, {}, {}, "commentField", chinese, 7, false},
        {"nickname", Place::Settings, "昵称", {}, "draftField", chinese, 7, false},
        {"bio", Place::Settings, "简介", {}, "draftField", chinese, 40, true},
        {"invite code", Place::Profile, "填写邀请码", {}, "codeField", latin, 7, false},
        {"redeem code", Place::Profile, "填写兑换码", {}, "codeField", latin, 7, false},
        {"support chat", Place::Profile, "帮助客服", {}, "chatField", chinese, 20, true},
        {"poster prompt", Place::Studio, "AI生图", StudioTool::poster, "promptField", chinese, 36, true},
        {"motion prompt", Place::Studio, "图生视频", StudioTool::motion, "promptField", chinese, 36, true},
        {"novel characters", Place::Studio, "AI小说", StudioTool::story, "field_人物设定", chinese, 36, true},
        {"novel plot", Place::Studio, "AI小说", StudioTool::story, "field_故事描述", chinese, 50, true},
        // Six digits at most: it never runs past its width, but is an input all the same.
        {"novel length", Place::Studio, "AI小说", StudioTool::story, "lengthField", QStringLiteral("12"), 5, false},
        {"editor title", Place::Studio, "故事配音", StudioTool::voice, "titleField", chinese, 7, false},
        {"editor story", Place::Studio, "故事配音", StudioTool::voice, "storyField", chinese, 60, true},
    };
    return cases;
}

QRectF rectAt(QQuickItem *field, int position)
{
    QRectF rect;
    QMetaObject::invokeMethod(field, "positionToRectangle", Q_RETURN_ARG(QRectF, rect), Q_ARG(int, position));
    return field->mapRectToScene(rect);
}

QString describe(const QRectF &rect)
{
    return QStringLiteral("(%1, %2 %3×%4)").arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height());
}
}

class TestTextFields : public QObject {
    Q_OBJECT

    FastAnimationDriver m_driver;
    std::unique_ptr<UiShell> m_shell;
    ulong m_wheelTime = 0;

    Session *session() const { return m_shell->app.session(); }
    Navigation *nav(int tab) const { return m_shell->app.tab(tab)->nav(); }

    // Whether the rectangle lies in what of the field shows.
    static bool shows(QQuickItem *field, const QRectF &rect)
    {
        const QRectF shown = shownPartOf(field).adjusted(-1, -1, 1, 1);
        return rect.height() > 0 && shown.contains(rect.topLeft()) && shown.contains(rect.bottomRight());
    }

    // Why the cursor or the last character is out of view, or nothing.
    static QString unseenEnd(QQuickItem *field)
    {
        const QRectF cursor = field->mapRectToScene(field->property("cursorRectangle").toRectF());
        const int length = field->property("length").toInt();
        const QRectF last = rectAt(field, length - 1);
        if (shows(field, cursor) && shows(field, last))
            return {};
        return QStringLiteral("shown %1, cursor %2, last character %3")
            .arg(describe(shownPartOf(field)), describe(cursor), describe(last));
    }

    void typeText(const QString &text)
    {
        for (QChar c : text)
            QTest::sendKeyEvent(QTest::Click, m_shell->window, Qt::Key(c.toUpper().unicode()), QString(c), Qt::NoModifier);
    }

    // Scrolls every list above the item that cuts it off until it shows whole.
    void bringIntoView(QQuickItem *item)
    {
        for (QQuickItem *up = item->parentItem(); up; up = up->parentItem()) {
            auto *content = up->property("contentItem").value<QQuickItem *>();
            // A box's own scrolling is the box's business.
            if (!up->inherits("QQuickFlickable") || content == item->parentItem()
                || sceneRectOf(up).contains(sceneRectOf(item)))
                continue;
            const qreal y = item->mapToItem(content, QPointF(0, 0)).y();
            const qreal top = up->property("originY").toDouble();
            const qreal most = top + qMax(0.0, up->property("contentHeight").toDouble() - up->height());
            up->setProperty("contentY", qBound(top, y - up->height() / 3, most));
        }
        nextFrame();
    }

    // Lets the window lay out and draw what changed.
    void nextFrame()
    {
        QSignalSpy drawn(m_shell->window, &QQuickWindow::frameSwapped);
        m_shell->window->update();
        QVERIFY(drawn.wait(contentWait));
    }

    // Turns the wheel down over the field a notch at a time, each flick let
    // run out, until its last character shows or nothing moves any more.
    bool wheelToEnd(QQuickItem *field)
    {
        QQuickItem *list = field->parentItem();
        while (list && !list->inherits("QQuickFlickable"))
            list = list->parentItem();
        const auto lastShows = [this, field] { return shows(field, rectAt(field, field->property("length").toInt() - 1)); };
        for (int notch = 0; notch < 30 && !lastShows(); ++notch) {
            const QPointF at = shownPartOf(field).center();
            QWheelEvent event(at, m_shell->window->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            // A notch a tenth of a second after the last: an event that seems
            // to come with the previous one is not taken as a notch of its own.
            m_wheelTime += 100;
            event.setTimestamp(m_wheelTime);
            QGuiApplication::sendEvent(m_shell->window, &event);
            if (list && !QTest::qWaitFor([list] { return !list->property("moving").toBool(); }, contentWait))
                return false;
        }
        return lastShows();
    }

    // Shows one page on one tab, alone above the tab's root.
    void show(int tab, const Route &route)
    {
        session()->setTab(tab);
        nav(tab)->setPath({});
        QTRY_VERIFY_WITH_TIMEOUT(m_shell->stackSettled(tab, 1), contentWait);
        nav(tab)->push(route);
        QTRY_VERIFY_WITH_TIMEOUT(m_shell->stackSettled(tab, 2), contentWait);
    }

    void openSignInSheet(bool registering)
    {
        QVERIFY(!session()->signedIn());
        if (!session()->signIn()) {
            m_shell->click(m_shell->item(QStringLiteral("tabItem_") + TabRoot::keyOf(mineTab)));
            m_shell->click(findNamed(m_shell->currentPage(mineTab), QStringLiteral("headerTitle")));
            QTRY_VERIFY(session()->signIn());
        }
        QObject *sheet = nullptr;
        QTRY_VERIFY((sheet = m_shell->window->findChild<QObject *>(QStringLiteral("signInSheet"))));
        QTRY_VERIFY(sheet->property("opened").toBool());
        if (m_shell->app.authView()->isRegister() != registering)
            m_shell->click(m_shell->item(QStringLiteral("modeButton")));
        QTRY_COMPARE(m_shell->app.authView()->isRegister(), registering);
    }

    // Signs in as the demo account from the open sheet, and clears the tab
    // the sign-in left a page on.
    void signIn()
    {
        if (session()->signedIn())
            return;
        openSignInSheet(false);
        AuthView *auth = m_shell->app.authView();
        auth->setName(LocalService::demoUsername);
        auth->setPassword(LocalService::demoPassword);
        auth->submitFromButton();
        QTRY_VERIFY_WITH_TIMEOUT(session()->signedIn(), contentWait);
        QTRY_VERIFY(!session()->signIn());
        // The title that raised the sheet opens the settings list after it.
        QTRY_VERIFY_WITH_TIMEOUT(m_shell->stackSettled(mineTab, 2), contentWait);
        nav(mineTab)->setPath({});
        QTRY_VERIFY_WITH_TIMEOUT(m_shell->stackSettled(mineTab, 1), contentWait);
    }

    // Opens the case's page and returns the page the input lies on.
    QQuickItem *open(const FieldCase &c)
    {
        switch (c.place) {
        case Place::SignIn:
        case Place::Register:
            openSignInSheet(c.place == Place::Register);
            return m_shell->root();
        case Place::Search: {
            signIn();
            session()->setTab(libraryTab);
            nav(libraryTab)->setPath({});
            if (!QTest::qWaitFor([this] { return m_shell->stackSettled(libraryTab, 1); }, contentWait))
                return nullptr;
            QQuickItem *button = nullptr;
            if (!QTest::qWaitFor([&] { return (button = m_shell->item(QStringLiteral("searchButton"))); }, contentWait))
                return nullptr;
            m_shell->click(button);
            if (!QTest::qWaitFor([this] { return m_shell->stackSettled(libraryTab, 2); }, contentWait))
                return nullptr;
            return m_shell->currentPage(libraryTab);
        }
        case Place::Comments: {
            signIn();
            Film film;
            film.id = 1;
            show(homeTab, Route::watch(film, 1, 0));
            QQuickItem *page = m_shell->currentPage(homeTab);
            QQuickItem *button = nullptr;
            if (!QTest::qWaitFor([&] {
                    return (button = findVisible(page, [](QQuickItem *item) {
                                return item->property("symbol").toString() == QLatin1String("message.fill");
                            }));
                }, contentWait))
                return nullptr;
            m_shell->click(button);
            if (!QTest::qWaitFor([page] { return openPopup(page); }, contentWait))
                return nullptr;
            return openPopup(page)->property("contentItem").value<QQuickItem *>();
        }
        case Place::Settings: {
            signIn();
            show(mineTab, Route::settings(*SettingsPages::fromRawValue(c.page)));
            auto *screen = qobject_cast<SettingsDestination *>(m_shell->app.tab(mineTab)->top());
            if (!screen || !QTest::qWaitFor([screen] { return screen->ready() && !screen->busy(); }, contentWait))
                return nullptr;
            return m_shell->currentPage(mineTab);
        }
        case Place::Profile: {
            signIn();
            show(mineTab, Route::profile(c.page));
            auto *screen = qobject_cast<ProfileDestination *>(m_shell->app.tab(mineTab)->top());
            if (screen && screen->chat()
                && !QTest::qWaitFor([screen] { return screen->chat()->enabled(); }, contentWait))
                return nullptr;
            return m_shell->currentPage(mineTab);
        }
        case Place::Studio:
            signIn();
            show(studioTab, Route::studio(c.tool, c.page));
            return m_shell->currentPage(studioTab);
        }
        return nullptr;
    }

    // Opens the case's page, and taps and empties its input.
    QQuickItem *openEmptied(const FieldCase &c)
    {
        QQuickItem *page = open(c);
        if (!page || QTest::currentTestFailed())
            return nullptr;
        QQuickItem *field = nullptr;
        if (!QTest::qWaitFor([&] { return (field = findNamed(page, c.field)); }, contentWait))
            return nullptr;
        if (auto *input = field->property("field").value<QQuickItem *>())
            field = input;
        bringIntoView(field);
        m_shell->click(field);
        if (!QTest::qWaitFor([field] { return field->hasActiveFocus(); }, contentWait))
            return nullptr;
        QTest::keyClick(m_shell->window, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(m_shell->window, Qt::Key_Delete);
        return field->property("length").toInt() == 0 ? field : nullptr;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(TestService::instance());
        SessionKey::save(QString());
        AppSetup::configure(*qGuiApp);
        Orientation::shared().setLandscape(false);
        ScenePhase::shared().setPhase(ScenePhase::Active);
        UrlOpener::setHandler([](const QUrl &) { return false; });
        g_previousHandler = qInstallMessageHandler(recordWarnings);
        m_driver.install();
        m_shell = std::make_unique<UiShell>();
        QVERIFY(m_shell->window);
        QVERIFY(QTest::qWaitForWindowExposed(m_shell->window));
        QVERIFY(!session()->signedIn());
        settle();
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join(QLatin1Char('\n'))));
    }

    void cleanupTestCase()
    {
        m_shell.reset();
        settle();
        qInstallMessageHandler(g_previousHandler);
    }

    void init() { g_warnings.clear(); }

    void cleanup()
    {
        // No page, and so no sheet of one, stays for the next case.
        for (int tab = 0; tab < 5; ++tab) {
            if (nav(tab)->path().isEmpty())
                continue;
            nav(tab)->setPath({});
            QTRY_VERIFY_WITH_TIMEOUT(m_shell->stackSettled(tab, 1), contentWait);
        }
        settle();
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join(QLatin1Char('\n'))));
    }

    void typedPastItsSize_data()
    {
        QTest::addColumn<int>("index");
        for (int i = 0; i < fieldCases().size(); ++i)
            QTest::newRow(fieldCases().at(i).tag) << i;
    }

    void typedPastItsSize()
    {
        QFETCH(int, index);
        const FieldCase &c = fieldCases().at(index);
        QQuickItem *field = openEmptied(c);
        QVERIFY(field);

        typeText(c.unit.repeated(c.times));
        const int length = field->property("length").toInt();
        QVERIFY(length > 0);
        QCOMPARE(field->property("cursorPosition").toInt(), length);
        QTRY_VERIFY2(unseenEnd(field).isEmpty(), qPrintable(unseenEnd(field)));
        m_shell->screenshot(QStringLiteral("fields_") + QString::fromLatin1(c.tag).replace(QLatin1Char(' '), QLatin1Char('_')));

        // Back to the start by the keys, and on to the end by the wheel.
        QTest::keyClick(m_shell->window, Qt::Key_Home, c.multiLine ? Qt::ControlModifier : Qt::NoModifier);
        QCOMPARE(field->property("cursorPosition").toInt(), 0);
        const auto cursorShows = [&] { return shows(field, field->mapRectToScene(field->property("cursorRectangle").toRectF())); };
        QTRY_VERIFY(cursorShows());
        if (c.multiLine) {
            QVERIFY2(!shows(field, rectAt(field, length - 1)), "the text was not longer than the box");
            QVERIFY2(wheelToEnd(field), qPrintable(unseenEnd(field)));
        }
    }

    // An empty box of several lines shows its whole hint, on as many lines
    // as it takes.
    void placeholdersReadWhole_data()
    {
        QTest::addColumn<int>("index");
        for (int i = 0; i < fieldCases().size(); ++i) {
            if (fieldCases().at(i).multiLine)
                QTest::newRow(fieldCases().at(i).tag) << i;
        }
    }

    void placeholdersReadWhole()
    {
        QFETCH(int, index);
        QQuickItem *field = openEmptied(fieldCases().at(index));
        QVERIFY(field);
        QQuickItem *hint = findVisible(field, [](QQuickItem *item) { return item->inherits("QQuickPlaceholderText"); });
        QVERIFY(hint);
        QVERIFY(!hint->property("text").toString().isEmpty());
        QVERIFY2(!hint->property("truncated").toBool(), qPrintable(hint->property("text").toString()));
        const QRectF drawn = hint->mapRectToScene(QRectF(0, 0, hint->property("contentWidth").toDouble(),
                                                        hint->property("contentHeight").toDouble()));
        QVERIFY2(shows(field, drawn), qPrintable(describe(drawn) + QStringLiteral(" in ") + describe(shownPartOf(field))));
    }
};

int main(int argc, char *argv[])
{
    AppSetup::setIdentity();
    useOwnAppFolders(argv[0]);
    QGuiApplication application(argc, argv);
    TestTextFields test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_text_fields.moc"
