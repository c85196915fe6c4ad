// The real shell offscreen against the in-process local service: each screen
// is driven the way a user reaches it, waited on until it shows the service's
// content (films, covers, episodes, comments), and saved as a screenshot.
// Any warning fails the step that caused it, but for the media back end's
// complaints about this machine.
#include "UiTestSupport.h"
#include "API.h"
#include "AppSetup.h"
#include "Catalog.h"
#include "Catalogue.h"
#include "CommentsView.h"
#include "FilmArtwork.h"
#include "FrameSink.h"
#include "MediaCache.h"
#include "Navigation.h"
#include "Platform.h"
#include "Playback.h"
#include "Player.h"
#include "PomelaroApp.h"
#include "SessionKey.h"
#include "TaskRunner.h"
#include "TestService.h"
#include "WatchView.h"

#include <QAnimationDriver>
#include <QBasicTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScopeGuard>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

#include <algorithm>
#include <functional>
#include <memory>

Q_IMPORT_QML_PLUGIN(Pomelaro_CorePlugin)
Q_IMPORT_QML_PLUGIN(Pomelaro_ResourcesPlugin)
Q_IMPORT_QML_PLUGIN(Pomelaro_ShellPlugin)
Q_IMPORT_QML_PLUGIN(Pomelaro_WatchingPlugin)

namespace {
// Hang guards, not speed checks: the service answers in milliseconds, covers
// and the first video frame take longer on a loaded machine.
constexpr int contentWait = 15000;
constexpr int frameWait = 20000;

// The film every film-page screen opens; the fixture makes episodes 1-3
// free, gives the demo account episode 4 and locks the rest.
constexpr qint64 pageFilm = 1;
constexpr qint64 lockedEpisode = 5;

// Visible covers under root that show a picture.
int coversShown(QQuickItem *root)
{
    if (!root || !root->isVisible())
        return 0;
    int count = 0;
    if (auto *art = qobject_cast<FilmArtwork *>(root); art && art->hasImage())
        ++count;
    const auto children = root->childItems();
    for (QQuickItem *child : children)
        count += coversShown(child);
    return count;
}

// Grid cards drawn under root.
int cardsShown(QQuickItem *root)
{
    int count = 0;
    findVisible(root, [&count](QQuickItem *item) {
        count += QByteArray(item->metaObject()->className()).startsWith("CatalogCard") ? 1 : 0;
        return false;
    });
    return count;
}

bool anyPopupVisible(QQuickItem *page)
{
    const auto objects = page->findChildren<QObject *>();
    return std::any_of(objects.cbegin(), objects.cend(), [](QObject *object) {
        return object->inherits("QQuickPopup") && object->property("visible").toBool();
    });
}

QQuickItem *contentOf(QObject *popup)
{
    return popup ? popup->property("contentItem").value<QQuickItem *>() : nullptr;
}

// What a player that shows no picture is doing, for the failure message.
QString playbackState(const Playback *model)
{
    const PlayerItem *item = model->displayItem();
    return QStringLiteral("status \"%1\", item %2 (%3), paused %4, at %5 of %6 s")
        .arg(model->status(), item ? item->url().toString() : QStringLiteral("none"))
        .arg(item ? int(item->status()) : -1)
        .arg(model->paused())
        .arg(model->position())
        .arg(model->duration());
}

}

// The steps run in order on one shell, as a user would go: the film page
// opened by the second is the one the next four use.
class TestScreens : public QObject {
    Q_OBJECT

    FastAnimationDriver m_driver;
    std::unique_ptr<UiShell> m_shell;

    Session *session() const { return m_shell->app.session(); }

    // The film page pushed on the home tab.
    WatchView *filmPage() const { return qobject_cast<WatchView *>(m_shell->app.tab(0)->top()); }
    QQuickItem *filmPageItem() const { return m_shell->currentPage(0); }

    static const Catalogue::Film &fixtureFilm() { return *Catalogue::find(int(pageFilm)); }

    // Pushes a search page on the library tab.
    void openSearch(Catalog *&search)
    {
        QCOMPARE(session()->tab(), 2);
        m_shell->app.tab(2)->nav()->push(Route::search());
        QTRY_VERIFY_WITH_TIMEOUT(m_shell->stackSettled(2, 2), contentWait);
        search = qobject_cast<Catalog *>(m_shell->app.tab(2)->top());
    }

