#pragma once
#include <QObject>
#include <QPointer>

class QQuickItem;
class QQuickWindow;

// Where the desktop offers no file dialog of its own (Xvfb, offscreen, a
// bare window manager), Qt Quick shows its own inside the window: sized for
// a desktop (600 px wide, its name field squeezed to a sliver at 390 px)
// and light. This fits every such dialog the window shows to the window's
// size, gives the save dialog's buttons a row of their own and the app's
// palette, and makes the save dialog save under the name in its field. Its
// texts come from the app's translations (Language).
class QtDialogFit final : public QObject {
    Q_OBJECT
public:
    explicit QtDialogFit(QQuickWindow *window);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private slots:
    void keepName();
    void rememberTypedName();
    void takeTypedName();

private:
    void adopt(QObject *dialog);
    void fit(QObject *dialog);
    void watchName(QObject *dialog);

    QPointer<QQuickWindow> m_window;
};
