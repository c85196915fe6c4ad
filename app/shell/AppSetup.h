#pragma once
#include <QString>

class QGuiApplication;
class QQmlApplicationEngine;
class QQuickWindow;
class PomelaroApp;

namespace AppSetup {
// Names under which the app keeps its data (AppDataLocation is per app),
// and the process mask that keeps all it makes there private
// (AppFolders::restrictNewFiles). Call first, before the application object
// and before any thread starts.
void setIdentity();
// Language (Chinese), style, dark palette, fonts and, where no GPU draws
// (see drawsInSoftware), the software scene graph. Call after the
// QGuiApplication exists, before any window.
void configure(QGuiApplication &application);
// Whether the window draws with Qt Quick's software renderer: on the
// offscreen platform, and where OpenGL would only be the CPU rasterizer (no
// GPU device node, or LIBGL_ALWAYS_SOFTWARE). There, the rasterizer's
// compiler, shader variants and texture copies cost tens of megabytes and
// its start-up time, for nothing QPainter cannot draw. A renderer the user
// chose (QT_QUICK_BACKEND, QSG_RHI_BACKEND) is left alone.
struct RenderHost {
    QString platform;
    bool backendChosen = false;
    bool softwareGL = false;
    bool gpuNode = true;
};
bool drawsInSoftware(const RenderHost &host);
RenderHost renderHost(const QString &platform);
// Loads, on workers, what the first screen would otherwise load on the
// main thread before its first frame: the font database with the icon font,
// the image format plugins the first image looks up and QtQuick's types.
// Call right after the QGuiApplication exists, before configure().
void warmUp();
// The launch's set-up once the application object exists (and, in the
// program, once it is known that this start does not hand a link over):
// private folders, the workers that load ahead of the first frame, then
// configure(). The requests' thread comes first: the TLS back end and the CA
// it loads are what the feed's first answer waits for, and the other
// workers would hold the library loader meanwhile.
void start(QGuiApplication &application);
// Loads the root QML with `app` and hands the window back to the app.
QQuickWindow *loadMainWindow(QQmlApplicationEngine &engine, PomelaroApp *app);
// Milliseconds since this process was started (10 ms resolution).
double msSinceProcessStart();
}
