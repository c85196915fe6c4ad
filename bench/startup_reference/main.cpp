// The reference for the start-up benchmark: the smallest Qt Quick program
// that shows one line of text, on the same platform and renderer as the app,
// reporting its first frame the same way.
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>

#include <atomic>
#include <cstdio>
#include <ctime>

int main(int argc, char *argv[])
{
    QGuiApplication application(argc, argv);
    if (application.platformName() == QLatin1String("offscreen"))
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QQmlApplicationEngine engine;
    engine.load(QUrl(QStringLiteral("qrc:/StartupReference/Main.qml")));
    auto *window = engine.rootObjects().isEmpty() ? nullptr : qobject_cast<QQuickWindow *>(engine.rootObjects().first());
    if (!window)
        return 1;
    // With --stay it keeps running after its first frame (the memory benchmark).
    const bool stay = application.arguments().contains(QStringLiteral("--stay"));
    QObject::connect(
        window, &QQuickWindow::frameSwapped, window,
        [stay] {
            static std::atomic_bool reported = false;
            if (reported.exchange(true))
                return;
            timespec now{};
            clock_gettime(CLOCK_MONOTONIC, &now);
            std::printf("first frame clock: %lld\n", static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
            std::fflush(stdout);
            if (!stay)
                QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
        },
        Qt::DirectConnection);
    return application.exec();
}
