#pragma once
// Shared by the UI smoke tests: the shell as the program runs it, warning
// capture, fast animations, settling, and folders of each test's own.
#include "AppSetup.h"
#include "ContrastCheck.h"
#include "PomelaroApp.h"
#include "TabRoot.h"

#include <QAnimationDriver>
#include <QBasicTimer>
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QQmlApplicationEngine>
#include <QQmlIncubationController>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStandardPaths>
#include <QStringList>
#include <QtTest>

#include <functional>

#include <sys/stat.h>

// The item named `name` at or below root, visible or not.
inline QQuickItem *findItem(QQuickItem *root, const QString &name)
{
    if (!root)
        return nullptr;
    if (root->objectName() == name)
        return root;
    const auto children = root->childItems();
    for (QQuickItem *child : children) {
        if (QQuickItem *found = findItem(child, name))
            return found;
    }
    return nullptr;
}

inline void settle()
{
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Warnings seen during a test; any of them fails it.
inline QStringList g_warnings;
inline QtMessageHandler g_previousHandler = nullptr;

// The media back end's complaints about this machine (no sound server, no
// GPU to convert video frames with) are not the UI's. Nor is Qt's animation
// timer noting, now and then on a loaded machine, that it stops a driver
// its own queued stop already stopped (exact line only).
inline bool isMachineNoise(const QMessageLogContext &context, const QString &message)
{
    return QLatin1String(context.category ? context.category : "").startsWith(QLatin1String("qt.multimedia"))
           || message.startsWith(QLatin1String("PulseAudioService"))
           || message.endsWith(QLatin1String("No RHI backend. Using CPU conversion."))
           || message == QLatin1String("QUnifiedTimer::stopAnimationDriver: driver is not running");
}

inline void recordWarnings(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type != QtDebugMsg && type != QtInfoMsg && !isMachineNoise(context, message))
        g_warnings << message;
    if (g_previousHandler)
        g_previousHandler(type, context, message);
}

// Runs the UI's animations eight times faster than the clock, so the smoke
// tests wait for slides and sheets without sitting through them.
class FastAnimationDriver : public QAnimationDriver {
public:
    qint64 elapsed() const override { return m_clock.isValid() ? m_clock.elapsed() * 8 : 0; }

protected:
    void start() override
    {
        if (!m_clock.isValid())
            m_clock.start();
        m_timer.start(4, this);
        QAnimationDriver::start();
    }
    void stop() override
    {
        m_timer.stop();
        QAnimationDriver::stop();
    }
    void timerEvent(QTimerEvent *) override { advance(); }

private:
    QElapsedTimer m_clock;
    QBasicTimer m_timer;
};

// The first visible item under root (itself included) that passes the test.
inline QQuickItem *findVisible(QQuickItem *root, const std::function<bool(QQuickItem *)> &test)
{
    if (!root || !root->isVisible())
        return nullptr;
    if (test(root))
        return root;
    const auto children = root->childItems();
    for (QQuickItem *child : children) {
        if (QQuickItem *found = findVisible(child, test))
            return found;
    }
    return nullptr;
}

inline QQuickItem *findText(QQuickItem *root, const QString &text)
{
    return findVisible(root, [&text](QQuickItem *item) { return item->property("text").toString() == text; });
}

inline QQuickItem *findButton(QQuickItem *root, const QString &text)
{
    return findVisible(root, [&text](QQuickItem *item) {
        return item->inherits("QQuickAbstractButton") && item->property("text").toString() == text;
    });
}

// How many texts at or below root begin with `prefix`: for lists, how many
// of their rows have items.
inline int textsStartingWith(QQuickItem *root, const QString &prefix)
{
    int count = 0;
    findVisible(root, [&](QQuickItem *item) {
        count += item->inherits("QQuickText") && item->property("text").toString().startsWith(prefix);
        return false;
    });
    return count;
}

// The page's sheet or dialog that is wanted and fully open, if any.
inline QObject *openPopup(QQuickItem *page)
{
    if (!page)
        return nullptr;
    const auto objects = page->findChildren<QObject *>();
    for (QObject *object : objects) {
        if (object->inherits("QQuickPopup") && object->property("wanted").toBool() && object->property("opened").toBool())
            return object;
    }
    return nullptr;
}

// The visible item named `name` at or below root.
inline QQuickItem *findNamed(QQuickItem *root, const QString &name)
{
    return findVisible(root, [&name](QQuickItem *item) { return item->objectName() == name; });
}

// Where the item lies in the window.
inline QRectF sceneRectOf(const QQuickItem *item)
{
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
}

// What of the item the window shows: its box cut by every clipping item
// above it and by the window.
inline QRectF shownPartOf(const QQuickItem *item)
{
    QRectF shown = sceneRectOf(item);
    if (item->window())
        shown &= QRectF(QPointF(0, 0), item->window()->size());
    for (const QQuickItem *up = item->parentItem(); up; up = up->parentItem()) {
        if (up->clip())
            shown &= sceneRectOf(up);
    }
    return shown;
}

