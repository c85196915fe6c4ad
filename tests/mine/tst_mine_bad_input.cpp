// Hostile replies: a 1 MB nickname, markup in chat messages, 10,000
// messages, ids that are text, notices that are not a list. Nothing crashes
// or hangs, and the pages, drawn offscreen, stay usable.
#include "MineTestSupport.h"
#include "MineView.h"
#include "ProfileDestination.h"
#include "SupportConversation.h"

#include <QJsonArray>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

// The QML modules are linked in statically, so their plugin classes must be referenced here;
// without that the pages' imports may not be found.
Q_IMPORT_QML_PLUGIN(Pomelaro_CorePlugin)
Q_IMPORT_QML_PLUGIN(Pomelaro_ResourcesPlugin)
Q_IMPORT_QML_PLUGIN(Pomelaro_WatchingPlugin)
Q_IMPORT_QML_PLUGIN(Pomelaro_MinePlugin)

using namespace MineTest;

namespace {
// Loads a screen's page into a window and draws it once.
struct Drawn {
    // Members are destroyed in reverse order: the item goes first, then the window it is shown in,
    // then the engine that made it. Reordering them would break this.
    QQmlEngine engine;
    QQuickWindow window;
    // setParentItem sets only the visual parent and passes on no ownership, so the pointer here
    // deletes the item.
    std::unique_ptr<QQuickItem> item;

    explicit Drawn(Screen *screen)
    {
        engine.addImportPath(QStringLiteral("qrc:/"));
        window.resize(390, 844);
        QQmlComponent component(&engine, screen->page());
        // The screen is passed as an initial property so that it is set before the page's bindings
        // are first evaluated.
        QObject *made = component.createWithInitialProperties({{"screen", QVariant::fromValue(screen)}});
        if (!made)
            qWarning("%s", qPrintable(component.errorString()));
        // A root object that is no QQuickItem gives null here; drawn() then returns false and the
        // test fails there instead of crashing.
        item.reset(qobject_cast<QQuickItem *>(made));
        if (item) {
            item->setParentItem(window.contentItem());
            item->setSize(QSizeF(390, 844));
        }
        window.show();
    }
    // grabWindow renders a frame and returns it, so a page that can't be drawn shows up as a null
    // image.
    bool drawn() { return item && !window.grabWindow().isNull(); }
};

// Searches depth first through childItems(), the visual tree, because an item's visual parent need
// not be its QObject parent, which findChild follows.
QQuickItem *findNamed(QQuickItem *root, const QString &name)
{
    if (!root)
        return nullptr;
    if (root->objectName() == name)
        return root;
    for (QQuickItem *child : root->childItems()) {
        if (QQuickItem *found = findNamed(child, name))
            return found;
    }
    return nullptr;
}
}

