// The Mine tab in the real shell offscreen against the in-process local
// service, driven as a user goes: signed out, signing in as the demo account
// from the tab, renaming in settings, every profile and settings page, the
// support chat answering by polling, and signing out. Each screen is saved
// as a screenshot; any QML warning fails the step that caused it.
#include "UiTestSupport.h"
#include "AccountSettings.h"
#include "AppSetup.h"
#include "AuthView.h"
#include "FruitAvatar.h"
#include "MineView.h"
#include "Navigation.h"
#include "Platform.h"
#include "PomelaroApp.h"
#include "ProfileDestination.h"
#include "SessionKey.h"
#include "SettingsDestination.h"
#include "SupportConversation.h"
#include "TestService.h"
#include "Theme.h"

#include <QDir>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QPainter>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>
#include <QClipboard>
#include <QtTest>

#include <functional>
#include <memory>

// Drives a single shell through the whole session: the slots run in the order they are declared
// and share the sign-in state, so the signed-out ones come first, signInAsDemoFromTheTab opens the
// session the later ones use, and signOut ends it. A typical slot pushes a route on tab 4, waits
// until the page stack has settled at the expected depth, checks both the items on screen and the
// view object behind them, and calls popAll so the next slot starts from the root page. Depths
// count the root, so 1 is the bare tab and 3 is an editor above the settings list.
Q_IMPORT_QML_PLUGIN(Pomelaro_CorePlugin)
Q_IMPORT_QML_PLUGIN(Pomelaro_ResourcesPlugin)
Q_IMPORT_QML_PLUGIN(Pomelaro_ShellPlugin)
Q_IMPORT_QML_PLUGIN(Pomelaro_WatchingPlugin)

namespace {
// Hang guards, not speed checks. The chat's answer comes with the next poll, 4 s on.
constexpr int contentWait = 15000;

// Finds a dialog through the object tree, because a popup's visual parts hang in the window's
// overlay and not under the page. For the same reason callers look for its buttons from its footer
// property. Gives null while no such dialog is open, so it can be polled with QTRY_VERIFY; callers
// do that before they use the result.
QObject *openDialog(QQuickItem *page, const QString &title)
{
    const auto objects = page->findChildren<QObject *>();
    for (QObject *object : objects) {
        // A popup counts as opened only once its enter transition is over, so a click that follows
        // lands on buttons at rest.
        if (object->inherits("QQuickDialog") && object->property("opened").toBool()
            && object->property("title").toString() == title)
            return object;
    }
    return nullptr;
}

// Reads the colour from the button's label by property name. There is no null check: the button
// must exist and have a content item.
QColor textColourOf(QQuickItem *button)
{
    return button->property("contentItem").value<QQuickItem *>()->property("color").value<QColor>();
}

// A destructive action's red: a red hue, strong, and not the accent.
bool isDestructiveRed(const QColor &colour)
{
    // Hue is a circle with red at 0, so both ends are accepted: 350 and 5 pass, 20 does not. A
    // grey has hue -1, which passes the first test, and it is the saturation limit that turns it
    // away.
    return (colour.hsvHue() <= 12 || colour.hsvHue() >= 348) && colour.hsvSaturationF() > 0.6 && colour.valueF() > 0.6;
}

// The same hue as the accent, still strong: a button, dimmed or not, and
// not a field's grey hint.
bool hasAccentHue(const QColor &colour)
{
    // Hue and saturation leave alpha out, so a colour dimmed through its alpha still passes, while
    // a grey with saturation 0 fails whatever its hue.
    return qAbs(colour.hsvHue() - appAccent().hsvHue()) <= 8 && colour.hsvSaturationF() > 0.6;
}
}

class TestScreensMine : public QObject {
    Q_OBJECT

    FastAnimationDriver m_driver;
    // Held by pointer because it can be built only after initTestCase has started the service,
    // cleared the stored token and configured the application, and must go before the application
    // does.
    std::unique_ptr<UiShell> m_shell;

