#include "AppSetup.h"
#include "DeepLinkChannel.h"
#include "FrameSink.h"
#include "MemoryTour.h"
#include "Playback.h"
#include "Player.h"
#include "PomelaroApp.h"
#include "SessionKey.h"
#include "WatchView.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>

#include <atomic>
#include <malloc.h>
#include <cstdio>
#include <ctime>
#include <memory>

Q_IMPORT_QML_PLUGIN(Pomelaro_CorePlugin)
Q_IMPORT_QML_PLUGIN(Pomelaro_ResourcesPlugin)
Q_IMPORT_QML_PLUGIN(Pomelaro_ShellPlugin)
Q_IMPORT_QML_PLUGIN(Pomelaro_WatchingPlugin)

namespace {
long long monotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}
}

int main(int argc, char *argv[])
{
    // Large blocks (covers, textures, frames) go back to the system when freed:
    // with glibc's sliding threshold they stay in the heap after every tab.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    mallopt(M_TRIM_THRESHOLD, 128 * 1024);
    AppSetup::setIdentity();
    QGuiApplication application(argc, argv);

    // For the start-up benchmark: report the first frame on screen and quit,
    // or report it and quit at the home feed's first video picture.
    // For the memory benchmark: the tour (MemoryTour) from the feed's first
    // picture.
    const bool memoryTour = application.arguments().contains(QStringLiteral("--memory-tour"));
    const bool feedFrameExit = application.arguments().contains(QStringLiteral("--feed-frame-exit"));
    const bool firstFrameExit = feedFrameExit || memoryTour || application.arguments().contains(QStringLiteral("--first-frame-exit"))
        || qEnvironmentVariableIsSet("POMELARO_FIRST_FRAME_EXIT");

    // A second start hands its link to the running app and leaves. The
    // benchmark uses a channel of its own so a running app is not disturbed.
    const QString channelName = firstFrameExit
        ? DeepLinkChannel::defaultName() + QStringLiteral("-bench-") + QString::number(QCoreApplication::applicationPid())
        : DeepLinkChannel::defaultName();
    const QString link = DeepLinkChannel::linkFromArguments(application.arguments());
    // Before anything else: of starts close together exactly one becomes the
    // app, and the others hand their links to it even while it is still
    // building its window. Nothing may start before this: a start that hands
    // over leaves at once, and a worker still running then would outlive the
    // application object.
    DeepLinkChannel channel(channelName);
    if (channel.start(link) == DeepLinkChannel::Start::HandedOver)
        return 0;
    AppSetup::start(application);

    PomelaroApp app;
    QQmlApplicationEngine engine;
    QQuickWindow *window = AppSetup::loadMainWindow(engine, &app);
    if (!window)
        return 1;
    QObject::connect(&channel, &DeepLinkChannel::linkReceived, &app, [&app, window](const QString &received) {
        app.handleOpenURL(received);
        window->raise();
        window->requestActivate();
    });
    if (!link.isEmpty())
        app.handleOpenURL(link);
    // Links handed over while the window was built come after this start's own.
    channel.deliverLinks();

    if (firstFrameExit) {
        // Swapped on the render thread with some render loops: take the time
        // there, quit through the event loop.
        QObject::connect(
            window, &QQuickWindow::frameSwapped, window,
            [stays = feedFrameExit || memoryTour] {
                static std::atomic_bool reported = false;
                if (reported.exchange(true))
                    return;
                std::printf("first frame: %.1f ms\nfirst frame clock: %lld\n", AppSetup::msSinceProcessStart(),
                            monotonicNs());
                std::fflush(stdout);
                if (!stays)
                    QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
            },
            Qt::DirectConnection);
    }
    if (feedFrameExit || memoryTour) {
        // The feed's picture counts once its player's sink holds one. The
        // home tab's root screen is made at once; its page after the first frame.
        auto *feed = qobject_cast<WatchView *>(app.tab(0) ? app.tab(0)->root() : nullptr);
        if (!feed)
            return 1;
        // A film that shows a status instead (its first episode is locked)
        // never gets a picture: said, and quit with a failure. Only until
        // the first picture: the tour's swipes meet locked films too.
        Playback *model = feed->model();
        const auto statusWatch = std::make_shared<QMetaObject::Connection>();
        *statusWatch = QObject::connect(model, &Playback::statusChanged, &app, [model] {
            if (model->status().isEmpty())
                return;
            std::printf("feed status: %s\n", qPrintable(model->status()));
            std::fflush(stdout);
            QCoreApplication::exit(2);
        });
        auto *tour = memoryTour ? new MemoryTour(&app, window, feed) : nullptr;
        QObject::connect(feed->model()->player()->frameSink(), &FrameSink::frameChanged, &app,
                         [tour, statusWatch](const QImage &frame) {
                             static bool reported = false;
                             if (frame.isNull() || reported)
                                 return;
                             reported = true;
                             std::printf("feed frame clock: %lld\n", monotonicNs());
                             std::fflush(stdout);
                             if (!tour) {
                                 QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
                                 return;
                             }
                             QObject::disconnect(*statusWatch);
                             tour->start();
                         });
    }
    const int status = application.exec();
    // A sign-in just before quitting still reaches the store, unless it
    // does not answer.
    SessionKey::flush(SessionKey::timeout());
    return status;
}
