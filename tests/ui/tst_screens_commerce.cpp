// The commerce and invite screens in the real shell offscreen, against the
// in-process local service, signed in as the demo account: each waits for the
// service's content and is saved as a screenshot. Any warning fails the step.
#include "UiTestSupport.h"
#include "API.h"
#include "AccountSection.h"
#include "AppSetup.h"
#include "Defaults.h"
#include "InviteRecordsView.h"
#include "InviteView.h"
#include "Navigation.h"
#include "Platform.h"
#include "PomelaroApp.h"
#include "SessionKey.h"
#include "TabRoot.h"
#include "TestService.h"

#include <QDir>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

#include <functional>
#include <memory>

// Walks one running shell through pushed pages of a single tab, checking what each page shows and
// saving pictures of it. Qt Test runs the private slots in the order they are declared, and that
// order matters: several slots work on the page the slot before left open, and later ones expect
// the orders earlier ones placed. The slots share the shell, the list of opened addresses and the
// state of the service. Navigation goes through open() and back(), which wait for the page stack
// to settle. The slots with very long lists replace service replies for their own duration and
// count the text items made.
Q_IMPORT_QML_PLUGIN(Pomelaro_CorePlugin)
Q_IMPORT_QML_PLUGIN(Pomelaro_ResourcesPlugin)
Q_IMPORT_QML_PLUGIN(Pomelaro_ShellPlugin)
Q_IMPORT_QML_PLUGIN(Pomelaro_WatchingPlugin)
Q_IMPORT_QML_PLUGIN(Pomelaro_CommercePlugin)

namespace {
// In milliseconds. The retrying macros return as soon as their condition holds, so a large value
// costs time only when something fails.
constexpr int contentWait = 15000; // a hang guard, not a speed check
constexpr int mineTab = 4;
}

class TestScreensCommerce : public QObject {
    Q_OBJECT

    FastAnimationDriver m_driver;
    // Built in initTestCase() and kept for the whole run, so pages, chosen plans and pending
    // orders carry over from one slot to the next.
    std::unique_ptr<UiShell> m_shell;
    // Filled by the handler set in initTestCase(). It is not emptied between slots: a slot that
    // expects exactly one new address clears it first or relies on nothing having been opened yet.
    QList<QUrl> m_opened;

    // Looks the tab up on each call, so it needs the shell to exist.
    Navigation *nav() const { return m_shell->app.tab(mineTab)->nav(); }
    // The page's screen object, or null when the page on top is of another type. That makes a null
    // check after open() also a check that the route led to the right screen.
    template<typename T>
    T *top() const { return qobject_cast<T *>(m_shell->app.tab(mineTab)->top()); }

    // Pushes a route on the Mine tab and waits for its page.
    void open(const Route &route)
    {
        // The stack counts the tab's root page, which the path does not. With one route already
        // pushed, the path size is 1 and the stack is 2 deep, so after the push it must be 3, that
        // is 1 + 2. It has to be read before the push changes the path.
        const int depth = int(nav()->path().size()) + 2;
        nav()->push(route);
        // A timeout marks the test as failed but returns from this helper alone; the calling slot
        // goes on with its next line.
        QTRY_VERIFY_WITH_TIMEOUT(m_shell->stackSettled(mineTab, depth), contentWait);
    }

    // A finger drawn leftwards across most of the item: the next page.
    void swipeLeft(QQuickItem *item)
    {
        // Starts at four fifths of the width so there is room to move left. For an item 400 wide
        // at the scene's left edge the finger goes from x 320 to x 60.
        const QPoint start = item->mapToScene(QPointF(item->width() * 0.8, item->height() / 2)).toPoint();
        QTest::mousePress(m_shell->window, Qt::LeftButton, {}, start);
        // Ten small moves 16 ms apart instead of one jump, so the view sees a drag pass its
        // threshold and follow it. The last move ends at 10 * 26 = 260, the same point where the
        // button is released.
        for (int step = 1; step <= 10; ++step)
            QTest::mouseMove(m_shell->window, start - QPoint(step * 26, 0), 16);
        QTest::mouseRelease(m_shell->window, Qt::LeftButton, {}, start - QPoint(260, 0), 16);
    }

    // True once the item stood still over a whole frame: a page still
    // laying a long list out moves what a finger is on.
    bool restsOnScreen(QQuickItem *item)
    {
        // Made to be polled: one call compares the place before and after a single frame, and the
        // caller retries until they match.
        const QRectF before = sceneRectOf(item);
        QSignalSpy frame(m_shell->window, &QQuickWindow::frameSwapped);
        // An idle scene draws no frames, so one is asked for; without it the wait would run to its
        // timeout. The spy is set up before the request so the frame cannot slip past it.
        m_shell->window->update();
        return frame.wait(contentWait) && sceneRectOf(item) == before;
    }

