// The library page with covers scrolled through thousands of films while the
// thread pool is crowded: cards are deleted as the grid moves on while their
// covers are still being scaled on workers, and a scaled copy must never be
// handed to a card that is gone.
#include "AppSetup.h"
#include "Catalog.h"
#include "CatalogFilms.h"
#include "Navigation.h"
#include "TestService.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QThreadPool>
#include <QTimer>
#include <QtQml/QQmlExtensionPlugin>
#include <QtTest>

#include <memory>

Q_IMPORT_QML_PLUGIN(Pomelaro_CorePlugin)
Q_IMPORT_QML_PLUGIN(Pomelaro_ResourcesPlugin)
Q_IMPORT_QML_PLUGIN(Pomelaro_WatchingPlugin)

namespace {
constexpr int settle = 20000; // a hang guard, not a speed check
constexpr int filmCount = 10000;

QByteArray listReply()
{
    QJsonArray items;
    for (int id = 1; id <= filmCount; ++id) {
        // The service has posters for its own 64 films; the list reuses them.
        items.append(QJsonObject{{"id", id},
                                 {"title", QStringLiteral("第%1部").arg(id)},
                                 {"cover", QStringLiteral("/covers/%1.jpg").arg((id - 1) % 64 + 1)},
                                 {"ep_count", 20}});
    }
    return QJsonDocument(QJsonObject{{"items", items}, {"total", filmCount}, {"page", 1}, {"has_more", false}})
        .toJson(QJsonDocument::Compact);
}

int cardsWithCovers(QQuickItem *grid)
{
    int count = 0;
    for (QQuickItem *card : grid->property("contentItem").value<QQuickItem *>()->childItems()) {
        if (!QByteArray(card->metaObject()->className()).startsWith("CatalogCard"))
            continue;
        for (QQuickItem *art : card->findChildren<QQuickItem *>())
            count += QByteArray(art->metaObject()->className()) == "FilmArtwork" && art->property("hasImage").toBool();
    }
    return count;
}
}

class TestCatalogScroll : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The app's own fonts, palette and renderer.
        AppSetup::configure(*qGuiApp);
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        QVERIFY(TestService::instance());
    }

    void scrollToTheEndWhileCoversScale()
    {
        LocalService::Fault fault;
        fault.kind = LocalService::FaultKind::RawBody;
        fault.status = 200;
        fault.body = listReply();
        TestService::instance()->service().setFault(QStringLiteral("/catalog"), fault);

        // Far more workers than cores, so a worker is often preempted halfway
        // through handing a scaled cover back.
        // Far more workers than cores: a worker is often preempted while it
        // hands a scaled cover back, as on a loaded machine.
        QThreadPool *pool = QThreadPool::globalInstance();
        const int threads = pool->maxThreadCount();
        pool->setMaxThreadCount(4 * QThread::idealThreadCount());
        auto restore = qScopeGuard([&] {
            pool->waitForDone();
            pool->setMaxThreadCount(threads);
        });

        Navigation navigation;
        Catalog catalog(nullptr, QStringLiteral("片库"), QStringLiteral("library"));
        catalog.setNavigation(&navigation);
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/"));
        QQmlComponent component(&engine, catalog.page());
        QVERIFY2(component.isReady(), qPrintable(component.errorString()));
        QQuickWindow window;
        window.resize(390, 844);
        std::unique_ptr<QObject> object(
            component.createWithInitialProperties({{QStringLiteral("screen"), QVariant::fromValue(&catalog)}}));
        auto *page = qobject_cast<QQuickItem *>(object.get());
        QVERIFY(page);
        page->setParentItem(window.contentItem());
        page->setSize(QSizeF(390, 844));
        // Each step waits for its own frame and no longer: the workers' hand-overs
        // then meet the grid's deletions as often as a quick scroll makes them.
        const auto nextFrame = [&window] {
            QEventLoop loop;
            connect(&window, &QQuickWindow::frameSwapped, &loop, &QEventLoop::quit);
            QTimer::singleShot(settle, &loop, &QEventLoop::quit);
            QElapsedTimer waited;
            waited.start();
            loop.exec();
            return waited.elapsed() < settle;
        };
        window.show();
        catalog.appear();

        auto *grid = page->findChild<QQuickItem *>(QStringLiteral("catalogGrid"));
        QVERIFY(grid);
        QTRY_COMPARE_WITH_TIMEOUT(catalog.films()->count(), filmCount, settle);
        QTRY_VERIFY_WITH_TIMEOUT(cardsWithCovers(grid) > 0, settle);

        // Most of a screen a frame, to the end.
        const double step = grid->height() * 0.9;
        while (!grid->property("atYEnd").toBool()) {
            const double endY = grid->property("contentHeight").toDouble() + grid->property("originY").toDouble()
                - grid->height();
            grid->setProperty("contentY", std::min(grid->property("contentY").toDouble() + step, endY));
            QVERIFY(nextFrame());
        }
        // The last cards show their covers once the workers are done.
        QTRY_VERIFY_WITH_TIMEOUT(cardsWithCovers(grid) > 0, settle);
        catalog.disappear();
    }
};

QTEST_MAIN(TestCatalogScroll)
#include "tst_catalog_scroll.moc"