class TestMineBadInput : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(TestService::instance());
        ScenePhase::shared().setPhase(ScenePhase::Active);
    }

    void init()
    {
        TestService::instance()->reset();
    }

    // A nickname of a megabyte: the header elides it and the menu still works.
    void hugeNickname()
    {
        Account account(true);
        OnStack<MineView> view(&account.session);
        // 1 << 19 is 524,288 characters, 1,048,576 bytes in UTF-16 and half as much again in
        // UTF-8.
        const QString huge = QStringLiteral("长").repeated(1 << 19);
        Replies::serve("/account/profile", QJsonObject{{"user", QJsonObject{{"public_id", 1}, {"nickname", huge}, {"bio", huge}}}});
        TaskRunner::run(view->load());
        // The screen keeps the name at full length; shortening it is left to the page's drawing.
        QCOMPARE(view->headerTitle().size(), huge.size());
        Drawn page(view.screen.get());
        QVERIFY(page.drawn());
        view->menuAction("关于我们");
        QCOMPARE(view.nav.depth(), 1);
    }

    // Markup stays text; 10,000 messages with text ids and duplicates merge
    // into one ordered list, and the chat page draws and can still send.
    void hostileMessages()
    {
        Account guest(false);
        QJsonArray messages;
        // Newest first, so the merge has to sort the list and not just append to it.
        for (int id = 10000; id >= 1; --id)
            messages.append(QJsonObject{{"id", id}, {"sender", id % 2 ? "user" : "support"},
                                        {"content", QStringLiteral("<img src=x onerror=alert(1)><b>%1</b>").arg(id)}});
        // An id given as text reads as 0, so this message sorts before all the others.
        messages.append(QJsonObject{{"id", "12"}, {"content", "text id"}});
        messages.append(QJsonObject{{"id", 5}, {"content", "repeat"}});
        // One entry of the wrong type makes the whole poll reply count as empty, which the first
        // count below relies on.
        messages.append("not an object");
        Replies::serve("/chat/open", QJsonObject{{"messages", QJsonArray{QJsonObject{{"id", 1}, {"content", "<b>hi</b>"}}}}});
        Replies::serve("/chat/poll", QJsonObject{{"messages", messages}});
        ProfileDestination screen(&guest.session, QStringLiteral("帮助客服"));
        SupportConversation *chat = screen.chat();
        // Fixes the wait between polls at one second, whatever interval the chat asks for, and
        // still passes the token on so that the wait can be cancelled.
        chat->setSleeper([](std::chrono::milliseconds, CancelToken token) { return sleepFor(std::chrono::milliseconds(1000), token); });
        Drawn page(&screen);
        screen.appear();
        QTRY_VERIFY(chat->enabled());
        // A list holding a non-object counts as empty: only the open's message.
        QTRY_VERIFY(countOf("/chat/poll") >= 1);
        pump(100);
        QCOMPARE(chat->messages()->count(), 1);
        QCOMPARE(chat->messages()->items().first().value("content").toString(), QStringLiteral("<b>hi</b>"));
        // Drops the entry that is no object, so the rest can be merged directly and the 10,000
        // messages tested.
        messages.removeLast();
        chat->merge([&] {
            QList<QJsonObject> list;
            for (const QJsonValue &value : messages)
                list.append(value.toObject());
            return list;
        }());
        // The 10,000 numbered messages plus the one with id 0 make 10,001; the repeated 5 and the
        // opening message's 1 add nothing.
        QCOMPARE(chat->messages()->count(), 10001);   // ids 0 (the text id) and 1-10000
        QCOMPARE(chat->messages()->ids().first(), 0);
        QCOMPARE(chat->lastMessageId(), 10000);
        QVERIFY(page.drawn());
        QQuickItem *list = findNamed(page.item.get(), QStringLiteral("chatMessages"));
        QVERIFY(list);
        // The page's list takes up the new rows in its own time, so the count is waited for.
        QTRY_COMPARE(list->property("count").toInt(), 10001);
        // With the made-up replies gone, the message below is answered by the service itself.
        service().clearFaults();
        chat->setDraft("还在吗");
        TaskRunner::run(chat->sendTask());
        QVERIFY(chat->error().isEmpty());
        screen.disappear();
    }

    // Notices that are not a list, and a site that is no object.
    void hostileNotices_data()
    {
        QTest::addColumn<QByteArray>("body");
        // The reply also holds a usable single notice; the text given for the list still yields no
        // rows.
        QTest::newRow("items a string") << QByteArray(R"({"site":{"notice_items":"x","notice":{"text":"备用"}}})");
        QTest::newRow("items a number") << QByteArray(R"({"site":{"notice_items":7}})");
        QTest::newRow("site a list") << QByteArray(R"({"site":[1,2]})");
        QTest::newRow("not JSON") << QByteArray("<html>oops</html>");
        QTest::newRow("a list") << QByteArray("[1,2,3]");
    }
    void hostileNotices()
    {
        QFETCH(QByteArray, body);
        Account guest(false);
        OnStack<ProfileDestination> screen(&guest.session, QStringLiteral("消息"));
        serveRaw("/site/config", body);
        TaskRunner::run(screen->load());
        QCOMPARE(screen->notices()->count(), 0);
        // With no list to show, the page must still have some text, even when the reply is not
        // JSON at all.
        QVERIFY(!screen->fallbackNotice().isEmpty());
        Drawn page(screen.screen.get());
        QVERIFY(page.drawn());
        // The way to support must work after any of these replies.
        screen->openSupport();
        QCOMPARE(screen.nav.depth(), 1);
    }
};

QTEST_MAIN(TestMineBadInput)
#include "tst_mine_bad_input.moc"
