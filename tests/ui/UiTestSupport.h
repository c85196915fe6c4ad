#pragma once
// Shared by the UI smoke tests: warning capture, fast animations, settling.
#include <QAnimationDriver>
#include <QBasicTimer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QQuickItem>
#include <QStringList>

#include <functional>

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
// GPU to convert video frames with) are not the UI's.
inline bool isMachineNoise(const QMessageLogContext &context, const QString &message)
{
    return QLatin1String(context.category ? context.category : "").startsWith(QLatin1String("qt.multimedia"))
           || message.startsWith(QLatin1String("PulseAudioService"))
           || message.endsWith(QLatin1String("No RHI backend. Using CPU conversion."));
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