    Session *session() const { return m_shell->app.session(); }
    TabRoot *mineTab() const { return m_shell->app.tab(4); }
    Navigation *nav() const { return mineTab()->nav(); }
    // Null if the tab's root is not a MineView; the tests use it without checking.
    MineView *mine() const { return qobject_cast<MineView *>(mineTab()->root()); }

    // Pushes a route on the Mine tab and waits for its page.
    template<typename T>
    T *push(const Route &route)
    {
        nav()->push(route);
        // Read after the push, so the new route is counted, and one more for the root page: the
        // first push on an empty path waits for depth 2.
        const int depth = nav()->depth() + 1;
        if (!QTest::qWaitFor([this, depth] { return m_shell->stackSettled(4, depth); }, contentWait))
            return nullptr;
        // Null means either that the page never settled or that it has another type than T, so
        // each caller verifies the result before going on.
        return qobject_cast<T *>(mineTab()->top());
    }
    // The nickname editor, reached from the settings list.
    void openNicknameEditor(SettingsDestination *&editor)
    {
        // A failed QVERIFY returns from this helper only, not from the test that called it. That
        // is why the editor goes out by reference: the caller starts it at null and verifies it
        // again.
        auto *list = push<AccountSettings>(Route::account(QStringLiteral("设置")));
        QVERIFY(list);
        m_shell->click(findNamed(m_shell->currentPage(4), QStringLiteral("row_昵称")));
        QTRY_VERIFY_WITH_TIMEOUT(m_shell->stackSettled(4, 3), contentWait);
        editor = qobject_cast<SettingsDestination *>(mineTab()->top());
        QVERIFY(editor);
        QTRY_VERIFY_WITH_TIMEOUT(editor->ready(), contentWait);
    }

