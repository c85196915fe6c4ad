#include "AppSetup.h"
#include "API.h"
#include "AppFolders.h"
#include "AppPalette.h"
#include "Language.h"
#include "MediaCache.h"
#include "MediaPlayer.h"
#include "PomelaroApp.h"
#include "QtDialogFit.h"
#include "SessionKey.h"
#include "Symbols.h"
#include "TechView.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QImageReader>
#include <QLibraryInfo>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QThreadPool>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

// The screen libraries' pages are loaded by address from the tab stacks.
Q_IMPORT_QML_PLUGIN(Pomelaro_StudioPlugin)
Q_IMPORT_QML_PLUGIN(Pomelaro_MinePlugin)
Q_IMPORT_QML_PLUGIN(Pomelaro_CommercePlugin)

#include <ctime>
#include <dlfcn.h>
#include <memory>
#include <unistd.h>

void AppSetup::setIdentity()
{
    AppFolders::restrictNewFiles();
    QGuiApplication::setApplicationName(QStringLiteral("Pomelaro"));
    QGuiApplication::setOrganizationName(QStringLiteral("Vext"));
    QGuiApplication::setOrganizationDomain(QStringLiteral("vext.com"));
    QGuiApplication::setApplicationDisplayName(QStringLiteral("柚岚短剧"));
}

namespace {
// Set when warmUp() loads the icon font on a worker.
bool s_fontOnWorker = false;

void loadIconFont()
{
    if (!Symbols::loadFont())
        qWarning("The icon font could not be loaded; symbols will not show");
}
}

void AppSetup::configure(QGuiApplication &application)
{
    // Chinese before anything formats a date or a size, whatever the system's.
    Language::install(application);

    // Read when QtQuick.Controls is first imported. Set here rather than
    // through QQuickStyle, so the controls' library is not loaded at start.
    qputenv("QT_QUICK_CONTROLS_STYLE", "Basic");

    QGuiApplication::setPalette(AppPalette::palette());

    QFont font(QStringLiteral("Noto Sans CJK SC"));
    font.setPixelSize(15);
    QGuiApplication::setFont(font);
    if (!s_fontOnWorker)
        loadIconFont();

    if (drawsInSoftware(renderHost(application.platformName())))
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
}

bool AppSetup::drawsInSoftware(const RenderHost &host)
{
    if (host.platform == QLatin1String("offscreen"))
        return true;
    if (host.backendChosen)
        return false;
    return host.softwareGL || !host.gpuNode;
}

AppSetup::RenderHost AppSetup::renderHost(const QString &platform)
{
    RenderHost host;
    host.platform = platform;
    host.backendChosen = qEnvironmentVariableIsSet("QT_QUICK_BACKEND") || qEnvironmentVariableIsSet("QSG_RHI_BACKEND");
    const QByteArray software = qgetenv("LIBGL_ALWAYS_SOFTWARE");
    host.softwareGL = !software.isEmpty() && software != "0" && software.toLower() != "false";
#ifdef Q_OS_LINUX
    // Render nodes for Mesa's and most vendors' drivers; NVIDIA's own
    // driver may run without one.
    host.gpuNode = !QDir(QStringLiteral("/dev/dri")).entryList({QStringLiteral("renderD*")}, QDir::System).isEmpty()
        || QFile::exists(QStringLiteral("/dev/nvidia0"));
#endif
    return host;
}

namespace {
// Maps a QML import's plugin (a path under Qt's QML imports) so that the
// engine finds it loaded; a missing one is simply skipped.
void mapImport(const char *library)
{
    dlopen(QFile::encodeName(QLibraryInfo::path(QLibraryInfo::QmlImportsPath) + QLatin1String(library)).constData(),
           RTLD_LAZY | RTLD_LOCAL);
}

// The controls and layouts that the pages after the first frame import,
// mapped on a worker so the page finds them loaded.
void preloadControls()
{
    QThreadPool::globalInstance()->start([] {
        for (const char *library :
             {"/QtQuick/Templates/libqtquicktemplates2plugin.so", "/QtQuick/Controls/libqtquickcontrols2plugin.so",
              "/QtQuick/Controls/impl/libqtquickcontrols2implplugin.so",
              "/QtQuick/Controls/Basic/libqtquickcontrols2basicstyleplugin.so",
              "/QtQuick/Layouts/libqquicklayoutsplugin.so"})
            mapImport(library);
    });
}
}