    // Pops the top page and waits until the one below has settled. The path size before the pop
    // equals the stack depth after it: with two routes pushed the stack is 3 deep, and popping one
    // leaves 2.
    void back()
    {
        const int depth = int(nav()->path().size());
        nav()->pop();
        QTRY_VERIFY_WITH_TIMEOUT(m_shell->stackSettled(mineTab, depth), contentWait);
    }

private slots:
    // The order counts: the session key and the stored settings are put in place before the shell
    // is made, so its first requests already run as the signed-in account.
    void initTestCase()
    {
        QVERIFY(TestService::instance());
        TestService::instance()->service().resetWatching();
        SessionKey::save(TestService::instance()->signInDemo());
        // A pending order is kept in the settings under this key, so one from an earlier run would
        // otherwise still be there when the first account page opens.
        Defaults::standard().remove(AccountSection::pendingKey);
        AppSetup::configure(*qGuiApp);
        ScenePhase::shared().setPhase(ScenePhase::Active);
        // Addresses the app wants to open are collected here instead of starting a real browser.
        // The payment slots read them to learn where an order's cashier page is.
        UrlOpener::setHandler([this](const QUrl &url) {
            m_opened.append(url);
            return true;
        });
        // Installed before the shell is built, so warnings from loading the QML are recorded too.
        g_previousHandler = qInstallMessageHandler(recordWarnings);
        m_driver.install();

        m_shell = std::make_unique<UiShell>();
        QVERIFY(m_shell->window);
        QVERIFY(QTest::qWaitForWindowExposed(m_shell->window));
        m_shell->app.session()->setTab(mineTab);
        // Depth 1 is the tab's root page alone, the starting point from which open() and back()
        // count.
        QTRY_VERIFY_WITH_TIMEOUT(m_shell->stackSettled(mineTab, 1), contentWait);
        settle();
        // Checked here because init() empties the list before the first test, which would lose the
        // warnings from startup.
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join(QLatin1Char('\n'))));
    }

    // The shell is destroyed while the recording handler is still installed, and the former
    // handler comes back last.
    void cleanupTestCase()
    {
        m_shell.reset();
        settle();
        qInstallMessageHandler(g_previousHandler);
    }

    // Runs before each test slot, so that a warning counts against the slot that caused it and not
    // against those after it.
    void init()
    {
        g_warnings.clear();
    }

    // Runs after each test slot. Settling first gives late warnings, such as those from a page
    // just popped, time to arrive before the list is read.
    void cleanup()
    {
        settle();
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join(QLatin1Char('\n'))));
    }

    // Leaves the membership page open with the first plan chosen; the next three slots work on it
    // and rechargeRecords() closes it.
    void membershipCentre()
    {
        open(Route::account(AccountSection::membershipName));
        auto *screen = top<AccountSection>();
        QVERIFY(screen);
        // The account and the benefits are separate pieces of content, so both are awaited before
        // the texts are looked for.
        QTRY_VERIFY_WITH_TIMEOUT(screen->showsUserLine() && screen->shelf()->showsBenefits(), contentWait);
        QQuickItem *page = m_shell->currentPage(mineTab);
        QTRY_VERIFY(findText(page, QStringLiteral("立即开通 ¥19.90")));
        QTRY_VERIFY(findText(page, QStringLiteral("月度会员")));
        QVERIFY(findNamed(page, QStringLiteral("countdown")));
        // Compared with the screen's own text instead of a fixed one, so the check is that the
        // page shows what the screen holds, whatever the number.
        QVERIFY(findText(page, screen->shelf()->memberCountText()));
        QVERIFY(findText(page, QStringLiteral("全站畅看")));
        QVERIFY(findText(page, QStringLiteral("普通会员")));
        m_shell->screenshot(QStringLiteral("screen_membership_centre"));

        // Paging to the next card chooses its plan; the buy button follows.
        QQuickItem *pager = findNamed(page, QStringLiteral("planPager"));
        QVERIFY(pager);
        swipeLeft(pager);
        // Plan ids start at 1 and pager indexes at 0, so one page turn from index 0 must choose id
        // 2. The price on the buy button, 19.90 before and 49.90 after, shows that the choice
        // reached the button.
        QTRY_COMPARE_WITH_TIMEOUT(screen->chosenID(), 2, contentWait);
        QTRY_VERIFY(findText(page, QStringLiteral("立即开通 ¥49.90")));
        // Back to the first plan for the dialog.
        screen->setChosenID(1);
        QTRY_VERIFY(findText(page, QStringLiteral("立即开通 ¥19.90")));
        // The link works in the other direction too: choosing id 1 in code turns the pager back to
        // index 0.
        QTRY_COMPARE(pager->property("currentIndex").toInt(), 0);
    }

    // The payment methods have no cancel: Escape closes them, the screen's
    // flag follows, and the buy button opens them again.
    void paymentDialogClosesWithEscape()
    {
        auto *screen = top<AccountSection>();
        QVERIFY(screen);
        QQuickItem *page = m_shell->currentPage(mineTab);
        // The second round is what proves the flag was reset. Had it stayed true after Escape, the
        // next click would change nothing and the dialog would not open again.
        for (int round = 0; round < 2; ++round) {
            m_shell->click(findNamed(page, QStringLiteral("buyButton")));
            // Checked without waiting: the click handler sets the flag at once, while the dialog
            // itself may need a few frames to appear.
            QVERIFY(screen->showMethods());
            QTRY_VERIFY_WITH_TIMEOUT(openPopup(page), contentWait);
            QTest::keyClick(m_shell->window, Qt::Key_Escape);
            QTRY_VERIFY(!screen->showMethods());
            // The flag falls before the dialog has finished closing, so its visibility is awaited
            // too, or the next round's click could land on the closing dialog. A popup is not an
            // item, hence the search by object name, and it must exist even while closed.
            QTRY_VERIFY(!page->findChild<QObject *>(QStringLiteral("paymentMethods"))->property("visible").toBool());
        }
    }

    // Works on the page membershipCentre() opened, with the 19.90 plan still chosen, and leaves
    // one unpaid order behind that the records and orders slots look for.
    void paymentDialogAndOrder()
    {
        auto *screen = top<AccountSection>();
        QQuickItem *page = m_shell->currentPage(mineTab);
        m_shell->click(findNamed(page, QStringLiteral("buyButton")));
        QVERIFY(screen->showMethods());
        QTRY_VERIFY_WITH_TIMEOUT(openPopup(page), contentWait);
        // A popup can be visible before it is laid out. Until it has a height, its texts have no
        // usable place to click.
        QTRY_VERIFY(openPopup(page)->property("height").toReal() > 0);
        // The popup object has no place in the item tree, so the text search starts from the item
        // that holds its content.
        QQuickItem *dialog = openPopup(page)->property("contentItem").value<QQuickItem *>();
        QVERIFY(findText(dialog, QStringLiteral("选择支付方式  ¥19.90")));
        m_shell->screenshot(QStringLiteral("screen_payment_methods"));

        m_shell->click(findText(dialog, QStringLiteral("站点收银台")));
        // This is the first order of the run, so the list was empty until now and needs no
        // clearing.
        QTRY_COMPARE(m_opened.size(), 1);
        QVERIFY(!screen->showMethods());
        QTRY_VERIFY(!openPopup(page));
        // The button for checking a payment appears once an order is pending; it shows that the
        // page kept the order after handing over to the cashier.
        QTRY_VERIFY(findNamed(page, QStringLiteral("checkButton")));
    }

    // Still on the membership page. The one expected row matches the monthly plan ordered in the
    // slot before, so this slot cannot pass if it is run alone.
    void rechargeRecords()
    {
        auto *screen = top<AccountSection>();
        QQuickItem *page = m_shell->currentPage(mineTab);
        m_shell->click(findNamed(page, QStringLiteral("recordsToggle")));
        // Segment 1 is the records view of the same page. No route is pushed, so the single back()
        // at the end leaves the membership page itself.
        QCOMPARE(screen->segment(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(screen->recordRows().size() == 1, contentWait);
        QTRY_VERIFY(findText(page, QStringLiteral("月度会员   ¥19.90")));
        QVERIFY(findText(page, QStringLiteral("返回套餐")));
        m_shell->screenshot(QStringLiteral("screen_recharge_records"));
        back();
    }

    // Leaves the wallet page open for the purchase that follows.
    void coinWallet()
    {
        open(Route::account(AccountSection::walletName));
        auto *screen = top<AccountSection>();
        QTRY_VERIFY_WITH_TIMEOUT(screen->showsUserLine(), contentWait);
        QQuickItem *page = m_shell->currentPage(mineTab);
        QTRY_VERIFY(findText(page, QStringLiteral("600 金币")));
        QVERIFY(findText(page, QStringLiteral("立即充值 ¥6.00")));
        QVERIFY(findText(page, screen->userLine()));
        m_shell->screenshot(QStringLiteral("screen_coin_wallet"));
    }

    // Buying coins end to end: the page's own buttons, the cashier page's own
    // form, and the user clicking back into the app's window: it was never
    // minimised, only another window had the focus meanwhile.
    void coinPurchasePaidInTheCashier()
    {
        auto *screen = top<AccountSection>();
        QQuickItem *page = m_shell->currentPage(mineTab);
        // The membership order left its address in the list, and the count of 1 below has to mean
        // this purchase.
        m_opened.clear();
        m_shell->click(findNamed(page, QStringLiteral("buyButton")));
        QTRY_VERIFY_WITH_TIMEOUT(openPopup(page), contentWait);
        // Laid out (on the next frame) before it is tapped.
        QObject *popup = openPopup(page);
        QTRY_VERIFY(popup->property("height").toReal() > 0);
        m_shell->click(findText(popup->property("contentItem").value<QQuickItem *>(), QStringLiteral("站点收银台")));
        QTRY_COMPARE_WITH_TIMEOUT(m_opened.size(), 1, contentWait);
        QTRY_VERIFY(!openPopup(page));

        // The window must really be active first, or the wait for it to lose the focus would pass
        // at once and prove nothing.
        m_shell->window->requestActivate();
        QTRY_VERIFY(m_shell->window->isActive());
        // The browser: another top-level window takes the focus.
        QQuickWindow browser;
        browser.resize(200, 200);
        browser.show();
        browser.requestActivate();
        QTRY_VERIFY(!m_shell->window->isActive());
        const QUrl cashier = m_opened.first();
        // Plays the user's part in the browser: loads the cashier page the app opened and takes
        // the address its form posts to.
        QNetworkReply *form = API::network()->get(QNetworkRequest(cashier));
        QTRY_VERIFY_WITH_TIMEOUT(form->isFinished(), contentWait);
        const QRegularExpressionMatch action = QRegularExpression(QStringLiteral("action=\"([^\"]+)\""))
                                                   .match(QString::fromUtf8(form->readAll()));
        form->deleteLater();
        QVERIFY(action.hasMatch());
        // The form's action may be relative, so it is resolved against the cashier page's own
        // address, as a browser would do.
        QNetworkRequest payRequest(cashier.resolved(QUrl(action.captured(1))));
        payRequest.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
        // The body is empty: the address taken from the form is enough for the service to accept
        // the payment.
        QNetworkReply *paid = API::network()->post(payRequest, QByteArray());
        QTRY_VERIFY_WITH_TIMEOUT(paid->isFinished(), contentWait);
        QCOMPARE(paid->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
        paid->deleteLater();
        // The payment is done but the app has not noticed yet, so the check button is still there.
        // This shows that the update below comes from the return to the window and not from
        // something earlier.
        QVERIFY(findNamed(page, QStringLiteral("checkButton")));
        // Losing the focus did not change the phase, so a page that waited for a phase change
        // alone would not learn of the payment here.
        QCOMPARE(ScenePhase::shared().phase(), ScenePhase::Active);
        m_shell->window->requestActivate();

        QTRY_VERIFY_WITH_TIMEOUT(findText(page, QStringLiteral("支付完成，权益已到账")), contentWait);
        // The starting balance of the demo account plus the 600 coins of this pack, so the
        // purchase must have been credited exactly once.
        QTRY_VERIFY_WITH_TIMEOUT(findText(page, QStringLiteral("金币余额 %1").arg(LocalService::demoCoins + 600)), contentWait);
        QVERIFY(!findNamed(page, QStringLiteral("checkButton")));
        // With the order settled the screen lets go of it, and the check button goes with it.
        QVERIFY(screen->pending().isEmpty());
        m_shell->screenshot(QStringLiteral("screen_coin_wallet_paid"));
        back();
    }

    // Expects the orders of both earlier purchases: the membership one, left unpaid, and the
    // coins, paid in the cashier.
    void myOrders()
    {
        open(Route::account(AccountSection::ordersName));
        auto *screen = top<AccountSection>();
        QTRY_VERIFY_WITH_TIMEOUT(!screen->orderRows().isEmpty(), contentWait);
        QTRY_VERIFY(findText(m_shell->currentPage(mineTab), QStringLiteral("月度会员   ¥19.90")));
        QVERIFY(findText(m_shell->currentPage(mineTab), QStringLiteral("600 金币   ¥6.00")));
        // The paid order is the later of the two, so a first row that reads as paid fits a list
        // with the newest on top.
        QVERIFY(screen->orderRows().first().toMap().value("subtitle").toString().startsWith(QStringLiteral("已支付")));
        m_shell->screenshot(QStringLiteral("screen_my_orders"));
        back();
    }

    void diamondDetails()
    {
        open(Route::account(AccountSection::diamondsName));
        auto *screen = top<AccountSection>();
        // Rebates and log are shown independently of each other; the texts checked below come from
        // both.
        QTRY_VERIFY_WITH_TIMEOUT(screen->showsRebates() && screen->showsLog(), contentWait);
        QQuickItem *page = m_shell->currentPage(mineTab);
        QTRY_VERIFY(findText(page, screen->balanceText()));
        QVERIFY(findText(page, QStringLiteral("代理资格进度")));
        QVERIFY(findText(page, QStringLiteral("第 1 代")));
        QVERIFY(findText(page, screen->log()->value(0, "title").toString()));
        m_shell->screenshot(QStringLiteral("screen_diamond_details"));
        back();
    }

    // Very many plans and benefits from the service: the shelf makes items
    // only for the cards, dots and benefits on screen, and the last card, dot
    // and benefit are reached.
    void longPlanShelf()
    {
        constexpr int total = 10000;
        QJsonArray vip;
        QJsonArray benefits;
        for (int i = 0; i < total; ++i) {
            // Ids run from 1, so i = 0 gives id 1 and name 套餐0, and the last card is 套餐9999 with
            // id 10000.
            vip.append(QJsonObject{{"id", i + 1}, {"name", QStringLiteral("套餐%1").arg(i)}, {"price", 100 + i}});
            benefits.append(QJsonObject{{"title", QStringLiteral("权益%1").arg(i)}, {"subtitle", "说明"}});
        }
        // The real replies are fetched first and just one array in each is replaced, so everything
        // else the page reads stays as the service sends it.
        QJsonObject plans = TaskRunner::run(API::request(QStringLiteral("/plans")));
        plans.insert("vip", vip);
        QJsonObject config = TaskRunner::run(API::request(QStringLiteral("/membership-page")));
        config.insert("benefits", benefits);
        Replies::serve("/plans", plans);
        Replies::serve("/membership-page", config);
        // The guard runs on any way out, also when a failed check returns early, so the long
        // replies do not reach the slots after this one.
        const auto restore = qScopeGuard([] { TestService::instance()->service().clearFaults(); });
        open(Route::account(AccountSection::membershipName));
        auto *screen = top<AccountSection>();
        QVERIFY(screen);
        QQuickItem *page = m_shell->currentPage(mineTab);
        // Counts the text items that exist for cards and benefits together. All of them made at
        // once would be 20000, so a bound of 100 clearly tells a view that makes items on demand
        // from one that makes them all.
        const auto made = [page] {
            return textsStartingWith(page, QStringLiteral("套餐")) + textsStartingWith(page, QStringLiteral("权益"));
        };
        QTRY_VERIFY_WITH_TIMEOUT(findText(page, QStringLiteral("套餐0")) && findText(page, QStringLiteral("权益0")), contentWait);
        QVERIFY2(made() < 100, qPrintable(QString::number(made())));
        QQuickItem *dots = findNamed(page, QStringLiteral("planDots"));
        QVERIFY(dots);
        // Dots have no text to count, so the children of the view's content item are counted
        // instead.
        const auto dotsMade = [dots] { return dots->property("contentItem").value<QQuickItem *>()->childItems().size(); };
        QVERIFY2(dotsMade() < 100, qPrintable(QString::number(dotsMade())));

        QQuickItem *pager = findNamed(page, QStringLiteral("planPager"));
        QVERIFY(pager);
        // The page is whole (its buy bar shows the first plan) before the
        // finger comes: a page still growing moves the shelf from under it.
        // The shelf and its dots reach their last plan. (A page turn choosing a
        // plan is the short shelf's test.)
        QMetaObject::invokeMethod(pager, "positionViewAtIndex", Q_ARG(int, total - 1), Q_ARG(int, 1));
        QTRY_VERIFY(findText(pager, QStringLiteral("套餐%1").arg(total - 1)));
        QMetaObject::invokeMethod(dots, "positionViewAtIndex", Q_ARG(int, total - 1), Q_ARG(int, 1));
        QQuickItem *lastDot = nullptr;
        // The view returns null until the item for that index has been made, so the lookup is part
        // of the retried condition. Being made is not enough: the dot must also lie within the
        // strip.
        QTRY_VERIFY(QMetaObject::invokeMethod(dots, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, lastDot), Q_ARG(int, total - 1))
                    && lastDot && sceneRectOf(dots).contains(sceneRectOf(lastDot)));
        // Counted again after the jump, since a view that kept the items it passed or made all
        // those in between would show it here.
        QVERIFY2(made() < 100, qPrintable(QString::number(made())));

        // The page scrolls to the whole panel, the panel to its last benefit.
        QQuickItem *list = findNamed(page, QStringLiteral("accountList"));
        QVERIFY(list);
        // The page holds no rows in this mode, only the shelf above them. It
        // is scrolled to its end again while it still grows, as a user would.
        const auto lastBenefitInView = [&] {
            // The end of a list is its origin plus its content height, less what fits on screen.
            // With a 2000 high header and no rows, the origin is -2000; in a view 700 high that
            // gives -2000 + 2000 - 700 = -700, which shows the header's last 700. Leaving out the
            // origin would scroll far past the end.
            list->setProperty("contentY", list->property("originY").toReal() + list->property("contentHeight").toReal()
                                              - list->height());
            QQuickItem *last = shownAtEnd(findNamed(page, QStringLiteral("benefitList")), QStringLiteral("权益%1").arg(total - 1));
            // The benefit list sits inside the page's list, so its last item may be at the end of
            // the inner list and still be cut off by the outer one.
            return last && sceneRectOf(list).contains(sceneRectOf(last));
        };
        QTRY_VERIFY_WITH_TIMEOUT(lastBenefitInView(), contentWait);
        QVERIFY2(made() < 100, qPrintable(QString::number(made())));
        QVERIFY2(dotsMade() < 100, qPrintable(QString::number(dotsMade())));
        m_shell->screenshot(QStringLiteral("screen_membership_long"));
        back();
    }

    // A very long diamond log from the service: the page makes items only
    // for the entries on screen, and the last one is reached.
    void longDiamondLog()
    {
        constexpr int total = 10000;
        QJsonArray logs;
        // The numbered marker goes into the time field, which the page shows, so the first and
        // last entries can be told apart by their text.
        for (int i = 0; i < total; ++i)
            logs.append(QJsonObject{{"amount", 1}, {"time", QStringLiteral("流水%1").arg(i)}});
        // The whole reply is replaced here, so the page has to manage with a balance and a log
        // alone.
        Replies::serve("/diamonds", QJsonObject{{"balance", 5}, {"logs", logs}});
        const auto restore = qScopeGuard([] { TestService::instance()->service().clearFaults(); });
        open(Route::account(AccountSection::diamondsName));
        QQuickItem *page = m_shell->currentPage(mineTab);
        const auto made = [page] { return textsStartingWith(page, QStringLiteral("流水")); };
        QTRY_VERIFY_WITH_TIMEOUT(findText(page, QStringLiteral("流水0")), contentWait);
        QVERIFY2(made() < 100, qPrintable(QString::number(made())));

        QVERIFY(shownAtEnd(findNamed(page, QStringLiteral("accountList")), QStringLiteral("流水%1").arg(total - 1)));
        QVERIFY2(made() < 100, qPrintable(QString::number(made())));
        m_shell->screenshot(QStringLiteral("screen_diamond_log_end"));
        back();
    }

    // A very long list of payment methods: the dialog makes items only for
    // the methods on screen, and the last one is reached and orders with it.
    void longPaymentMethods()
    {
        constexpr int total = 10000;
        QJsonObject plans = TaskRunner::run(API::request(QStringLiteral("/plans")));
        QJsonArray methods;
        // The amount range is wide enough to hold the price of the chosen pack, so the limits do
        // not thin out the list.
        for (int i = 0; i < total; ++i)
            methods.append(QJsonObject{{"name", QStringLiteral("通道%1").arg(i)}, {"id", QStringLiteral("pay%1").arg(i)},
                                       {"min_amount", 0}, {"max_amount", 100000000}});
        plans.insert("payment_methods", methods);
        Replies::serve("/plans", plans);
        const auto restore = qScopeGuard([] { TestService::instance()->service().clearFaults(); });
        open(Route::account(AccountSection::walletName));
        auto *screen = top<AccountSection>();
        QVERIFY(screen);
        QQuickItem *page = m_shell->currentPage(mineTab);
        QTRY_VERIFY_WITH_TIMEOUT(screen->showsBuyButton() && findNamed(page, QStringLiteral("buyButton")), contentWait);
        // Tapped where the user sees it, once the page has laid the long list
        // out and no earlier order is still on its way.
        QQuickItem *buy = findNamed(page, QStringLiteral("buyButton"));
        // The button can exist in the item tree while it is disabled or below the edge of the
        // window, and a click there would not reach it.
        QTRY_VERIFY_WITH_TIMEOUT(buy->isVisible() && buy->isEnabled()
                                     && sceneRectOf(m_shell->root()).contains(sceneRectOf(buy)),
                                 contentWait);
        QTRY_VERIFY_WITH_TIMEOUT(restsOnScreen(buy), contentWait);
        m_opened.clear();
        m_shell->click(buy);
        QVERIFY(screen->showMethods());
        QTRY_VERIFY_WITH_TIMEOUT(openPopup(page), contentWait);
        QObject *popup = openPopup(page);
        QTRY_VERIFY(popup->property("height").toReal() > 0);
        auto *dialog = popup->property("contentItem").value<QQuickItem *>();
        const auto made = [dialog] { return textsStartingWith(dialog, QStringLiteral("通道")); };
        QTRY_VERIFY(findText(dialog, QStringLiteral("通道0")));
        QVERIFY2(made() < 100, qPrintable(QString::number(made())));
        // The dialog stays inside the window.
        QVERIFY(sceneRectOf(m_shell->root()).contains(sceneRectOf(dialog)));

        // Scrolls the methods to their end and gives the last one's item, which is then clicked as
        // a user would.
        QQuickItem *last = shownAtEnd(findNamed(dialog, QStringLiteral("methodList")), QStringLiteral("通道%1").arg(total - 1));
        QVERIFY(last);
        QVERIFY2(made() < 100, qPrintable(QString::number(made())));
        m_shell->screenshot(QStringLiteral("screen_payment_methods_end"));
        // Earlier slots have posted orders too, so the count is taken just before the click and
        // must grow by exactly one.
        const int orders = Recorded::count("/order", "POST");
        m_shell->click(last);
        QTRY_VERIFY(!openPopup(page));
        QTRY_COMPARE_WITH_TIMEOUT(Recorded::count("/order", "POST"), orders + 1, contentWait);
        // The newest request is read to see which method was sent. For the last row that must be
        // pay9999; the id of a neighbouring row would mean a reused item kept old data.
        const QJsonObject body = QJsonDocument::fromJson(Recorded::to("/order", "POST").last().body).object();
        QCOMPARE(body.value("payment_method").toString(), QStringLiteral("pay%1").arg(total - 1));
        back();
    }

    // Leaves the invite page open; inviteRecords() goes on from it and closes both pages.
    void inviteWithPoster()
    {
        open(Route::invite(false));
        auto *screen = top<InviteView>();
        QVERIFY(screen);
        QTRY_VERIFY_WITH_TIMEOUT(screen->invitation().has_value(), contentWait);
        QQuickItem *page = m_shell->currentPage(mineTab);
        QQuickItem *poster = findNamed(page, QStringLiteral("invitePoster"));
        // An image without a source has no height by itself, so existing is not enough to show
        // that the poster has its place.
        QVERIFY(poster && poster->height() > 0);
        QVERIFY(findText(page, QStringLiteral("复制分享链接")));
        // The shell's own bar gives way to the screen's.
        QVERIFY(!findNamed(m_shell->window->contentItem(), QStringLiteral("backButton"))
                || findNamed(page, QStringLiteral("backButton")));
        m_shell->screenshot(QStringLiteral("screen_invite"));
    }

    // Has to run before rewardRowsReadWhole(), which registers a friend: the texts expected here
    // are those of an account with no invited friends and no rewards.
    void inviteRecords()
    {
        QQuickItem *page = m_shell->currentPage(mineTab);
        // The page is reached through its button and not through open(), so the expected depth is
        // worked out here in the same way, before the click.
        const int depth = int(nav()->path().size()) + 2;
        m_shell->click(findNamed(page, QStringLiteral("recordsButton")));
        QTRY_VERIFY_WITH_TIMEOUT(m_shell->stackSettled(mineTab, depth), contentWait);
        auto *screen = top<InviteRecordsView>();
        QVERIFY(screen);
        QTRY_VERIFY(findText(m_shell->currentPage(mineTab), QStringLiteral("已邀请 0 人")));
        QVERIFY(findText(m_shell->currentPage(mineTab), QStringLiteral("暂无奖励记录")));
        m_shell->screenshot(QStringLiteral("screen_invite_records"));
        // One step leaves the records, the second the invite page from the slot before.
        back();
        back();
    }

    // A friend registers with the demo account's code: the reward's row
    // shows its whole line on the phone-wide window.
    void rewardRowsReadWhole()
    {
        open(Route::invite(false));
        auto *invite = top<InviteView>();
        QVERIFY(invite);
        QTRY_VERIFY_WITH_TIMEOUT(invite->invitation().has_value(), contentWait);
        // Posted straight to the service as another person's request, so the app stays signed in
        // as the demo account, which is to receive the reward.
        QNetworkRequest request(TestService::instance()->baseURL().resolved(QUrl(QStringLiteral("/api/auth/register"))));
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        // The code from the demo account's own invitation ties the new user to it. The long name
        // makes for a long reward line, which is what the width checks need.
        const QJsonObject body{{"username", QStringLiteral("追剧的新朋友2024")},
                               {"password", QStringLiteral("123456")},
                               {"invite_code", invite->invitation()->code}};
        QNetworkReply *registered = API::network()->post(request, QJsonDocument(body).toJson());
        QTRY_VERIFY_WITH_TIMEOUT(registered->isFinished(), contentWait);
        QCOMPARE(registered->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
        registered->deleteLater();

        const int depth = int(nav()->path().size()) + 2;
        m_shell->click(findNamed(m_shell->currentPage(mineTab), QStringLiteral("recordsButton")));
        QTRY_VERIFY_WITH_TIMEOUT(m_shell->stackSettled(mineTab, depth), contentWait);
        auto *records = top<InviteRecordsView>();
        QVERIFY(records);
        QQuickItem *row = nullptr;
        // The assignment sits inside the retried condition, so the row found is the one used
        // below. Only the end of the text is matched because the line starts with a part that
        // varies. The text class is private to Qt Quick, hence the check by class name.
        QTRY_VERIFY_WITH_TIMEOUT((row = findVisible(m_shell->currentPage(mineTab), [](QQuickItem *item) {
                                      return item->inherits("QQuickText")
                                          && item->property("text").toString().endsWith(
                                              QStringLiteral("邀请 追剧的新朋友2024 获得 100 金币 + 3 天会员"));
                                  })),
                                 contentWait);
        const QString line = row->property("text").toString();
        // True when the text was cut short with an ellipsis or by a line limit.
        QVERIFY2(!row->property("truncated").toBool(), qPrintable(line));
        // The area the text really covers, not the item's size. A text of 340 in an item 300 wide
        // without eliding is not truncated but runs 40 past its item, and only this rectangle
        // shows it.
        const QRectF drawn = row->mapRectToScene(
            QRectF(0, 0, row->property("contentWidth").toDouble(), row->property("contentHeight").toDouble()));
        QVERIFY2(sceneRectOf(m_shell->root()).contains(drawn), qPrintable(line));
        QVERIFY(sceneRectOf(row->parentItem()).contains(drawn));
        m_shell->screenshot(QStringLiteral("screen_invite_rewards"));
        back();
        back();
    }

    // Very long lists of friends and rewards from the service: the page makes
    // items only for the rows on screen, and the last reward is reached.
    void longInviteRecords()
    {
        // Friends come first on the page and rewards after them, so the first friend shows the top
        // of the list and the last reward its very end.
        constexpr int total = 10000;
        QJsonArray agents;
        QJsonArray items;
        for (int i = 0; i < total; ++i) {
            agents.append(QJsonObject{{"name", QStringLiteral("好友%1").arg(i)}, {"time", "12-01"}});
            items.append(QJsonObject{{"time", QStringLiteral("奖励%1").arg(i)}, {"note", "邀请奖励"}});
        }
        Replies::serve("/invite", QJsonObject{{"direct_count", total}, {"agents", agents}});
        Replies::serve("/invite/records", QJsonObject{{"total_coins", 10}, {"total_vip_days", 1}, {"items", items}});
        const auto restore = qScopeGuard([] { TestService::instance()->service().clearFaults(); });
        // Opened directly, without the invite page below it, so a single back() is enough.
        open(Route::inviteRecords());
        QQuickItem *page = m_shell->currentPage(mineTab);
        const auto made = [page] {
            return textsStartingWith(page, QStringLiteral("好友")) + textsStartingWith(page, QStringLiteral("奖励"));
        };
        QTRY_VERIFY_WITH_TIMEOUT(findText(page, QStringLiteral("好友0    12-01")), contentWait);
        // The headline takes the count the service gives, which is set to the length of the list
        // here.
        QVERIFY(findText(page, QStringLiteral("已邀请 %1 人").arg(total)));
        QVERIFY2(made() < 100, qPrintable(QString::number(made())));

        // A row joins its two fields with four spaces, so the last one reads 奖励9999, the gap, then
        // the note.
        QVERIFY(shownAtEnd(findNamed(page, QStringLiteral("recordsList")), QStringLiteral("奖励%1    邀请奖励").arg(total - 1)));
        QVERIFY2(made() < 100, qPrintable(QString::number(made())));
        m_shell->screenshot(QStringLiteral("screen_invite_records_end"));
        back();
    }
};

// Creates the application before the test object's slots run, which initTestCase() needs for its
// setup. The class is declared in this source file, so its generated meta-object code is included
// right after.
QTEST_MAIN(TestScreensCommerce)
#include "tst_screens_commerce.moc"
