// The film grid with a long list: the real library page at 390x844,
// offscreen, drawn by the software scene graph, against the in-process local
// service answering the first list request with 1,000 films at once.
//  1. layout: from the reply's rows entering the model to the first frame
//     that shows cards, and how many cards exist then (the grid is lazy:
//     only the cards in view, plus its cache, should be made);
//  2. scroll: the grid to its end in steps of most of a screen, one frame
//     each, with the resident memory at the start, the middle and the end,
//     then once more from the top, to tell a one-off rise from a steady one.
// Covers point at the service's posters, so the cards load real pictures
// while the grid moves; `--no-covers` leaves them empty. `--films N` answers
// with N films instead.
#include "BenchSupport.h"
#include "AppSetup.h"
#include "Catalog.h"
#include "CatalogFilms.h"
#include "Navigation.h"
#include "TestService.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

Q_IMPORT_QML_PLUGIN(Pomelaro_CorePlugin)
Q_IMPORT_QML_PLUGIN(Pomelaro_ResourcesPlugin)
Q_IMPORT_QML_PLUGIN(Pomelaro_WatchingPlugin)

using namespace std::chrono_literals;
using Fault = LocalService::Fault;
using FaultKind = LocalService::FaultKind;

namespace {
// `--films N` answers with N instead.
int filmCount = 1000;
constexpr double layoutGoalMs = 50;
constexpr QSize windowSize(390, 844);

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t mid = values.size() / 2;
    return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

QByteArray listReply(bool covers)
{
    static const QStringList genres{QStringLiteral("都市"), QStringLiteral("古装"), QStringLiteral("甜宠"),
                                    QStringLiteral("逆袭"), QStringLiteral("悬疑")};
    QJsonArray items;
    for (int id = 1; id <= filmCount; ++id) {
        // The service has posters for its own 64 films; the list reuses them.
        const int poster = (id - 1) % 64 + 1;
        items.append(QJsonObject{
            {"id", id},
            {"title", QStringLiteral("重生之第%1部短剧").arg(id)},
            {"cover", covers ? QStringLiteral("/covers/%1.jpg").arg(poster) : QString()},
            {"ep_count", 20 + id % 60},
            {"tags", QJsonArray{genres[id % genres.size()], genres[(id / 5) % genres.size()]}},
        });
    }
    const QJsonObject body{{"items", items},
                           {"total", filmCount},
                           {"page", 1},
                           {"has_more", false},
                           {"categories", QJsonArray::fromStringList(genres)}};
    return QJsonDocument(body).toJson(QJsonDocument::Compact);
}

int liveCards(QQuickItem *grid)
{
    int count = 0;
    auto *content = grid->property("contentItem").value<QQuickItem *>();
    if (!content)
        return 0;
    for (QQuickItem *child : content->childItems())
        count += QByteArray(child->metaObject()->className()).startsWith("CatalogCard") ? 1 : 0;
    return count;
}
}

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    AppSetup::setIdentity();
    QGuiApplication app(argc, argv);
    AppSetup::configure(app);
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    bool covers = true;
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--no-covers") == 0)
            covers = false;
        else if (std::strcmp(argv[i], "--films") == 0 && i + 1 < argc)
            filmCount = std::max(1, std::atoi(argv[++i]));

    if (!TestService::instance()) {
        std::fprintf(stderr, "the local service did not start\n");
        return 1;
    }
    QTimer::singleShot(5min, &app, [] {
        std::fprintf(stderr, "gave up after 5 minutes\n");
        std::_Exit(2);
    });

    Fault fault;
    fault.kind = FaultKind::RawBody;
    fault.status = 200;
    fault.body = listReply(covers);
    TestService::instance()->service().setFault(QStringLiteral("/catalog"), fault);

    Navigation navigation;
    Catalog catalog(nullptr, QStringLiteral("片库"), QStringLiteral("library"));
    catalog.setNavigation(&navigation);

    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    QQmlComponent component(&engine, catalog.page());
    if (!component.isReady()) {
        std::fprintf(stderr, "the page did not load: %s\n", qPrintable(component.errorString()));
        return 1;
    }
    QQuickWindow window;
    window.resize(windowSize);
    std::unique_ptr<QObject> object(
        component.createWithInitialProperties({{QStringLiteral("screen"), QVariant::fromValue(&catalog)}}));
    auto *page = qobject_cast<QQuickItem *>(object.get());
    auto *grid = page ? page->findChild<QQuickItem *>(QStringLiteral("catalogGrid")) : nullptr;
    if (!grid) {
        std::fprintf(stderr, "no grid on the page: %s\n", qPrintable(component.errorString()));
        return 1;
    }
    page->setParentItem(window.contentItem());
    page->setSize(QSizeF(windowSize));

    QElapsedTimer clock;
    clock.start();
    qint64 swaps = 0;
    qint64 lastSwap = -1;
    // The first frame showing cards after the rows came in.
    qint64 insertAt = -1, insertedAt = -1, laidOutAt = -1;
    int cardsAtFirstFrame = 0;
    QObject::connect(
        &window, &QQuickWindow::frameSwapped, &window,
        [&] {
            ++swaps;
            lastSwap = clock.nsecsElapsed();
            if (insertAt >= 0 && laidOutAt < 0 && liveCards(grid) > 0) {
                laidOutAt = lastSwap;
                cardsAtFirstFrame = liveCards(grid);
            }
        },
        Qt::DirectConnection);
    CatalogFilms *films = catalog.films();
    QObject::connect(films, &QAbstractItemModel::rowsAboutToBeInserted, &window, [&] {
        if (insertAt < 0)
            insertAt = clock.nsecsElapsed();
    });
    QObject::connect(films, &QAbstractItemModel::rowsInserted, &window, [&] {
        if (insertedAt < 0)
            insertedAt = clock.nsecsElapsed();
    });

    window.show();
    if (!waitFor([&] { return swaps > 0; }, 5s)) {
        std::fprintf(stderr, "the window never drew\n");
        return 1;
    }
    settle(100ms);
    const qint64 rssEmpty = residentKB();

    const qint64 appearAt = clock.nsecsElapsed();
    catalog.appear();
    if (!waitFor([&] { return laidOutAt >= 0; }, 20s)) {
        std::fprintf(stderr, "no card was ever shown (%d films, error \"%s\")\n", films->count(),
                     qPrintable(catalog.error()));
        return 1;
    }
    const double layoutMs = double(laidOutAt - insertAt) / 1e6;
    const double insertMs = double(insertedAt - insertAt) / 1e6;
    const double appearMs = double(laidOutAt - appearAt) / 1e6;

    std::printf("Catalog layout: library page %dx%d, software renderer, %s platform, %d films in one reply, "
                "covers %s\n\n",
                windowSize.width(), windowSize.height(), qPrintable(QGuiApplication::platformName()), films->count(),
                covers ? "on" : "off");
    std::printf("rows entering the model -> first frame with cards: %.2f ms (goal under %.0f ms: %s)\n", layoutMs,
                layoutGoalMs, layoutMs < layoutGoalMs ? "met" : "NOT met");
    std::printf("  of which the model insert itself:                %.2f ms\n", insertMs);
    std::printf("appear() -> first frame with cards (request, reply, parse, layout): %.2f ms\n", appearMs);
    std::printf("cards made for the first frame: %d of %d films\n\n", cardsAtFirstFrame, films->count());

    // Covers of the first screen come in, then the baseline.
    settle(500ms);
    const qint64 rssStart = residentKB();

    const double cellHeight = grid->property("cellHeight").toDouble();
    const int cellsInView = cellHeight > 0 ? 2 * (int(std::ceil(grid->height() / cellHeight)) + 1) : 0;

    // To the end, most of a screen per step, one frame per step.
    const double step = grid->height() * 0.9;
    const double startY = grid->property("contentY").toDouble();
    std::vector<double> stepMs;
    int maxCards = liveCards(grid);
    qint64 rssMiddle = 0;
    int cardsMiddle = 0;
    double middleY = 0;
    int steps = 0;
    // The first pass's resident memory at every tenth of the way, unsettled.
    std::vector<qint64> rssTenths;
    // One pass from the top to the end; `checkMiddle` reads the memory halfway.
    const auto scrollDown = [&](bool checkMiddle) {
        const double endY = grid->property("contentHeight").toDouble() + grid->property("originY").toDouble()
            - grid->height();
        for (int guard = 0; guard < 5000 && !grid->property("atYEnd").toBool(); ++guard) {
            const double y = std::min(grid->property("contentY").toDouble() + step, endY);
            const qint64 before = swaps;
            const qint64 start = clock.nsecsElapsed();
            grid->setProperty("contentY", y);
            if (waitFor([&] { return swaps > before; }, 500ms))
                stepMs.push_back(double(lastSwap - start) / 1e6);
            maxCards = std::max(maxCards, liveCards(grid));
            ++steps;
            const double done = endY > startY ? (y - startY) / (endY - startY) : 1;
            while (checkMiddle && rssTenths.size() < 10 && done >= double(rssTenths.size() + 1) / 10)
                rssTenths.push_back(residentKB());
            if (checkMiddle && !rssMiddle && y >= startY + (endY - startY) / 2) {
                settle(500ms);
                rssMiddle = residentKB();
                cardsMiddle = liveCards(grid);
                middleY = y;
            }
            if (y >= endY)
                break;
        }
    };
    scrollDown(true);
    settle(500ms);
    const qint64 rssEnd = residentKB();
    const int cardsEnd = liveCards(grid);
    const bool atEnd = grid->property("atYEnd").toBool();
    const double endY = grid->property("contentY").toDouble();
    maxCards = std::max({maxCards, cardsMiddle, cardsEnd});

    // Back to the top and down once more: memory that keeps growing shows here.
    grid->setProperty("contentY", startY);
    settle(300ms);
    const int firstPassSteps = steps;
    scrollDown(false);
    settle(500ms);
    const qint64 rssSecond = residentKB();
    maxCards = std::max(maxCards, liveCards(grid));
    // What the JavaScript heap still held of the cards gone by.
    engine.collectGarbage();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    settle(200ms);
    const qint64 rssCollected = residentKB();

    std::printf("scroll: %d steps of %.0f px to y %.0f (%s), then back to the top and %d steps down again; "
                "%zu frames\n",
                firstPassSteps, step, endY, atEnd ? "at the end" : "NOT at the end", steps - firstPassSteps,
                stepMs.size());
    std::printf("  step to frame: median %.2f ms, max %.2f ms\n", median(stepMs),
                stepMs.empty() ? 0 : *std::max_element(stepMs.begin(), stepMs.end()));
    std::printf("  live cards: %d at the start, %d in the middle, %d at the end, at most %d "
                "(%d cells fit the view, plus the grid's cache)\n",
                cardsAtFirstFrame, cardsMiddle, cardsEnd, maxCards, cellsInView);
    std::printf("resident memory (VmRSS):\n");
    std::printf("  empty page      %7lld KB\n", rssEmpty);
    std::printf("  start           %7lld KB\n", rssStart);
    std::printf("  first pass, each tenth of the way, unsettled (KB):");
    for (const qint64 kb : rssTenths)
        std::printf(" %lld", kb);
    std::printf("\n");
    std::printf("  middle (y %6.0f) %6lld KB\n", middleY, rssMiddle);
    std::printf("  end (y %6.0f)    %6lld KB   start -> end %+lld KB, middle -> end %+lld KB\n", endY, rssEnd,
                rssEnd - rssStart, rssEnd - rssMiddle);
    std::printf("  end, 2nd pass   %7lld KB   %+lld KB over the first pass\n", rssSecond, rssSecond - rssEnd);
    std::printf("  same, after a JS garbage collection %lld KB (%+lld KB)\n", rssCollected, rssCollected - rssSecond);

    catalog.disappear();
    object.reset();
    return 0;
}