void AppSetup::warmUp()
{
    // The application waits for the global pool before it goes.
    // The font database is filled once per process (fontconfig reads its
    // whole configuration) and is safe to use from any thread: filled here,
    // the window's first text finds it ready or waits for the rest.
    s_fontOnWorker = true;
    QThreadPool::globalInstance()->start(loadIconFont);
    // Then the image plugins the first screen reads (the tab icons, the
    // covers): only those, not every format's plugin with its libraries, so
    // the TLS back end, which the feed's first answer waits for, finds the
    // library loader free sooner. (That back end is the requests' thread's,
    // loaded there first.)
    QThreadPool::globalInstance()->start([] {
        mapImport("/QtQml/WorkerScript/libworkerscriptplugin.so");
        for (const char *format : {"svg", "jpeg"}) {
            QBuffer nothing;
            QImageReader(&nothing, format).canRead();
        }
    });
    // Registering QtQuick's types is process-wide and done once; a throwaway
    // engine here does it while the main thread still sets up, instead of
    // the window's engine waiting for it. The first frame imports nothing
    // else: the controls and layouts are registered with the first page.
    QThreadPool::globalInstance()->start([] {
        QQmlEngine engine;
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nQtObject {}\n", QUrl());
    });
}

void AppSetup::start(QGuiApplication &application)
{
    AppFolders::makePrivate();
    API::warmUp();
    warmUp();
    configure(application);
    // The stored token is read on a worker while the window is built.
    SessionKey::preload();
}

QQuickWindow *AppSetup::loadMainWindow(QQmlApplicationEngine &engine, PomelaroApp *app)
{
    // The app's QML modules are compiled in under qrc:/<URI as path>.
    engine.addImportPath(QStringLiteral("qrc:/"));
    // QML images share the app's disk cache; the UI thread's own manager
    // (covers) gets it once the first frame is out.
    MediaCache::install(&engine);
    engine.setInitialProperties({{QStringLiteral("app"), QVariant::fromValue(app)}});
    engine.load(QUrl(QStringLiteral("qrc:/Pomelaro/Shell/Main.qml")));
    const auto roots = engine.rootObjects();
    auto *window = roots.isEmpty() ? nullptr : qobject_cast<QQuickWindow *>(roots.first());
    if (window) {
        AppPalette::apply(window, AppPalette::palette());
        app->attachWindow(window);
        new QtDialogFit(window);
        // The media framework starts on a worker as soon as the first frame
        // is out (not after the page built next), while the feed waits
        // before it asks for its first episode. Only the first frame asks
        // for it; starting a worker is all that happens in the signal.
        auto once = std::make_shared<QMetaObject::Connection>();
        *once = QObject::connect(
            window, &QQuickWindow::frameSwapped, app,
            [once, app] {
                QObject::disconnect(*once);
                MediaPlayer::warmUp();
                // Not before the first frame: loaded then, they held the
                // library loader while the main thread and the TLS back
                // end needed it.
                preloadControls();
                // Making it waits for the CA the requests' thread reads:
                // not before the first frame.
                QMetaObject::invokeMethod(
                    app, [] { MediaCache::install(API::network()); }, Qt::QueuedConnection);
            },
            Qt::DirectConnection);
        // The studio hub's page (with the imports and components it pulls
        // in) is compiled in the background a while after the first frame,
        // once the feed's own page is up: its first selection then only
        // builds it. The component is kept so the compiled type stays cached.
        auto compileOnce = std::make_shared<QMetaObject::Connection>();
        *compileOnce = QObject::connect(
            window, &QQuickWindow::frameSwapped, &engine,
            [compileOnce, &engine] {
                QObject::disconnect(*compileOnce);
                QTimer::singleShot(500, &engine, [&engine] {
                    new QQmlComponent(&engine, TechView::pageUrl(), QQmlComponent::Asynchronous, &engine);
                });
            },
            Qt::QueuedConnection);
    }
    return window;
}

double AppSetup::msSinceProcessStart()
{
    // Field 22 of /proc/self/stat is the start time in clock ticks after boot.
    QFile file(QStringLiteral("/proc/self/stat"));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray stat = file.readAll();
    const qsizetype close = stat.lastIndexOf(')');
    if (close < 0)
        return -1;
    const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
    // After the command name the fields start at number 3.
    if (fields.size() < 20)
        return -1;
    const double startTicks = fields.at(22 - 3).toDouble();
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    const double nowMs = double(now.tv_sec) * 1000.0 + double(now.tv_nsec) / 1e6;
    return nowMs - startTicks * 1000.0 / double(sysconf(_SC_CLK_TCK));
}