    void hotWordsInsideTheWindow()
    {
        const QStringList cut = textsOutside(m_shell->item(QStringLiteral("hotWords")), sceneRectOf(m_shell->root()));
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QLatin1String(", "))));
    }

    // Shows a tab by its bar item; its root catalog then loads.
    Catalog *showCatalogTab(int tab)
    {
        m_shell->click(m_shell->item(QStringLiteral("tabItem_") + TabRoot::keyOf(tab)));
        if (session()->tab() != tab)
            return nullptr;
        return qobject_cast<Catalog *>(m_shell->app.tab(tab)->root());
    }

    // Waits until the model shows a frame of the plain colour.
    static void showsFrameOf(Playback *model, const QColor &colour)
    {
        const auto centre = [model] {
            const QImage frame = model->player() ? model->player()->frameSink()->frame() : QImage();
            return frame.isNull() ? QColor() : frame.pixelColor(frame.width() / 2, frame.height() / 2);
        };
        const auto near = [&colour](const QColor &seen) {
            return seen.isValid() && qAbs(seen.red() - colour.red()) + qAbs(seen.green() - colour.green())
                                             + qAbs(seen.blue() - colour.blue()) < 24;
        };
        QTRY_VERIFY2_WITH_TIMEOUT(model->hasFrame() && near(centre()),
                                  qPrintable(playbackState(model) + QStringLiteral(", centre ") + centre().name()), frameWait);
    }