// The visible texts at or below root that do not lie wholly inside `bounds`.
inline QStringList textsOutside(QQuickItem *root, const QRectF &bounds)
{
    QStringList outside;
    findVisible(root, [&](QQuickItem *item) {
        const QString text = item->inherits("QQuickText") ? item->property("text").toString() : QString();
        if (!text.isEmpty() && !bounds.adjusted(-0.5, -0.5, 0.5, 0.5).contains(sceneRectOf(item)))
            outside << text;
        return false;
    });
    return outside;
}

// Scrolls a list view to its end, as often as rows sized late move it, until
// the text `text` shows wholly inside it; that text's item, or null when it
// never does.
inline QQuickItem *shownAtEnd(QQuickItem *view, const QString &text)
{
    if (!view)
        return nullptr;
    QQuickItem *found = nullptr;
    const auto inView = [&] {
        QMetaObject::invokeMethod(view, "positionViewAtEnd");
        found = findText(view, text);
        return found && sceneRectOf(view).contains(sceneRectOf(found));
    };
    return QTest::qWaitFor(inView) ? found : nullptr;
}

// Defaults, caches, studio works and tokens of this executable's own: UI
// tests run side by side under ctest and must not read or wipe each other's.
// Call in main() after the app's identity is set and before the application
// is made.
inline void useOwnAppFolders(const char *argv0)
{
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication::setApplicationName(QFileInfo(QString::fromLocal8Bit(argv0)).completeBaseName());
}

// What a walk of the app's own folders found: every path in them that is not
// private (a folder not 0700, anything else not 0600), and every file.
struct FolderWalk {
    QStringList notPrivate; // "path mode"
    QStringList files;
};

// Walks `roots` and everything below them, without following links; a root
// that does not exist is skipped.
inline FolderWalk walkFolders(const QStringList &roots)
{
    FolderWalk walk;
    const auto check = [&walk](const QString &path) {
        struct stat info {};
        if (::lstat(QFile::encodeName(path).constData(), &info) != 0 || S_ISLNK(info.st_mode))
            return;
        const bool folder = S_ISDIR(info.st_mode);
        if ((info.st_mode & 0777) != (folder ? 0700u : 0600u))
            walk.notPrivate << path + QStringLiteral(" %1").arg(info.st_mode & 0777, 4, 8, QLatin1Char('0'));
        if (!folder)
            walk.files << path;
    };
    for (const QString &root : roots) {
        if (!QFileInfo::exists(root))
            continue;
        check(root);
        QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            check(it.next());
    }
    return walk;
}

// The app's data, config and cache folders.
inline QStringList appFolders()
{
    return {QStandardPaths::writableLocation(QStandardPaths::AppDataLocation),
            QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation),
            QStandardPaths::writableLocation(QStandardPaths::CacheLocation)};
}

// The shell as the program runs it: PomelaroApp, the engine and the window.
struct UiShell {
    PomelaroApp app;
    QQmlApplicationEngine engine;
    QQuickWindow *window = nullptr;
    // Whether item() and stackOf() also find hidden items.
    bool findsHidden = false;

    UiShell() { window = AppSetup::loadMainWindow(engine, &app); }

    // Whether pages are still being built in steps (the launch tab's are).
    bool building() const
    {
        const QQmlIncubationController *controller = engine.incubationController();
        return controller && controller->incubatingObjectCount() > 0;
    }

    QQuickItem *root() const { return window->contentItem(); }
    QQuickItem *item(const QString &name) const
    {
        return findsHidden ? findItem(root(), name) : findNamed(root(), name);
    }
    QQuickItem *stackOf(int tab) const { return item(QStringLiteral("tabStack_") + TabRoot::keyOf(tab)); }

    // Whether the stack of `tab` shows `depth` pages and no transition runs.
    bool stackSettled(int tab, int depth) const
    {
        QQuickItem *stack = stackOf(tab);
        return stack && stack->property("depth").toInt() == depth && !stack->property("busy").toBool();
    }
    QQuickItem *currentPage(int tab) const
    {
        QQuickItem *stack = stackOf(tab);
        return stack ? stack->property("currentItem").value<QQuickItem *>() : nullptr;
    }

    void click(QQuickItem *target) const
    {
        QVERIFY(target);
        const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QTest::mouseClick(window, Qt::LeftButton, {}, centre.toPoint());
    }

#ifdef POMELARO_SCREENSHOT_DIR
    // Saves what the window shows, and checks that every text on it reads.
    void screenshot(const QString &name) const
    {
        saveScreenshot(window->grabWindow(), name);
        const QStringList unreadable = contrast::failures(window);
        QVERIFY2(unreadable.isEmpty(),
                 qPrintable(QStringLiteral("unreadable text on %1:\n  ").arg(name) + unreadable.join(QStringLiteral("\n  "))));
    }

    static void saveScreenshot(const QImage &image, const QString &name)
    {
        QVERIFY2(!image.isNull(), "the window could not be grabbed");
        QDir().mkpath(QStringLiteral(POMELARO_SCREENSHOT_DIR));
        QVERIFY(image.save(QStringLiteral(POMELARO_SCREENSHOT_DIR "/") + name + QStringLiteral(".png")));
    }
#endif
};
