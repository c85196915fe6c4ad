/*
 * Checks how films, episodes and the profile campaign are built from JSON, how routes compare and
 * hash, and how the studio tool and settings page enums map to their texts. The JSON tests feed
 * small literals to the constructors and look at the defaults for absent or mistyped fields.
 * `initTestCase` sets the API base address before any other test runs, and the cover address tests
 * rely on it. The expected texts are exact, so changing a wording or the order of an enum's cases
 * means changing the lists here as well.
 */
#include "API.h"
#include "Models.h"
#include "ProfileCampaign.h"
#include "Route.h"
#include "SettingsPage.h"
#include "StudioTool.h"
#include "StudioWork.h"

#include <QJsonDocument>
#include <QSet>
#include <QtTest>

namespace {
QJsonObject object(const char *json)
{
    // Text that doesn't parse gives an empty object and no error, so a slip in a literal shows up
    // as default values in the model.
    return QJsonDocument::fromJson(json).object();
}
}

class TestModels : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // The cover addresses expected below start with this base, so it has to be in the
        // environment before a test asks for one. Qt Test runs this function once, ahead of the
        // others.
        qputenv("POMELARO_API_BASE", "https://api.example.test");
        QCOMPARE(API::baseURL(), QUrl("https://api.example.test"));
    }

    void filmFromOnlyAnId()
    {
        const Film film(object(R"({"id": 12})"));
        QCOMPARE(film.id, qint64(12));
        QCOMPARE(film.title, QString(""));
        QCOMPARE(film.cover, QString(""));
        QVERIFY(film.tags.isEmpty());
        QCOMPARE(film.count, qint64(0));
        // The last episode starts at 1, unlike the count and the position, which start at 0.
        QCOMPARE(film.lastEpisode, qint64(1));
        QCOMPARE(film.position, qint64(0));
    }

    void filmFields()
    {
        // The title holds markup on purpose of the check below: it has to come back character for
        // character, neither stripped nor escaped.
        const Film film(object(R"({"id": 3, "title": "<b>夜</b>", "cover": "a.jpg", "tags": ["甜宠", "逆袭"],
                                   "ep_count": 80, "ep": 5, "position": 42})"));
        QCOMPARE(film.title, QString("<b>夜</b>"));
        QCOMPARE(film.tags, QStringList({"甜宠", "逆袭"}));
        QCOMPARE(film.count, qint64(80));
        QCOMPARE(film.lastEpisode, qint64(5));
        QCOMPARE(film.position, qint64(42));
    }

    void filmLastEpisode_data()
    {
        QTest::addColumn<QByteArray>("ep");
        QTest::addColumn<qint64>("expected");
        QTest::newRow("0") << QByteArray("0") << qint64(1);
        QTest::newRow("1") << QByteArray("1") << qint64(1);
        // Numbers below 1 are raised to 1, so -3 and 0 both give the first episode, while 5 is
        // kept.
        QTest::newRow("-3") << QByteArray("-3") << qint64(1);
        QTest::newRow("5") << QByteArray("5") << qint64(5);
        // A string is not read as a number, so this gives 1 and not 5.
        QTest::newRow("string 5") << QByteArray("\"5\"") << qint64(1);
    }

    void filmLastEpisode()
    {
        QFETCH(QByteArray, ep);
        QFETCH(qint64, expected);
        const Film film(QJsonDocument::fromJson("{\"id\":1,\"ep\":" + ep + "}").object());
        QCOMPARE(film.lastEpisode, expected);
    }

    void filmTagsMustAllBeStrings()
    {
        // One element that is not a string empties the list; "a" is not kept on its own.
        QVERIFY(Film(object(R"({"tags": ["a", 1]})")).tags.isEmpty());
        QVERIFY(Film(object(R"({"tags": "a"})")).tags.isEmpty());
    }

    void filmEqualityAndHash()
    {
        const Film a(object(R"({"id": 1, "title": "t", "tags": ["x", "y"], "position": 3})"));
        Film b = a;
        QCOMPARE(a, b);
        // Equal films must hash equal, or a QSet or QHash would hold the same film twice.
        // Different films may share a hash, so the test doesn't compare hashes for those.
        QCOMPARE(qHash(a), qHash(b));
        b.position = 4;
        QVERIFY(a != b);
        // The copy is restored first, so that the tags are the one difference in the next check.
        b = a;
        // The same tags in another order make a different film.
        b.tags = {"y", "x"};
        QVERIFY(a != b);
    }

    void coverURL_data()
    {
        QTest::addColumn<QString>("cover");
        QTest::addColumn<qint64>("id");
        QTest::addColumn<QString>("expected");
        // With no cover the address is built from the id, here 42. In the rows below the id is 1
        // and has no part in the result.
        QTest::newRow("empty") << "" << qint64(42) << "https://api.example.test/covers/42.jpg";
        // A bare name is looked up under /covers/, while a path with a leading slash, as in the
        // next row, starts at the root of the host.
        QTest::newRow("bare name") << "x.png" << qint64(1) << "https://api.example.test/covers/x.png";
        QTest::newRow("path") << "/media/c/1.jpg" << qint64(1) << "https://api.example.test/media/c/1.jpg";
        QTest::newRow("https") << "https://cdn.example.org/c.jpg" << qint64(1) << "https://cdn.example.org/c.jpg";
        QTest::newRow("scheme relative") << "//cdn.example.org/c.jpg" << qint64(1) << "https://cdn.example.org/c.jpg";
        QTest::newRow("ftp") << "ftp://cdn.example.org/c.jpg" << qint64(1) << "";
    }

    void coverURL()
    {
        QFETCH(QString, cover);
        QFETCH(qint64, id);
        QFETCH(QString, expected);
        Film film;
        film.id = id;
        film.cover = cover;
        const auto url = film.coverURL();
        // A missing address is compared as an empty string, which is how the ftp row expects none.
        QCOMPARE(url ? url->toString() : QString(), expected);
    }

    void episode()
    {
        const Episode episode(object(R"({"ep": 7, "free": 1, "unlocked": "true", "playable": true})"));
        QCOMPARE(episode.id, qint64(7));
        QVERIFY(episode.free);
        // The string "true" doesn't count as true, while the number 1 does.
        QVERIFY(!episode.unlocked);
        QVERIFY(episode.playable);
        // This episode equals the first although its JSON differs: 2 and 1 both read as true, and
        // an absent "unlocked" reads as false, just as the string did.
        QCOMPARE(Episode(object(R"({"ep": 7, "free": 2, "playable": 1})")), episode);
    }

    void campaignDefaults()
    {
        // No object at all and an object without fields must lead to the same defaults.
        for (const auto &json : {std::optional<QJsonObject>(), std::optional<QJsonObject>(QJsonObject())}) {
            const ProfileCampaign campaign(json);
            QVERIFY(campaign.enabled);
            QVERIFY(campaign.floating);
            QCOMPARE(campaign.title, QString("柚岚短剧会员"));
            QCOMPARE(campaign.subtitle, QString("查看会员套餐与权益"));
            QCOMPARE(campaign.route, Route::account("会员中心"));
        }
    }

    void campaignFields_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QString>("title");
        QTest::addColumn<Route>("route");
        QTest::newRow("false") << QByteArray(R"({"enabled": false})") << false << "柚岚短剧会员" << Route::account("会员中心");
        // A value of the wrong type leaves the default, which is true. The number 0 in the next
        // row does switch the campaign off.
        QTest::newRow("string false") << QByteArray(R"({"enabled": "false"})") << true << "柚岚短剧会员" << Route::account("会员中心");
        QTest::newRow("0") << QByteArray(R"({"enabled": 0})") << false << "柚岚短剧会员" << Route::account("会员中心");
        QTest::newRow("2") << QByteArray(R"({"enabled": 2})") << true << "柚岚短剧会员" << Route::account("会员中心");
        // An empty title is kept as sent; the default title steps in when the key is absent.
        QTest::newRow("empty title") << QByteArray(R"({"title": ""})") << true << "" << Route::account("会员中心");
        QTest::newRow("coin") << QByteArray(R"({"action": "coin"})") << true << "柚岚短剧会员" << Route::account("金币钱包");
        // Actions are compared with their case, so "Coin" is unknown and leads to the default
        // route, as does the number 1 in the last row.
        QTest::newRow("Coin") << QByteArray(R"({"action": "Coin"})") << true << "柚岚短剧会员" << Route::account("会员中心");
        QTest::newRow("invite") << QByteArray(R"({"action": "invite"})") << true << "柚岚短剧会员" << Route::invite(false);
        QTest::newRow("number action") << QByteArray(R"({"action": 1})") << true << "柚岚短剧会员" << Route::account("会员中心");
    }

    void campaignFields()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, enabled);
        QFETCH(QString, title);
        QFETCH(Route, route);
        const ProfileCampaign campaign(QJsonDocument::fromJson(json).object());
        QCOMPARE(campaign.enabled, enabled);
        QCOMPARE(campaign.title, title);
        QCOMPARE(campaign.route, route);
    }

    void routeEquality()
    {
        Film film;
        film.id = 9;
        // `moved` and `tagged` keep the id 9 and differ from `film` in one field each, so a
        // comparison by id alone would fail the checks below.
        Film moved = film;
        moved.position = 30;
        Film tagged = film;
        tagged.tags = {"x"};
        const StudioWork work{QUuid::createUuid(), "t", "海报生图", "png", 1000.5};
        StudioWork retitled = work;
        retitled.title = "u";

        QCOMPARE(Route::watch(film, 1, 0), Route::watch(film, 1, 0));
        QCOMPARE(qHash(Route::watch(film, 1, 0)), qHash(Route::watch(film, 1, 0)));
        QVERIFY(Route::watch(film, 1, 0) != Route::watch(moved, 1, 0));
        QVERIFY(Route::watch(film, 1, 0) != Route::watch(tagged, 1, 0));
        QVERIFY(Route::watch(film, 1, 0) != Route::watch(film, 2, 0));
        QVERIFY(Route::watch(film, 1, 0) != Route::watch(film, 1, 5));
        QCOMPARE(Route::search(), Route::search());
        QCOMPARE(Route::localWorks(), Route::localWorks());
        QVERIFY(Route::search() != Route::localWorks());
        // The text is the same, so the kind of route has to take part in the comparison.
        QVERIFY(Route::account("设置") != Route::profile("设置"));
        QVERIFY(Route::job("") != Route::job("海报生图"));
        QCOMPARE(Route::settings(SettingsPage::bio), Route::settings(SettingsPage::bio));
        QVERIFY(Route::settings(SettingsPage::bio) != Route::settings(SettingsPage::nickname));
        QCOMPARE(Route::studio(StudioTool::poster, "AI生图"), Route::studio(StudioTool::poster, "AI生图"));
        QVERIFY(Route::studio(StudioTool::poster, "AI生图") != Route::studio(StudioTool::style, "AI生图"));
        QVERIFY(Route::studio(StudioTool::poster, "AI生图") != Route::studio(StudioTool::poster, "海报"));
        QCOMPARE(Route::work(work), Route::work(work));
        QVERIFY(Route::work(work) != Route::work(retitled));
        QVERIFY(Route::invite(true) != Route::invite(false));

        const QSet<Route> set{Route::watch(film, 1, 0), Route::watch(film, 1, 0), Route::watch(moved, 1, 0),
                              Route::invite(true), Route::invite(false), Route::inviteRecords()};
        // Six routes go in and the first two are equal, so five stay. This needs the hash and the
        // equality to agree.
        QCOMPARE(set.size(), 5);
    }

    void studioTools()
    {
        // The list must follow the order of `allCases`, since the loop compares by index. A new
        // tool needs its raw value added at the same place.
        const QStringList raws{"海报生图", "照片风格化", "图生视频", "双人拼图", "魔法改图", "故事配音", "故事手稿", "AI换脸"};
        QCOMPARE(StudioTools::allCases().size(), raws.size());
        for (int i = 0; i < raws.size(); ++i) {
            const StudioTool tool = StudioTools::allCases().at(i);
            QCOMPARE(StudioTools::rawValue(tool), raws.at(i));
            // Each raw value has to lead back to the tool it came from.
            QCOMPARE(StudioTools::fromRawValue(raws.at(i)), std::optional<StudioTool>(tool));
            QCOMPARE(StudioTools::artName(tool), "tech_" + StudioTools::key(tool));
        }
        // The card title can differ from the raw value: the poster tool has 海报生图 as its raw value
        // and AI生图 on its card.
        QCOMPARE(StudioTools::cardTitle(StudioTool::poster), QString("AI生图"));
        QCOMPARE(StudioTools::cardTitle(StudioTool::story), QString("AI小说"));
        QCOMPARE(StudioTools::cardTitle(StudioTool::face), QString("AI换脸"));
        QCOMPARE(StudioTools::subtitle(StudioTool::voice), QString("用设备中的声音朗读文字"));
        QCOMPARE(StudioTools::artName(StudioTool::collage), QString("tech_collage"));
        // Raw values match exactly, so card titles, an art name and a raw value with a trailing
        // space are all refused.
        for (const QString &other : {"", "AI生图", "AI小说", "海报生图 ", "tech_poster"})
            QVERIFY2(!StudioTools::fromRawValue(other), qPrintable(other));
        // Eight entries in the set mean that no tool is listed twice.
        QSet<StudioTool> set(StudioTools::allCases().cbegin(), StudioTools::allCases().cend());
        QCOMPARE(set.size(), 8);
    }

    void settingsPages()
    {
        // As with the tools, the order here is that of `allCases`, and each title doubles as the
        // raw value that leads back to its page.
        const QStringList titles{"头像", "昵称", "简介", "绑定手机", "绑定邮箱", "账号找回", "清理缓存", "版本更新", "常见问题"};
        QCOMPARE(SettingsPages::allCases().size(), titles.size());
        for (int i = 0; i < titles.size(); ++i) {
            QCOMPARE(SettingsPages::rawValue(SettingsPages::allCases().at(i)), titles.at(i));
            QCOMPARE(SettingsPages::fromRawValue(titles.at(i)), std::optional(SettingsPages::allCases().at(i)));
        }
        QVERIFY(!SettingsPages::fromRawValue("设置"));
        QCOMPARE(SettingsPages::bindingKey(SettingsPage::phone), QString("phone"));
        // The help page answers "email" too, so the key doesn't tell whether a page is one for
        // binding.
        QCOMPARE(SettingsPages::bindingKey(SettingsPage::help), QString("email"));
        QVERIFY(SettingsPages::isNickname(SettingsPage::nickname) && !SettingsPages::isNickname(SettingsPage::bio));
        QVERIFY(SettingsPages::isProfileEditor(SettingsPage::avatar) && SettingsPages::isProfileEditor(SettingsPage::bio));
        QVERIFY(!SettingsPages::isProfileEditor(SettingsPage::phone));
    }
};

QTEST_GUILESS_MAIN(TestModels)
#include "tst_models.moc"