private slots:
    void initTestCase()
    {
        // Before anything touches the API: it reads its address once.
        QVERIFY(TestService::instance());
        // The demo account: coins to spend, episode 4 of film 1 bought.
        SessionKey::save(TestService::instance()->signInDemo());
        AppSetup::configure(*qGuiApp);
        Orientation::shared().setLandscape(false);
        ScenePhase::shared().setPhase(ScenePhase::Active);
        g_previousHandler = qInstallMessageHandler(recordWarnings);
        m_driver.install();

        m_shell = std::make_unique<UiShell>();
        QVERIFY(m_shell->window);
        QVERIFY(QTest::qWaitForWindowExposed(m_shell->window));
        QVERIFY(session()->signedIn());
        settle();
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join(QLatin1Char('\n'))));
    }

    void cleanupTestCase()
    {
        m_shell.reset();
        settle();
        qInstallMessageHandler(g_previousHandler);
    }

    void init()
    {
        g_warnings.clear();
    }

    void cleanup()
    {
        settle();
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join(QLatin1Char('\n'))));
    }

    // The feed opens on the first film of its first page and plays it, or,
    // when that film has nothing to watch free (the opening is drawn at
    // random), shows its poster and the way to the full drama.
    void homeFeed()
    {
        auto *feed = qobject_cast<WatchView *>(m_shell->app.tab(0)->root());
        QVERIFY(feed && feed->isFeed());
        Playback *model = feed->model();
        QTRY_VERIFY_WITH_TIMEOUT(model->film() && !model->films().isEmpty(), contentWait);
        QCOMPARE(model->film()->id, model->films().first().id);
        QVERIFY(!model->film()->title.isEmpty());
        QTRY_VERIFY2_WITH_TIMEOUT(model->hasFrame() || model->locked(), qPrintable(playbackState(model)), frameWait);
        // The launch tab's page is built in steps: looked up until it is there.
        const auto page = [this] { return m_shell->currentPage(0); };
        if (model->locked()) {
            QVERIFY(feed->showsPoster());
            QTRY_VERIFY_WITH_TIMEOUT(findText(page(), model->status()), contentWait);
            const qint64 id = model->film()->id;
            QTRY_VERIFY_WITH_TIMEOUT(findVisible(page(), [id](QQuickItem *item) {
                auto *art = qobject_cast<FilmArtwork *>(item);
                return art && art->hasImage() && art->film().id == id;
            }), contentWait);
        } else {
            QVERIFY(!feed->showsPoster());
        }
        QTRY_VERIFY_WITH_TIMEOUT(findText(page(), model->film()->title), contentWait);
        QVERIFY(m_shell->item(QStringLiteral("tabBar")));
        m_shell->screenshot(QStringLiteral("screen_feed"));
    }

    // Tapping a channel tab drops the picture and its control bar until the
    // channel's first film plays: the rail and the title stay put meanwhile,
    // so a tap aimed at a button lands on it.
    void overlayStaysPutWithTheControlBar()
    {
        auto *feed = qobject_cast<WatchView *>(m_shell->app.tab(0)->root());
        QVERIFY(feed);
        Playback *model = feed->model();
        QQuickItem *page = m_shell->currentPage(0);
        const auto railSpots = [page] {
            QList<QPointF> spots;
            for (const char *symbol : {"heart.fill", "message.fill", "star.fill", "arrowshape.turn.up.right.fill"}) {
                QQuickItem *button = findVisible(page, [symbol](QQuickItem *item) {
                    return item->property("symbol").toString() == QLatin1String(symbol);
                });
                spots << (button ? button->mapToScene(QPointF(0, 0)) : QPointF(-1, -1));
            }
            return spots;
        };
        const auto controlBar = [page] {
            return findVisible(page, [](QQuickItem *item) { return item->inherits("QQuickSlider"); });
        };

        m_shell->click(findText(page, QStringLiteral("短剧")));
        QCOMPARE(model->channel(), 0);
        QVERIFY(!controlBar());
        const QList<QPointF> hidden = railSpots();
        QVERIFY(!hidden.contains(QPointF(-1, -1)));
        QTRY_VERIFY2_WITH_TIMEOUT(model->hasFrame(), qPrintable(playbackState(model)), frameWait);
        QTRY_VERIFY(controlBar());
        QTRY_VERIFY(findText(page, model->film()->title));
        QCOMPARE(railSpots(), hidden);
        // The shade behind the rail and the title.
        QQuickItem *shade = m_shell->item(QStringLiteral("overlayShade"));
        QVERIFY(shade);
        QVERIFY(shade->mapToScene(QPointF(0, 0)).y() < hidden.first().y());
        m_shell->screenshot(QStringLiteral("screen_feed_playing"));
    }

    // The overlay reads over a white and over a saturated picture: the feed
    // and the film page each play an episode of one plain colour, and the
    // texts over it (the rail, the title, the tags, "全屏观看") are measured
    // against the frame as it is drawn.
    void overlayReadsOverPlainFrames_data()
    {
        QTest::addColumn<QColor>("colour");
        QTest::addColumn<int>("channel");
        QTest::newRow("white") << QColor(Qt::white) << 1;
        QTest::newRow("red") << QColor(Qt::red) << 0;
    }

    void overlayReadsOverPlainFrames()
    {
        QFETCH(QColor, colour);
        QFETCH(int, channel);
        LocalService &service = TestService::instance()->service();
        service.setEpisodeColour(colour);
        const auto movingAgain = qScopeGuard([&service] { service.setEpisodeColour({}); });
        const QString tag = QString::fromLatin1(QTest::currentDataTag());

        auto *feed = qobject_cast<WatchView *>(m_shell->app.tab(0)->root());
        QVERIFY(feed);
        QQuickItem *feedPage = m_shell->currentPage(0);
        m_shell->click(findText(feedPage, feed->channelTitles().at(channel)));
        QCOMPARE(feed->model()->channel(), channel);
        showsFrameOf(feed->model(), colour);
        QTRY_VERIFY(findText(feedPage, feed->model()->film()->title));
        QTRY_VERIFY(findText(feedPage, feed->tagsText()));
        m_shell->screenshot(QStringLiteral("screen_feed_") + tag);

        Film film;
        film.id = pageFilm;
        m_shell->app.tab(0)->nav()->push(Route::watch(film, 1, 0));
        QTRY_VERIFY_WITH_TIMEOUT(m_shell->stackSettled(0, 2), contentWait);
        WatchView *view = filmPage();
        QVERIFY(view);
        showsFrameOf(view->model(), colour);
        QTRY_VERIFY(findText(filmPageItem(), fixtureFilm().title));
        QTRY_VERIFY(findText(filmPageItem(), QStringLiteral("全屏观看")));
        m_shell->screenshot(QStringLiteral("screen_film_page_") + tag);
        m_shell->app.tab(0)->nav()->pop();
        QTRY_VERIFY(m_shell->stackSettled(0, 1));
    }

    void filmPageShowsItsFilm()
    {
        Film film;
        film.id = pageFilm;
        m_shell->app.tab(0)->nav()->push(Route::watch(film, 1, 0));
        QTRY_VERIFY_WITH_TIMEOUT(m_shell->stackSettled(0, 2), contentWait);
        WatchView *view = filmPage();
        QVERIFY(view && !view->isFeed());
        Playback *model = view->model();
        QTRY_VERIFY_WITH_TIMEOUT(model->episodes().size() == fixtureFilm().episodeCount, contentWait);
        QCOMPARE(view->filmTitle(), fixtureFilm().title);
        QCOMPARE(model->ep(), 1);
        QTRY_VERIFY2_WITH_TIMEOUT(model->hasFrame(), qPrintable(playbackState(model)), frameWait);
        QTRY_VERIFY(findText(filmPageItem(), fixtureFilm().title));
        QTRY_VERIFY(findText(filmPageItem(), view->linkText()));
        // Watching hides the tab bar.
        QVERIFY(!m_shell->item(QStringLiteral("tabBar")));
        m_shell->screenshot(QStringLiteral("screen_film_page"));
        // Paused from its control bar: the sheets and wide mode that follow
        // would otherwise race the episode's end, after which the page moves
        // on to a locked episode without a picture.
        m_shell->click(findVisible(filmPageItem(), [](QQuickItem *item) {
            return item->property("name").toString() == QLatin1String("pause.fill");
        }));
        QVERIFY(model->paused());
        QTRY_VERIFY(findVisible(filmPageItem(), [](QQuickItem *item) {
            return item->property("name").toString() == QLatin1String("play.fill");
        }));
    }

    void commentsSheet()
    {
        WatchView *view = filmPage();
        QVERIFY(view);
        QQuickItem *page = filmPageItem();
        m_shell->click(findVisible(page, [](QQuickItem *item) { return item->property("symbol").toString() == "message.fill"; }));
        QCOMPARE(view->panel(), int(WatchView::Comments));
        auto *comments = qobject_cast<CommentsView *>(view->commentsView());
        QVERIFY(comments);
        QTRY_VERIFY_WITH_TIMEOUT(comments->loadedPage() == 1 && !comments->loading(), contentWait);
        QVERIFY(comments->lines()->count() > 0);
        QTRY_VERIFY_WITH_TIMEOUT(openPopup(page), contentWait);
        QQuickItem *sheet = contentOf(openPopup(page));
        QQuickItem *list = findVisible(sheet, [](QQuickItem *item) { return item->objectName() == "commentsList"; });
        QVERIFY(list);
        QTRY_COMPARE_WITH_TIMEOUT(list->property("count").toInt(), comments->lines()->count(), contentWait);
        // The first row is drawn with the service's words.
        QTRY_VERIFY_WITH_TIMEOUT(findText(list, comments->lines()->value(0, "content").toString()), contentWait);
        QVERIFY(findText(list, comments->lines()->value(0, "header").toString()));
        m_shell->screenshot(QStringLiteral("screen_comments_sheet"));

        m_shell->click(findVisible(sheet, [](QQuickItem *item) { return item->objectName() == "closeButton"; }));
        QTRY_COMPARE(view->panel(), int(WatchView::NoPanel));
        QTRY_VERIFY(!anyPopupVisible(page));
    }

    // A comment with a very long list of replies: the sheet makes items only
    // for the lines on screen, and the last reply is reached.
    void longReplies()
    {
        constexpr int total = 10000;
        QJsonArray replies;
        for (int i = 0; i < total; ++i)
            replies.append(QJsonObject{{"nickname", "路人"}, {"source", "local"}, {"content", QStringLiteral("回复%1").arg(i)}});
        const QJsonObject comment{{"nickname", "楼主"}, {"source", "local"}, {"content", "一楼"}, {"replies", replies}};
        Replies::serve(QStringLiteral("/comments/%1").arg(pageFilm), QJsonObject{{"items", QJsonArray{comment}}, {"total", 1}});
        const auto restore = qScopeGuard([] { TestService::instance()->service().clearFaults(); });
        WatchView *view = filmPage();
        QVERIFY(view);
        QQuickItem *page = filmPageItem();
        m_shell->click(findVisible(page, [](QQuickItem *item) { return item->property("symbol").toString() == "message.fill"; }));
        QTRY_VERIFY_WITH_TIMEOUT(openPopup(page), contentWait);
        QQuickItem *sheet = contentOf(openPopup(page));
        const auto made = [sheet] { return textsStartingWith(sheet, QStringLiteral("回复")); };
        QTRY_VERIFY_WITH_TIMEOUT(findText(sheet, QStringLiteral("一楼")) && findText(sheet, QStringLiteral("回复0")), contentWait);
        QVERIFY2(made() < 100, qPrintable(QString::number(made())));

        QVERIFY(shownAtEnd(findNamed(sheet, QStringLiteral("commentsList")), QStringLiteral("回复%1").arg(total - 1)));
        QVERIFY2(made() < 100, qPrintable(QString::number(made())));
        m_shell->screenshot(QStringLiteral("screen_comments_long_replies"));
        m_shell->click(findNamed(sheet, QStringLiteral("closeButton")));
        QTRY_COMPARE(view->panel(), int(WatchView::NoPanel));
        QTRY_VERIFY(!anyPopupVisible(page));
    }

    // Escape closes either sheet of the watch screen, its panel follows, and
    // the sheet opens again afterwards.
    void sheetsCloseWithEscape()
    {
        WatchView *view = filmPage();
        QVERIFY(view);
        QQuickItem *page = filmPageItem();
        const std::function<QQuickItem *()> commentsButton = [page] {
            return findVisible(page, [](QQuickItem *item) { return item->property("symbol").toString() == "message.fill"; });
        };
        const std::function<QQuickItem *()> episodesButton = [page, view] { return findText(page, view->linkText()); };
        for (const auto &opener : {commentsButton, episodesButton, commentsButton}) {
            QTRY_VERIFY(opener());
            m_shell->click(opener());
            QVERIFY(view->panel() != int(WatchView::NoPanel));
            QTRY_VERIFY_WITH_TIMEOUT(openPopup(page), contentWait);
            QTest::keyClick(m_shell->window, Qt::Key_Escape);
            QTRY_COMPARE(view->panel(), int(WatchView::NoPanel));
            QTRY_VERIFY(!anyPopupVisible(page));
        }
    }

    void wideMode()
    {
        WatchView *view = filmPage();
        QVERIFY(view);
        m_shell->click(findText(filmPageItem(), QStringLiteral("全屏观看")));
        QVERIFY(view->wide());
        QTRY_COMPARE(m_shell->window->size(), QSize(844, 390));
        QTRY_COMPARE(filmPageItem()->width(), 844.0);
        // The picture stays; the rail and info give way to it.
        QTRY_VERIFY_WITH_TIMEOUT(view->model()->hasFrame(), frameWait);
        QVERIFY(!findText(filmPageItem(), fixtureFilm().title));
        QVERIFY(findText(filmPageItem(), view->episodeText()));
        m_shell->screenshot(QStringLiteral("screen_wide_mode"));

        view->goBack();
        QVERIFY(!view->wide());
        QTRY_COMPARE(m_shell->window->size(), QSize(390, 844));
        QCOMPARE(m_shell->app.tab(0)->nav()->depth(), 1);
    }

    void episodeSheet()
    {
        WatchView *view = filmPage();
        QVERIFY(view);
        QQuickItem *page = filmPageItem();
        QTRY_VERIFY(findText(page, view->linkText()));
        m_shell->click(findText(page, view->linkText()));
        QCOMPARE(view->panel(), int(WatchView::Episodes));
        QTRY_VERIFY_WITH_TIMEOUT(openPopup(page), contentWait);
        QQuickItem *sheet = contentOf(openPopup(page));
        QVERIFY(findText(sheet, fixtureFilm().title));
        const auto row = [sheet](qint64 ep) {
            return findVisible(sheet, [ep](QQuickItem *item) {
                return item->inherits("QQuickItemDelegate") && item->property("modelData").toMap().value("id").toLongLong() == ep;
            });
        };
        QTRY_VERIFY(row(lockedEpisode));
        // The bought episode plays without a price; a locked one shows it.
        const QString price = QString::number(fixtureFilm().price) + QStringLiteral(" 金币");
        QVERIFY(findText(row(1), QStringLiteral("第 1 集")));
        QVERIFY(!findText(row(4), price));
        QVERIFY(findText(row(lockedEpisode), price));
        m_shell->screenshot(QStringLiteral("screen_episode_sheet"));
    }

    // Picking a locked episode, then its status button, asks before spending coins.
    void unlockDialog()
    {
        WatchView *view = filmPage();
        QVERIFY(view);
        QQuickItem *page = filmPageItem();
        QQuickItem *sheet = contentOf(openPopup(page));
        QVERIFY(sheet);
        m_shell->click(findVisible(sheet, [](QQuickItem *item) {
            return item->inherits("QQuickItemDelegate")
                   && item->property("modelData").toMap().value("id").toLongLong() == lockedEpisode;
        }));
        Playback *model = view->model();
        QTRY_VERIFY_WITH_TIMEOUT(model->ep() == lockedEpisode && model->locked(), contentWait);
        QTRY_VERIFY(!anyPopupVisible(page));
        QTRY_VERIFY(findText(page, model->status()));
        m_shell->click(findText(page, model->status()));
        QVERIFY(view->confirm());
        QTRY_VERIFY_WITH_TIMEOUT(openPopup(page), contentWait);
        QObject *dialog = openPopup(page);
        QVERIFY(dialog->inherits("QQuickDialog"));
        QCOMPARE(dialog->property("title").toString(), QStringLiteral("解锁第 %1 集").arg(lockedEpisode));
        const QString confirmText = QStringLiteral("确认使用 %1 金币").arg(fixtureFilm().price);
        QVERIFY(findButton(dialog->property("footer").value<QQuickItem *>(), confirmText));
        m_shell->screenshot(QStringLiteral("screen_unlock_dialog"));

        // Cancelled: nothing spent, the episode stays locked.
        m_shell->click(findButton(dialog->property("footer").value<QQuickItem *>(), QStringLiteral("取消")));
        QTRY_VERIFY(!view->confirm());
        QTRY_VERIFY(!anyPopupVisible(page));
        QVERIFY(model->locked());
        QCOMPARE(TestService::instance()->service().coins(LocalService::demoUsername), LocalService::demoCoins);

        m_shell->app.tab(0)->nav()->pop();
        QTRY_VERIFY(m_shell->stackSettled(0, 1));
    }

    void theaterTab()
    {
        Catalog *theater = showCatalogTab(1);
        QVERIFY(theater);
        QTRY_VERIFY_WITH_TIMEOUT(!theater->busy() && theater->films()->count() > 0 && theater->showsHero(), contentWait);
        QQuickItem *page = m_shell->currentPage(1);
        QTRY_VERIFY(findText(page, theater->hero()->title));
        QTRY_VERIFY_WITH_TIMEOUT(cardsShown(page) > 0, contentWait);
        QTRY_VERIFY(findText(page, theater->films()->at(0).title));
        // The featured film's cover and the first cards'.
        QTRY_VERIFY_WITH_TIMEOUT(coversShown(page) >= 3, contentWait);
        m_shell->screenshot(QStringLiteral("screen_theater"));
        // The hero keeps the cover's subject (its white number) whole: no
        // part of it reaches the card's top edge.
        QQuickItem *art = m_shell->item(QStringLiteral("heroArtwork"));
        QVERIFY(art);
        const QRect hero = sceneRectOf(art).toRect();
        QImage shot;
        const auto whiteIn = [&shot](int y, int left, int right) {
            int count = 0;
            for (int x = left; x < right; ++x) {
                const QColor colour = shot.pixelColor(x, y);
                count += colour.red() > 230 && colour.green() > 230 && colour.blue() > 230;
            }
            return count;
        };
        const auto subjectRows = [&] {
            int rows = 0;
            for (int y = hero.top() + 4; y < hero.center().y(); ++y)
                rows += whiteIn(y, hero.left() + 12, hero.right() - 12) > 0;
            return rows;
        };
        // Waits for the cover's picture itself to be drawn in the hero.
        QTRY_VERIFY2_WITH_TIMEOUT((shot = m_shell->window->grabWindow(), subjectRows() > 0),
                                  "no subject drawn in the hero's upper half", contentWait);
        QCOMPARE(whiteIn(hero.top() + 4, hero.left() + 12, hero.right() - 12), 0);
    }

    void libraryTab()
    {
        Catalog *library = showCatalogTab(2);
        QVERIFY(library);
        QTRY_VERIFY_WITH_TIMEOUT(!library->busy() && library->films()->count() > 0, contentWait);
        // The app's own "热门" first, then the service's categories.
        QVERIFY(library->categoryChoices().size() > 1);
        QQuickItem *page = m_shell->currentPage(2);
        QTRY_VERIFY(findText(page, library->categoryChoices().at(1)));
        QTRY_VERIFY_WITH_TIMEOUT(cardsShown(page) >= 4, contentWait);
        QTRY_VERIFY(findText(page, library->films()->at(0).title));
        QTRY_VERIFY_WITH_TIMEOUT(coversShown(page) >= 4, contentWait);
        m_shell->screenshot(QStringLiteral("screen_library"));
    }

    // Opened from the library's search button, the search page takes the
    // keys at once: typing needs no tap on its field.
    void searchPageTakesTheKeys()
    {
        QCOMPARE(session()->tab(), 2);
        m_shell->click(findNamed(m_shell->currentPage(2), QStringLiteral("searchButton")));
        QTRY_VERIFY_WITH_TIMEOUT(m_shell->stackSettled(2, 2), contentWait);
        auto *search = qobject_cast<Catalog *>(m_shell->app.tab(2)->top());
        QVERIFY(search);
        QQuickItem *field = findNamed(m_shell->currentPage(2), QStringLiteral("searchField"));
        QVERIFY(field);
        QTRY_VERIFY(field->hasActiveFocus());
        for (char c : QByteArrayLiteral("abc"))
            QTest::keyClick(m_shell->window, c);
        QCOMPARE(search->input(), QStringLiteral("abc"));
        m_shell->app.tab(2)->nav()->pop();
        QTRY_VERIFY(m_shell->stackSettled(2, 1));
    }

    void searchResults()
    {
        Catalog *search = nullptr;
        openSearch(search);
        QVERIFY(search);
        Navigation *nav = m_shell->app.tab(2)->nav();
        QTRY_VERIFY_WITH_TIMEOUT(!search->words().isEmpty(), contentWait);
        // Every hot word shows whole inside the window.
        QQuickItem *searchPage = m_shell->currentPage(2);
        for (const QString &hot : search->words())
            QTRY_VERIFY2(findText(searchPage, hot), qPrintable(hot));
        hotWordsInsideTheWindow();
        m_shell->screenshot(QStringLiteral("screen_search_words"));

        const QString word = QStringLiteral("重生");
        search->setInput(word);
        search->submitSearch();
        QTRY_VERIFY_WITH_TIMEOUT(!search->busy() && search->query() == word && search->films()->count() > 0, contentWait);
        // Every hit matches the word in its title or its tags.
        for (const Film &film : search->films()->films())
            QVERIFY2(film.title.contains(word) || film.tags.contains(word), qPrintable(film.title));
        QQuickItem *page = m_shell->currentPage(2);
        QTRY_VERIFY(findText(page, search->foundLine()));
        QTRY_VERIFY_WITH_TIMEOUT(cardsShown(page) >= 2, contentWait);
        QTRY_VERIFY(findText(page, search->films()->at(0).title));
        QTRY_VERIFY_WITH_TIMEOUT(coversShown(page) >= 2, contentWait);
        m_shell->screenshot(QStringLiteral("screen_search_results"));

        nav->pop();
        QTRY_VERIFY(m_shell->stackSettled(2, 1));
    }

    // A very long hot-word list from the service: the search page makes items
    // only for the lines of words on screen; the last word is reached, and
    // tapping it searches it.
    void longHotWordList()
    {
        constexpr int total = 10000;
        QJsonArray words;
        for (int i = 0; i < total; ++i)
            words.append(QStringLiteral("热词%1").arg(i));
        Replies::serve(QStringLiteral("/hotwords"), QJsonObject{{"items", words}});
        const auto restore = qScopeGuard([] { TestService::instance()->service().clearFaults(); });
        Catalog *search = nullptr;
        openSearch(search);
        QVERIFY(search);
        Navigation *nav = m_shell->app.tab(2)->nav();
        QQuickItem *page = m_shell->currentPage(2);
        const auto made = [page] { return textsStartingWith(page, QStringLiteral("热词")); };
        QTRY_VERIFY_WITH_TIMEOUT(findText(page, QStringLiteral("热词0")), contentWait);
        QVERIFY2(made() < 100, qPrintable(QString::number(made())));

        const QString last = QStringLiteral("热词%1").arg(total - 1);
        QQuickItem *word = shownAtEnd(findNamed(page, QStringLiteral("hotWords")), last);
        QVERIFY(word);
        QVERIFY2(made() < 100, qPrintable(QString::number(made())));
        hotWordsInsideTheWindow();
        m_shell->screenshot(QStringLiteral("screen_search_long_words"));
        m_shell->click(word);
        QTRY_COMPARE(search->query(), last);
        QCOMPARE(search->input(), last);

        nav->pop();
        QTRY_VERIFY(m_shell->stackSettled(2, 1));
    }

    // The personal lists have no screen of the shell yet: the list's own
    // page is shown in a phone-sized window of its own.
    void personalList()
    {
        const QList<qint64> liked{12, 20};
        for (qint64 id : liked)
            TaskRunner::run(API::request(QStringLiteral("/video/%1/like").arg(id), {}, QStringLiteral("PUT"),
                                         QJsonObject{{"liked", true}}));

        Navigation nav;
        Catalog likes(session(), QStringLiteral("我的内容"), QStringLiteral("/likes"));
        likes.setNavigation(&nav);
        QQmlComponent component(&m_shell->engine, likes.page());
        QVERIFY2(component.isReady(), qPrintable(component.errorString()));
        QQuickWindow window;
        window.setColor(Qt::black);
        window.resize(390, 844);
        std::unique_ptr<QObject> object(
            component.createWithInitialProperties({{QStringLiteral("screen"), QVariant::fromValue(&likes)}}));
        QVERIFY2(object, qPrintable(component.errorString()));
        auto *page = qobject_cast<QQuickItem *>(object.get());
        QVERIFY(page);
        page->setParentItem(window.contentItem());
        page->setSize(QSizeF(390, 844));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        likes.appear();

        QTRY_VERIFY_WITH_TIMEOUT(!likes.busy() && likes.films()->count() == liked.size(), contentWait);
        // Latest like first.
        QCOMPARE(likes.films()->at(0).id, liked.last());
        QCOMPARE(likes.films()->at(1).id, liked.first());
        QTRY_COMPARE_WITH_TIMEOUT(cardsShown(page), int(liked.size()), contentWait);
        QTRY_VERIFY(findText(page, Catalogue::find(int(liked.first()))->title));
        QTRY_COMPARE_WITH_TIMEOUT(coversShown(page), int(liked.size()), contentWait);
        UiShell::saveScreenshot(window.grabWindow(), QStringLiteral("screen_personal_likes"));

        likes.disappear();
        object.reset();
    }

    // After the session on the feed, the film page and the lists, everything
    // the app made in its folders is the user's alone, the network cache's
    // folders and files included.
    void everythingMadeIsPrivate()
    {
        const FolderWalk walk = walkFolders(appFolders());
        QVERIFY2(walk.notPrivate.isEmpty(), qPrintable(walk.notPrivate.join(QLatin1Char('\n'))));
        const QString cache = QDir::cleanPath(MediaCache::directory()) + QLatin1Char('/');
        QVERIFY(std::any_of(walk.files.cbegin(), walk.files.cend(),
                            [&cache](const QString &file) { return file.startsWith(cache); }));
    }
};

int main(int argc, char *argv[])
{
    AppSetup::setIdentity();
    useOwnAppFolders(argv[0]);
    QGuiApplication application(argc, argv);
    TestScreens test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_screens.moc"
