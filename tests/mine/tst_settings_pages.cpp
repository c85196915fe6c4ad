// The settings pages against the in-process service: canSave as a table,
// the counters, loading and its guard, saving, bindings, the update page's
// outcomes and the cache size falling after clearing.
#include "API.h"
#include "MediaCache.h"
#include "MineTestSupport.h"
#include "SettingsDestination.h"
#include "StudioWork.h"
#include "WatchPosters.h"

#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QtTest>

using namespace MineTest;

namespace {
// This character is one Unicode scalar and also one UTF-16 unit, so the plain rows have the same
// length under either way of counting. The emoji rows tell the two apart.
QString scalars(int count)
{
    return QStringLiteral("字").repeated(count);
}
}

// SettingsDestination covers all the settings pages, picked by the SettingsPage value. The tests
// share one pattern: build the screen, load it, act on it, then read its note, its flags and the
// requests sent.
class TestSettingsPages : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(TestService::instance());
    }

    void init()
    {
        // Requests from earlier rows are gone after this, which the checks on exact counts and on
        // an empty request list depend on.
        TestService::instance()->reset();
    }

    void canSave_data()
    {
        QTest::addColumn<SettingsPage>("page");
        QTest::addColumn<QString>("draft");
        QTest::addColumn<bool>("allowed");
        QTest::addColumn<QString>("counter");
        // Three emoji joined by two zero-width joiners: 5 scalars, but 8 UTF-16 units and one
        // visible character.
        const QString family = QString::fromUtf8("👨‍👩‍👧"); // five scalars
        QTest::newRow("nickname spaces only") << SettingsPage::nickname << "   " << false << "0 / 24";
        // Counted after trimming: two spaces in front and a space and line break behind drop out,
        // leaving 2.
        QTest::newRow("nickname trimmed") << SettingsPage::nickname << "  小明 \n" << true << "2 / 24";
        QTest::newRow("nickname 24") << SettingsPage::nickname << scalars(24) << true << "24 / 24";
        QTest::newRow("nickname 25") << SettingsPage::nickname << scalars(25) << false << "25 / 24";
        QTest::newRow("nickname 24 with spaces") << SettingsPage::nickname << " " + scalars(24) + " " << true << "24 / 24";
        // 19 + 5 = 24 is still allowed and the next row's 20 + 5 = 25 is not. Counting UTF-16
        // units would give 27 and 28, and visible characters 20 and 21, so both other ways would
        // fail one of the rows.
        QTest::newRow("emoji by scalars, 20+5") << SettingsPage::nickname << scalars(19) + family << true << "24 / 24";
        QTest::newRow("emoji by scalars, 21+5") << SettingsPage::nickname << scalars(20) + family << false << "25 / 24";
        // A bio may be emptied, unlike a nickname, which needs at least one character after
        // trimming.
        QTest::newRow("bio empty") << SettingsPage::bio << "" << true << "0 / 160";
        QTest::newRow("bio 160") << SettingsPage::bio << scalars(160) << true << "160 / 160";
        QTest::newRow("bio 161") << SettingsPage::bio << "\n" + scalars(161) << false << "161 / 160";
        QTest::newRow("avatar kiwi") << SettingsPage::avatar << "kiwi" << true << "0 / 160";
        // Avatar keys are compared with their case, so "Kiwi" is not the known key "kiwi".
        QTest::newRow("avatar Kiwi") << SettingsPage::avatar << "Kiwi" << false << "0 / 160";
        QTest::newRow("avatar unknown") << SettingsPage::avatar << "mango" << false << "0 / 160";
    }
    void canSave()
    {
        QFETCH(SettingsPage, page);
        QFETCH(QString, draft);
        QFETCH(bool, allowed);
        QFETCH(QString, counter);
        Account account(true);
        OnStack<SettingsDestination> screen(&account.session, page);
        screen->setDraft(draft);
        // The draft may be fine already, but saving stays off until the load has finished.
        QVERIFY(!screen->canSave());   // not loaded yet
        TaskRunner::run(screen->load());
        QVERIFY(screen->ready());
        // Set again because loading puts the stored value into the draft and overwrites the one
        // from before.
        screen->setDraft(draft);
        QCOMPARE(screen->canSave(), allowed);
        // The avatar page has no text to count, so the counter column of its rows is not checked.
        if (page != SettingsPage::avatar)
            QCOMPARE(screen->counterText(), counter);
    }

    // Saving sends the trimmed draft under the page's key and goes back.
    void save_data()
    {
        QTest::addColumn<SettingsPage>("page");
        QTest::addColumn<QString>("draft");
        // The key is a column of its own because it does not always match the page: the avatar
        // page sends "avatar_key".
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("sent");
        QTest::newRow("nickname") << SettingsPage::nickname << "  新名字 " << "nickname" << "新名字";
        QTest::newRow("bio") << SettingsPage::bio << "\n你好\n" << "bio" << "你好";
        QTest::newRow("avatar") << SettingsPage::avatar << "grape" << "avatar_key" << "grape";
    }
    void save()
    {
        QFETCH(SettingsPage, page);
        QFETCH(QString, draft);
        QFETCH(QString, key);
        QFETCH(QString, sent);
        Account account(true);
        OnStack<SettingsDestination> screen(&account.session, page);
        // Two pages are pushed so that going back can be seen: a successful save removes the
        // editor and leaves the settings page, a depth of 1.
        screen.nav.push(Route::account("设置"));
        screen.nav.push(Route::settings(page));
        TaskRunner::run(screen->load());
        screen->setDraft(draft);
        TaskRunner::run(screen->save());
        // The load reads from the same path, so the list holds its request too and the save is the
        // last entry.
        const auto patches = requestsTo("/account/profile");
        QCOMPARE(patches.last().method, QStringLiteral("PATCH"));
        // The whole body is compared, which proves that no other field is sent along. The extra
        // parentheses keep the macro from splitting the braces at the comma.
        QCOMPARE(bodyOf(patches.last()), (QJsonObject{{key, sent}}));
        // The session's own copy of the profile has to follow the save, so that other screens
        // reading it see the new value.
        QCOMPARE(account.session.accountProfile().value(key).toString(), sent);
        QCOMPARE(screen.nav.depth(), 1);
        QVERIFY(!screen->busy());
    }

    void saveFails()
    {
        Account account(true);
        OnStack<SettingsDestination> screen(&account.session, SettingsPage::nickname);
        screen.nav.push(Route::settings(SettingsPage::nickname));
        TaskRunner::run(screen->load());
        screen->setDraft("名字");
        // The fault is set after the load because loading and saving use the same path; set
        // earlier, it would stop the load instead.
        Replies::fail("/account/profile", 400, "昵称不合规");
        TaskRunner::run(screen->save());
        QCOMPARE(screen->note(), QStringLiteral("昵称不合规"));
        // The draft survives and the editor stays open, so the user can correct the name and try
        // again.
        QCOMPARE(screen->draft(), QStringLiteral("名字"));
        QCOMPARE(screen.nav.depth(), 1);
    }

    // Editors need an account; a stored key that is no avatar rings nothing.
    void editorLoad()
    {
        // A signed-out load ends with a note and the reload button; it does not become ready.
        Account guest(false);
        OnStack<SettingsDestination> signedOut(&guest.session, SettingsPage::nickname);
        TaskRunner::run(signedOut->load());
        QVERIFY(!signedOut->ready());
        QCOMPARE(signedOut->note(), QStringLiteral("请登录后编辑资料"));
        QVERIFY(signedOut->showsReload());

        Account account(true);
        // A "public_id" is included because a profile without one is refused. "Mango" is the
        // unknown key under test.
        Replies::serve("/account/profile", QJsonObject{{"user", QJsonObject{{"public_id", 7}, {"avatar_key", "Mango"}}}});
        OnStack<SettingsDestination> avatar(&account.session, SettingsPage::avatar);
        TaskRunner::run(avatar->load());
        QVERIFY(avatar->ready());
        // The unknown key stays in the draft as it is, with no replacement chosen, so saving is
        // off until a real avatar is picked.
        QCOMPARE(avatar->draft(), QStringLiteral("Mango"));
        for (const QVariant &cell : avatar->avatars())
            QVERIFY(!cell.toMap().value("selected").toBool());
        QVERIFY(!avatar->canSave());
        avatar->selectAvatar("peach");
        QVERIFY(avatar->canSave());
        QVERIFY(!avatar->showsReload());
    }

    // A load while one runs returns at once; a cancelled one leaves ready and note.
    void loadGuardAndCancel()
    {
        Account account(true);
        OnStack<SettingsDestination> screen(&account.session, SettingsPage::phone);
        // Keeps the first load running, so the second load and the cancellation both meet a busy
        // screen.
        Replies::stall("/account/bindings/phone");
        screen->appear();
        QTRY_VERIFY(screen->busy());
        // Has to return although the first load is still stalled. A second request would hang as
        // well and raise the count to 2.
        TaskRunner::run(screen->load());
        QTRY_COMPARE(countOf("/account/bindings/phone"), 1);
        screen->disappear();
        // Cancelling has to clear the busy flag, or the guard would turn away the next load.
        QTRY_VERIFY(!screen->busy());
        QVERIFY(!screen->ready());
        // Leaving the page is no failure, so no note is shown for it.
        QVERIFY(screen->note().isEmpty());
        QCOMPARE(countOf("/account/bindings/phone"), 1);
    }

    void bindings_data()
    {
        QTest::addColumn<SettingsPage>("page");
        // The replies are raw JSON text, sent to the page exactly as written.
        QTest::addColumn<QString>("reply");
        QTest::addColumn<bool>("status");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("line");
        // An empty object still makes the page ready, but without "bound" there is no status to
        // show.
        QTest::newRow("empty") << SettingsPage::phone << "{}" << false << "" << "";
        QTest::newRow("phone unbound, closed") << SettingsPage::phone << R"({"bound":false,"enabled":false})" << true << "未绑定" << "短信验证暂未开放。";
        QTest::newRow("email unbound, closed") << SettingsPage::email << R"({"bound":false,"enabled":false})" << true << "未绑定" << "邮箱验证暂未开放。";
        // The status and the line are independent: a bound number shows its masked form, and
        // "enabled" being false adds the line about closed verification.
        QTest::newRow("phone bound, closed") << SettingsPage::phone << R"({"bound":true,"masked":"138****8000","enabled":false})" << true << "138****8000" << "短信验证暂未开放。";
        QTest::newRow("email bound, open") << SettingsPage::email << R"({"bound":true,"masked":"d***@x.cn","enabled":true})" << true << "d***@x.cn" << "";
    }
    void bindings()
    {
        QFETCH(SettingsPage, page);
        QFETCH(QString, reply);
        QFETCH(bool, status);
        QFETCH(QString, value);
        QFETCH(QString, line);
        Account account(true);
        OnStack<SettingsDestination> screen(&account.session, page);
        // The last part of the path comes from the page, so this also ties each page to its own
        // binding.
        serveRaw(QStringLiteral("/account/bindings/") + SettingsPages::bindingKey(page), reply.toUtf8());
        TaskRunner::run(screen->load());
        QVERIFY(screen->ready());
        QCOMPARE(screen->showsBindingStatus(), status);
        if (status)
            QCOMPARE(screen->bindingStatus(), value);
        QCOMPARE(screen->bindingNote(), line);
    }

    // The update page's three outcomes; a failed check keeps the address.
    void update()
    {
        // One screen runs through the three loads in order. The second step depends on the address
        // left by the first, so they can't be split or swapped.
        Account account(false);
        OnStack<SettingsDestination> screen(&account.session, SettingsPage::update);
        Replies::serve("/site/config", QJsonObject{{"site", QJsonObject{{"download", QJsonObject{{"ios", "/dl/pm.ipa"}}}}}});
        TaskRunner::run(screen->load());
        QVERIFY(screen->ready());
        QCOMPARE(screen->note(), QStringLiteral("发布页已提供 iOS 安装包。"));
        // The service sends a path without a host, and the screen completes it with the API's base
        // address.
        QCOMPARE(screen->packageURL()->toString(), API::baseURL().toString() + QStringLiteral("/dl/pm.ipa"));

        // A site without "download" counts as a failed check: ready falls, but the address found
        // before is kept.
        Replies::serve("/site/config", QJsonObject{{"site", QJsonObject{{"notice", "x"}}}});
        TaskRunner::run(screen->load());
        QVERIFY(!screen->ready());
        QCOMPARE(screen->note(), QStringLiteral("发布信息暂不可用"));
        QVERIFY(screen->hasPackage());

        Replies::serve("/site/config", QJsonObject{{"site", QJsonObject{{"download", QJsonObject{{"ios", "ftp://x/pm.ipa"}}}}}});
        TaskRunner::run(screen->load());
        // Here the check itself worked and found no usable package, because an ftp address is not
        // accepted. The page is ready and the old address is dropped.
        QVERIFY(screen->ready());
        QCOMPARE(screen->note(), QStringLiteral("目前尚未发布 iOS 安装包。"));
        QVERIFY(!screen->hasPackage());
    }

    void recoveryAndHelpLoadNothing_data()
    {
        QTest::addColumn<SettingsPage>("page");
        QTest::newRow("recovery") << SettingsPage::recovery;
        QTest::newRow("help") << SettingsPage::help;
    }
    void recoveryAndHelpLoadNothing()
    {
        QFETCH(SettingsPage, page);
        Account account(false);
        OnStack<SettingsDestination> screen(&account.session, page);
        TaskRunner::run(screen->load());
        QVERIFY(screen->ready());
        QVERIFY(!screen->showsReload());
        // Not a single request was sent, so these two pages become ready without the service and
        // while signed out.
        QVERIFY(service().requests().isEmpty());
        screen->contactSupport();
        QCOMPARE(screen.nav.path().last(), Route::profile("帮助客服"));
    }

    // A cover fetched through the shared network lands in the disk cache;
    // clearing empties it and the poster cache.
    void cacheSizeFalls()
    {
        // The disk cache has to be attached to the shared network before the cover is fetched, or
        // the fetch would leave nothing on disk to measure.
        MediaCache::install(API::network());
        const QUrl cover(service().mediaBaseURL().toString() + QStringLiteral("/covers/1.jpg"));
        // Empties the posters held in memory, so the cover really is fetched and not answered from
        // an earlier copy.
        WatchPosters::shared().removeAllObjects();
        const QImage image = TaskRunner::run(WatchPosters::shared().image(cover));
        QVERIFY(!image.isNull());
        QVERIFY(!WatchPosters::shared().cachedImage(cover).isNull());
        Account account(false);
        OnStack<SettingsDestination> screen(&account.session, SettingsPage::cache);
        // Waits until the cover is counted on disk, so the size read by the load below is above 0.
        QTRY_VERIFY(MediaCache::usage() > 0);
        TaskRunner::run(screen->load());
        const qint64 before = screen->bytes();
        QVERIFY(before > 0);
        QVERIFY(!screen->sizeText().isEmpty());
        // Stands for the open confirmation dialog; clearing has to close it.
        screen->setConfirmClear(true);
        screen->clearCache();
        QVERIFY(!screen->confirmClear());
        QCOMPARE(screen->note(), QStringLiteral("缓存已清理"));
        // The size has to fall, but it is not required to reach exactly 0.
        QVERIFY(screen->bytes() < before);
        QVERIFY(WatchPosters::shared().cachedImage(cover).isNull());
    }

    // The studio's WAV copies of speech works are part of the cache: counted and cleared.
    void cacheHoldsSpeechCopies()
    {
        Account account(false);
        OnStack<SettingsDestination> screen(&account.session, SettingsPage::cache);
        TaskRunner::run(screen->load());
        // The size before the copy is the baseline, so the test does not depend on what the cache
        // already holds.
        const qint64 without = screen->bytes();
        const QString folder = StudioWork::audioCopyFolder();
        QVERIFY(QDir().mkpath(folder));
        const QString copy = folder + QStringLiteral("/0123abcd.wav");
        QFile file(copy);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(QByteArray(300000, 'w')), 300000);
        // Closing writes out what is still buffered, so the size on disk is the full 300000 bytes
        // when it is read.
        file.close();
        // The size is read while loading, so the new file shows up after another load: the
        // baseline plus exactly 300000.
        TaskRunner::run(screen->load());
        QCOMPARE(screen->bytes(), without + 300000);
        screen->setConfirmClear(true);
        screen->clearCache();
        QCOMPARE(screen->note(), QStringLiteral("缓存已清理"));
        QVERIFY(!QFileInfo::exists(copy));
        // At most the baseline, not equal to it, because clearing may also remove what was there
        // before the copy.
        QVERIFY(screen->bytes() <= without);
    }
};

// Starts the slots above; the generated .moc file has to come after the class, whose declaration
// it needs.
QTEST_MAIN(TestSettingsPages)
#include "tst_settings_pages.moc"