    // Empties the path in one step and waits until only the root is left. A page still on its way
    // out would disturb the next test's depth count and its search of the current page.
    void popAll()
    {
        nav()->setPath({});
        QVERIFY(QTest::qWaitFor([this] { return m_shell->stackSettled(4, 1); }, contentWait));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(TestService::instance());
        // The stored token is emptied before the shell is built, so the launch finds no account
        // and the signed-out tests have their starting point.
        SessionKey::save(QString());
        AppSetup::configure(*qGuiApp);
        Orientation::shared().setLandscape(false);
        ScenePhase::shared().setPhase(ScenePhase::Active);
        // Nothing leaves the test machine.
        UrlOpener::setHandler([](const QUrl &) { return false; });
        // Installed before the shell is built, so warnings from loading its QML are recorded too.
        g_previousHandler = qInstallMessageHandler(recordWarnings);
        m_driver.install();
        m_shell = std::make_unique<UiShell>();
        QVERIFY(m_shell->window);
        QVERIFY(QTest::qWaitForWindowExposed(m_shell->window));
        QVERIFY(!session()->signedIn());
        settle();
        // Checked here because init() clears the list before the first test: a warning from
        // loading the shell would otherwise be lost.
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join(QLatin1Char('\n'))));
    }

    void cleanupTestCase()
    {
        // The shell goes while recordWarnings is still installed, and settle() lets its deferred
        // deletions run before the old handler returns.
        m_shell.reset();
        settle();
        qInstallMessageHandler(g_previousHandler);
    }

    void init() { g_warnings.clear(); }

    void cleanup()
    {
        // Queued work runs first, so a warning it causes is charged to this test and not wiped by
        // the next init().
        settle();
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join(QLatin1Char('\n'))));
    }

    void mineSignedOut()
    {
        m_shell->click(m_shell->item(QStringLiteral("tabItem_mine")));
        QCOMPARE(session()->tab(), 4);
        QTRY_VERIFY_WITH_TIMEOUT(!mine()->links().isEmpty(), contentWait);
        QQuickItem *page = m_shell->currentPage(4);
        QVERIFY(findText(page, QStringLiteral("登录 / 注册")));
        QVERIFY(findText(page, mine()->tagline()));
        QVERIFY(findNamed(page, QStringLiteral("campaignBanner")));
        QVERIFY(findNamed(page, QStringLiteral("vipBadge")));
        QVERIFY(findText(page, QStringLiteral("开通会员 畅看全部短剧  ›")));
        m_shell->screenshot(QStringLiteral("mine_signed_out"));
        // An official link that is not configured says so.
        m_shell->click(findNamed(page, QStringLiteral("official_telegram")));
        // The notice is set on the view first and the dialog follows it, so the two are waited for
        // one after the other.
        QTRY_COMPARE(mine()->notice(), QStringLiteral("本站尚未配置官方TG地址"));
        QTRY_VERIFY(openDialog(page, QStringLiteral("提示")));
        m_shell->screenshot(QStringLiteral("mine_notice"));
        m_shell->click(findText(openDialog(page, QStringLiteral("提示"))->property("footer").value<QQuickItem *>(),
                                QStringLiteral("知道了")));
        // Dismissing the dialog must also empty the notice, not just hide the popup.
        QTRY_VERIFY(mine()->notice().isEmpty());
    }

    // The sign-in sheet by keyboard: Return or keypad Enter in a field
    // submits, typing clears the old error, Escape closes the sheet and the
    // title opens it again (the second row reopens what the first closed).
    void signInSheetByKeyboard_data()
    {
        // Key and modifiers travel as plain ints and are cast back at the key click. The keypad
        // row carries KeypadModifier, as a real keypad's Enter does.
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::newRow("Return") << int(Qt::Key_Return) << int(Qt::NoModifier);
        QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier);
    }

    void signInSheetByKeyboard()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        m_shell->click(findNamed(m_shell->currentPage(4), QStringLiteral("headerTitle")));
        QTRY_VERIFY(session()->signIn());
        // Built the first time it is wanted.
        QObject *sheet = nullptr;
        // QTRY_VERIFY evaluates its expression again on each try, so the assignment repeats until
        // the sheet exists, and the pointer is then kept for the checks below. The inner
        // parentheses mark the assignment as meant.
        QTRY_VERIFY((sheet = m_shell->window->findChild<QObject *>(QStringLiteral("signInSheet"))));
        QTRY_VERIFY(sheet->property("opened").toBool());
        // The row is only a frame around the input; its field property leads to the item that
        // takes the focus and the keys.
        QQuickItem *password = findNamed(m_shell->root(), QStringLiteral("passwordRow"))->property("field").value<QQuickItem *>();
        QVERIFY(password);
        m_shell->click(password);
        QTRY_VERIFY(password->hasActiveFocus());
        QTest::keyClick(m_shell->window, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QTRY_VERIFY(findText(m_shell->root(), QStringLiteral("请填写账号和密码")));
        // Sent to the window, not to the field, so it also shows that the password field kept the
        // focus after the refused submit.
        QTest::keyClick(m_shell->window, 'x');
        QTRY_VERIFY(!findNamed(m_shell->root(), QStringLiteral("errorLine")));
        QCOMPARE(m_shell->app.authView()->error(), QString());

        QTest::keyClick(m_shell->window, Qt::Key_Escape);
        // The session's flag drops first and the popup stays visible until its exit transition
        // ends. Waiting for both leaves the title free to be clicked by the next row.
        QTRY_VERIFY(!session()->signIn());
        QTRY_VERIFY(!sheet->property("visible").toBool());
    }

    // The title asks for sign-in; after it the settings list opens.
    void signInAsDemoFromTheTab()
    {
        m_shell->click(findNamed(m_shell->currentPage(4), QStringLiteral("headerTitle")));
        QTRY_VERIFY(session()->signIn());
        AuthView *auth = m_shell->app.authView();
        QVERIFY(auth);
        auth->setName(LocalService::demoUsername);
        auth->setPassword(LocalService::demoPassword);
        // The sheet's button, as its tap runs it.
        auth->submitFromButton();
        QTRY_VERIFY_WITH_TIMEOUT(session()->signedIn(), contentWait);
        // The click on the title is remembered across the sign-in: once the account is there, the
        // settings list is pushed without another tap, which makes the depth 2.
        QTRY_VERIFY_WITH_TIMEOUT(m_shell->stackSettled(4, 2), contentWait);
        QVERIFY(qobject_cast<AccountSettings *>(mineTab()->top()));
        popAll();
        // The tab shows the account: nickname and coins.
        QTRY_COMPARE_WITH_TIMEOUT(mine()->headerTitle(), QStringLiteral("柚岚演示账号"), contentWait);
        // The account's details can arrive after the nickname. The ID line below is compared
        // without a wait of its own, so they must be in by then.
        QTRY_VERIFY_WITH_TIMEOUT(!mine()->user().isEmpty(), contentWait);
        QQuickItem *page = m_shell->currentPage(4);
        QTRY_VERIFY(findText(page, QStringLiteral("柚岚演示账号")));
        QTRY_VERIFY(findText(page, QString::number(LocalService::demoCoins)));
        QVERIFY(findText(page, mine()->idLine()));
        QVERIFY(findNamed(page, QStringLiteral("campaignBanner")));
        QVERIFY(findNamed(page, QStringLiteral("vipBadge")));
        m_shell->screenshot(QStringLiteral("mine_signed_in"));
    }

    // Each benefit card holds its title, subtitle and footer inside its border.
    void benefitCardsHoldTheirTexts()
    {
        QQuickItem *page = m_shell->currentPage(4);
        int cards = 0;
        QStringList outside;
        // The callback returns false even for a card, so the search never stops at a match and
        // visits them all, gathering results on the way.
        findVisible(page, [&](QQuickItem *card) {
            if (!card->objectName().startsWith(QLatin1String("card_")))
                return false;
            ++cards;
            // The card's rectangle is drawn in by 1 on each side to leave out the border: a card
            // of 100 by 60 leaves 98 by 58 for its texts.
            outside << textsOutside(card, sceneRectOf(card).adjusted(1, 1, -1, -1));
            return false;
        });
        // Without the count, a page showing no cards at all would pass with an empty list.
        QCOMPARE(cards, 3);
        QVERIFY2(outside.isEmpty(), qPrintable(outside.join(QLatin1String(", "))));
        QVERIFY(findText(page, QStringLiteral("查看权益  ›")));
    }

    // Renaming in settings shows on the settings list and on the tab.
    void renameInSettings()
    {
        auto *list = push<AccountSettings>(Route::account(QStringLiteral("设置")));
        QVERIFY(list);
        QTRY_VERIFY_WITH_TIMEOUT(!list->phoneSummary().isEmpty(), contentWait);
        m_shell->screenshot(QStringLiteral("mine_settings_list"));
        m_shell->click(findNamed(m_shell->currentPage(4), QStringLiteral("row_昵称")));
        QTRY_VERIFY_WITH_TIMEOUT(m_shell->stackSettled(4, 3), contentWait);
        auto *editor = qobject_cast<SettingsDestination *>(mineTab()->top());
        QVERIFY(editor);
        QTRY_VERIFY_WITH_TIMEOUT(editor->ready(), contentWait);
        QQuickItem *field = findNamed(m_shell->currentPage(4), QStringLiteral("draftField"));
        QVERIFY(field);
        // Two spaces before and one after make seven characters, yet the counter must say 4: it
        // counts the trimmed name.
        field->setProperty("text", QStringLiteral("  追剧达人 "));
        QCOMPARE(editor->counterText(), QStringLiteral("4 / 24"));
        m_shell->screenshot(QStringLiteral("mine_settings_昵称"));
        m_shell->click(findNamed(m_shell->currentPage(4), QStringLiteral("saveButton")));
        // Saving closes the editor by itself, so the depth falls from 3 to 2 and the settings list
        // below must already show the new name.
        QTRY_VERIFY_WITH_TIMEOUT(m_shell->stackSettled(4, 2), contentWait);
        QTRY_VERIFY(findText(m_shell->currentPage(4), QStringLiteral("追剧达人")));
        popAll();
        QTRY_VERIFY(findText(m_shell->currentPage(4), QStringLiteral("追剧达人")));
    }

    // The nickname is one line: keypad Enter and a pasted line break never
    // reach the count, the save or the header.
    void nicknameIsOneLine()
    {
        SettingsDestination *editor = nullptr;
        openNicknameEditor(editor);
        QVERIFY(editor);
        QQuickItem *field = findNamed(m_shell->currentPage(4), QStringLiteral("draftField"));
        QVERIFY(field);
        m_shell->click(field);
        QTRY_VERIFY(field->hasActiveFocus());
        // Select all and delete, by keyboard, remove the nickname left by the previous test, so
        // the text compared below holds only what is entered here.
        QTest::keyClick(m_shell->window, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(m_shell->window, Qt::Key_Delete);
        for (char c : QByteArrayLiteral("Ab"))
            QTest::keyClick(m_shell->window, c);
        // Neither Enter may add a character or close the editor; the paste and the last letter
        // still have to reach the same field.
        QTest::keyClick(m_shell->window, Qt::Key_Enter, Qt::KeypadModifier);
        QTest::keyClick(m_shell->window, Qt::Key_Return);
        // One break lies inside the text and one at its end, in both styles. With both dropped,
        // "Ab", "Cd" and the typed "e" make "AbCde", five characters.
        QGuiApplication::clipboard()->setText(QStringLiteral("C\nd\r\n"));
        QTest::keyClick(m_shell->window, Qt::Key_V, Qt::ControlModifier);
        QTest::keyClick(m_shell->window, 'e');
        QCOMPARE(field->property("text").toString(), QStringLiteral("AbCde"));
        // The cursor must stand behind the fifth character; a break removed without moving it
        // along would leave it elsewhere.
        QCOMPARE(field->property("cursorPosition").toInt(), 5);
        QCOMPARE(editor->draft(), QStringLiteral("AbCde"));
        QCOMPARE(editor->counterText(), QStringLiteral("5 / 24"));
        m_shell->click(findNamed(m_shell->currentPage(4), QStringLiteral("saveButton")));
        QTRY_VERIFY_WITH_TIMEOUT(m_shell->stackSettled(4, 2), contentWait);
        popAll();
        QTRY_COMPARE_WITH_TIMEOUT(mine()->headerTitle(), QStringLiteral("AbCde"), contentWait);
    }

    void profilePages_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("shows");
        // Qt Test turns a plain literal into a QString for a QString column, so these rows need no
        // wrapping. The second value is a text the named page must show.
        QTest::newRow("消息") << "消息" << "本周新增 3 部独家短剧，前三集免费观看。";
        QTest::newRow("账号凭证") << "账号凭证" << "demo";
        QTest::newRow("填写邀请码") << "填写邀请码" << "确认绑定";
        QTest::newRow("填写兑换码") << "填写兑换码" << "立即兑换";
        QTest::newRow("关于我们") << "关于我们" << "localhost";
    }
    void profilePages()
    {
        QFETCH(QString, name);
        QFETCH(QString, shows);
        auto *page = push<ProfileDestination>(Route::profile(name));
        QVERIFY(page);
        // A settled page may still be loading, so its text has a wait of its own.
        QTRY_VERIFY_WITH_TIMEOUT(findText(m_shell->currentPage(4), shows), contentWait);
        m_shell->screenshot(QStringLiteral("mine_profile_") + name);
        popAll();
    }

    // With an empty field the code page's button is disabled: dimmed, it
    // still reads as the accent's button, unlike the field's grey hint;
    // typing a code lights it up.
    void disabledButtonReadsAsAButton_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("button");
        QTest::newRow("填写邀请码") << "填写邀请码" << "确认绑定";
        QTest::newRow("填写兑换码") << "填写兑换码" << "立即兑换";
    }
    void disabledButtonReadsAsAButton()
    {
        QFETCH(QString, name);
        QFETCH(QString, button);
        QVERIFY(push<ProfileDestination>(Route::profile(name)));
        QQuickItem *page = m_shell->currentPage(4);
        QQuickItem *submit = findNamed(page, QStringLiteral("submitCode"));
        QQuickItem *field = findNamed(page, QStringLiteral("codeField"));
        QVERIFY(submit && field);
        QVERIFY(!submit->isEnabled());
        // The label is picked by type and text because it carries the colour under test. The same
        // item is read again once the button is enabled.
        QQuickItem *title = findVisible(submit, [&button](QQuickItem *item) {
            return item->inherits("QQuickText") && item->property("text").toString() == button;
        });
        QVERIFY(title);
        // Taken before anything is typed, while the button is still disabled, and kept for the
        // comparison at the end.
        const QColor dimmed = title->property("color").value<QColor>();
        const QColor hint = field->property("placeholderTextColor").value<QColor>();
        QVERIFY2(hasAccentHue(dimmed), qPrintable(dimmed.name(QColor::HexArgb) + QStringLiteral(" beside the hint ") + hint.name()));
        QVERIFY(!hasAccentHue(hint));

        m_shell->click(field);
        QTRY_VERIFY(field->hasActiveFocus());
        for (char c : QByteArrayLiteral("AB12"))
            QTest::keyClick(m_shell->window, c);
        QTRY_VERIFY(submit->isEnabled());
        const QColor lit = title->property("color").value<QColor>();
        // Compares alpha as well, so the enabled label must be exactly the accent and not a
        // fainter version of it.
        QCOMPARE(lit.rgba(), appAccent().rgba());
        // The hue check alone would also pass for a label that was never dimmed; this proves that
        // the two states differ.
        QVERIFY(dimmed != lit);
        popAll();
    }

    // A very long notice list from the service: the page makes items only
    // for the notices on screen, the last one is reached, and "客服消息"
    // below it still opens the support chat.
    void longNoticeList()
    {
        constexpr int total = 10000;
        QJsonArray items;
        for (int i = 0; i < total; ++i)
            items.append(QJsonObject{{"title", QStringLiteral("公告%1").arg(i)}, {"text", QStringLiteral("第%1条站内消息").arg(i)}});
        Replies::serve(QStringLiteral("/site/config"), QJsonObject{{"site", QJsonObject{{"notice_items", items}}}});
        // A failed QVERIFY returns early, so the clean-up sits in a scope guard: the long list
        // must not be served to the tests that follow.
        const auto restore = qScopeGuard([] { TestService::instance()->service().clearFaults(); });
        QVERIFY(push<ProfileDestination>(Route::profile(QStringLiteral("消息"))));
        QQuickItem *page = m_shell->currentPage(4);
        const auto made = [page] { return textsStartingWith(page, QStringLiteral("公告")); };
        QTRY_VERIFY_WITH_TIMEOUT(findText(page, QStringLiteral("公告0")), contentWait);
        // Counts the titles that exist as items: under 100 of the 10000 served, so the list is not
        // built whole.
        QVERIFY2(made() < 100, qPrintable(QString::number(made())));

        QQuickItem *list = findNamed(page, QStringLiteral("noticeList"));
        // The titles run from 0, so the last is 公告9999.
        QVERIFY(shownAtEnd(list, QStringLiteral("公告%1").arg(total - 1)));
        QQuickItem *support = shownAtEnd(list, QStringLiteral("客服消息"));
        QVERIFY(support);
        // Counted again at the far end: items passed on the way must not have piled up.
        QVERIFY2(made() < 100, qPrintable(QString::number(made())));
        m_shell->screenshot(QStringLiteral("mine_notices_end"));
        m_shell->click(support);
        QTRY_VERIFY_WITH_TIMEOUT(m_shell->stackSettled(4, 3), contentWait);
        QCOMPARE(nav()->path().last(), Route::profile(QStringLiteral("帮助客服")));
        popAll();
    }

    // A question is answered by the desk on a later poll.
    void supportChat()
    {
        auto *page = push<ProfileDestination>(Route::profile(QStringLiteral("帮助客服")));
        QVERIFY(page && page->chat());
        SupportConversation *chat = page->chat();
        QTRY_VERIFY_WITH_TIMEOUT(chat->enabled(), contentWait);
        QQuickItem *field = findNamed(m_shell->currentPage(4), QStringLiteral("chatField"));
        QVERIFY(field);
        // Markup stays text.
        field->setProperty("text", QStringLiteral("<b>会员</b>什么时候生效？"));
        // The text was set on the field, so this waits until it has reached the conversation's
        // draft and made sending possible.
        QTRY_VERIFY(chat->canSend());
        m_shell->click(findNamed(m_shell->currentPage(4), QStringLiteral("sendButton")));
        // The emptied draft shows that the message was taken. At least two messages must stand
        // there now, the question and one more.
        QTRY_VERIFY_WITH_TIMEOUT(chat->draft().isEmpty() && chat->messages()->count() >= 2, contentWait);
        // The sender alone is not enough: a support message already there before the question
        // could pass for the answer. The third message rules that out. Calling last() is fine
        // because the wait above has seen at least two.
        QTRY_VERIFY_WITH_TIMEOUT(chat->messages()->items().last().value("sender").toString() == QStringLiteral("support")
                                     && chat->messages()->count() >= 3,
                                 contentWait);
        QTRY_VERIFY(findText(m_shell->currentPage(4), QStringLiteral("<b>会员</b>什么时候生效？")));
        m_shell->screenshot(QStringLiteral("mine_support_chat"));
        popAll();
    }

    void settingsPages_data()
    {
        QTest::addColumn<SettingsPage>("page");
        // Rows come from the enum's own list, so a page added there is tested without a change
        // here. Its raw value names both the row and the screenshot.
        for (SettingsPage page : SettingsPages::allCases())
            QTest::newRow(qPrintable(SettingsPages::rawValue(page))) << page;
    }
    void settingsPages()
    {
        QFETCH(SettingsPage, page);
        auto *screen = push<SettingsDestination>(Route::settings(page));
        QVERIFY(screen);
        QTRY_VERIFY_WITH_TIMEOUT(screen->ready() && !screen->busy(), contentWait);
        settle();
        m_shell->screenshot(QStringLiteral("mine_settings_") + SettingsPages::rawValue(page));
        if (page == SettingsPage::avatar) {
            // All six avatars, the stored one ringed.
            for (const QString key : {"fruit", "peach", "lemon", "berry", "kiwi", "grape"})
                QVERIFY(findNamed(m_shell->currentPage(4), QStringLiteral("avatar_") + key));
        }
        if (page == SettingsPage::cache) {
            m_shell->click(findText(m_shell->currentPage(4), QStringLiteral("清理网络缓存与封面缓存")));
            // The tap only raises the question; nothing is cleared until the dialog is answered.
            QTRY_VERIFY(screen->confirmClear());
            QTRY_VERIFY(openDialog(m_shell->currentPage(4), QStringLiteral("清理应用的网络和封面缓存？")));
            m_shell->screenshot(QStringLiteral("mine_settings_clear_cache"));
            // The destructive action in red, the cancel in the accent.
            QQuickItem *buttons = openDialog(m_shell->currentPage(4), QStringLiteral("清理应用的网络和封面缓存？"))
                                      ->property("footer").value<QQuickItem *>();
            const QColor clear = textColourOf(findButton(buttons, QStringLiteral("清理缓存")));
            QVERIFY2(isDestructiveRed(clear), qPrintable(clear.name()));
            QCOMPARE(textColourOf(findButton(buttons, QStringLiteral("取消"))).rgba(), appAccent().rgba());
            // Called on the page directly in place of a tap on the red button. The dialog must
            // close and the note must then report the result.
            screen->clearCache();
            QTRY_VERIFY(!openDialog(m_shell->currentPage(4), QStringLiteral("清理应用的网络和封面缓存？")));
            QCOMPARE(screen->note(), QStringLiteral("缓存已清理"));
        }
        popAll();
    }

    // The six avatars side by side, as the element draws them.
    void sixAvatars()
    {
        constexpr int side = 120;
        // Six squares of 120 and seven gaps of 10 make 790 across; the height is 140. The squares
        // start at 10, 140, 270 and so on to 660, and the last ends at 780. A seventh avatar would
        // fall outside the image.
        QImage strip(side * 6 + 10 * 7, side + 20, QImage::Format_ARGB32_Premultiplied);
        strip.fill(Qt::black);
        QPainter painter(&strip);
        int x = 10;
        for (FruitAvatar avatar : FruitAvatars::allCases()) {
            const QImage image = renderAccountAvatar(FruitAvatars::rawValue(avatar), side);
            QVERIFY(!image.isNull());
            painter.drawImage(x, 10, image);
            x += side + 10;
        }
        // Painting is ended before the image is saved, so that the file holds all that was drawn.
        painter.end();
        // QImage::save does not create folders, so the path is made first.
        QDir().mkpath(QStringLiteral(POMELARO_SCREENSHOT_DIR));
        QVERIFY(strip.save(QStringLiteral(POMELARO_SCREENSHOT_DIR "/mine_avatars.png")));
    }

    void personalContent()
    {
        // Pushes by hand instead of through push<T>, as no page object is needed: the items found
        // by name are enough.
        nav()->push(Route::personalContent(QStringLiteral("/likes")));
        QTRY_VERIFY_WITH_TIMEOUT(m_shell->stackSettled(4, 2), contentWait);
        QVERIFY(findNamed(m_shell->currentPage(4), QStringLiteral("segment_/likes")));
        QTRY_VERIFY(findNamed(m_shell->currentPage(4), QStringLiteral("contentList")));
        m_shell->click(findNamed(m_shell->currentPage(4), QStringLiteral("segment_/purchases")));
        QTRY_VERIFY_WITH_TIMEOUT(findNamed(m_shell->currentPage(4), QStringLiteral("catalogGrid")), contentWait);
        // Gives the grid time to fill for the picture; no check depends on it.
        QTest::qWait(300);
        m_shell->screenshot(QStringLiteral("mine_personal_content"));
        popAll();
    }

    // Signing out from the settings list asks first, then goes home signed out.
    void signOut()
    {
        auto *list = push<AccountSettings>(Route::account(QStringLiteral("设置")));
        QVERIFY(list);
        // The last row lies below the fold; its tap runs this.
        QVERIFY(findNamed(m_shell->currentPage(4), QStringLiteral("accountButton")));
        // Only opens the question; the session ends with the click on the dialog's red button
        // below.
        list->accountButton();
        QTRY_VERIFY(openDialog(m_shell->currentPage(4), QStringLiteral("退出当前账号？")));
        m_shell->screenshot(QStringLiteral("mine_sign_out_confirm"));
        // Looked up once the dialog is known to be open, and kept for both the colour checks and
        // the click.
        QObject *dialog = openDialog(m_shell->currentPage(4), QStringLiteral("退出当前账号？"));
        QQuickItem *buttons = dialog->property("footer").value<QQuickItem *>();
        const QColor leave = textColourOf(findButton(buttons, QStringLiteral("退出登录")));
        QVERIFY2(isDestructiveRed(leave), qPrintable(leave.name()));
        QCOMPARE(textColourOf(findButton(buttons, QStringLiteral("取消"))).rgba(), appAccent().rgba());
        m_shell->click(findText(dialog->property("footer").value<QQuickItem *>(), QStringLiteral("退出登录")));
        QTRY_VERIFY_WITH_TIMEOUT(!session()->signedIn(), contentWait);
        // The move to the first tab may follow the sign-out a little later, so it is waited for
        // separately.
        QTRY_COMPARE(session()->tab(), 0);
        // The stored token must be gone too, or the next launch would sign in again. No popAll
        // follows, as this is the last test to use the shell.
        QVERIFY(SessionKey::load().isEmpty());
    }
};

// Creates the application and runs the slots. The moc file is included below because the Q_OBJECT
// class is defined in this source file and not in a header.
QTEST_MAIN(TestScreensMine)
#include "tst_screens_mine.moc"
