#pragma once
#include <QObject>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <functional>

// Small stand-ins for the phone platform's services. Each can be replaced by
// tests through its handler.

class Pasteboard {
public:
    static void setText(const QString &text);
    static QString text();
};

class UrlOpener {
public:
    using Handler = std::function<bool(const QUrl &)>;
    // Opens http and https addresses (scheme compared exactly on the raw
    // text) with the desktop's handler; anything else is refused.
    static bool open(const QString &address);
    static void setHandler(Handler handler);
};

// Active means the window is shown and not minimised: a film keeps playing
// while another window has the focus.
class ScenePhase : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Shared")
    Q_PROPERTY(Phase phase READ phase NOTIFY phaseChanged)
public:
    enum Phase { Active, Inactive, Background };
    Q_ENUM(Phase)

    static ScenePhase &shared();
    Phase phase() const noexcept { return m_phase; }
    bool isActive() const noexcept { return m_phase == Active; }
    void setPhase(Phase phase);
    // The window's keyboard focus, as the shell sees it.
    void setFocused(bool focused);

signals:
    void phaseChanged();
    // The user came back to the app: the phase became active again, or the
    // window regained the focus it had lost (on a desktop the user returns
    // from the browser by clicking the window or with Alt-Tab).
    void returned();

private:
    Phase m_phase = Active;
    bool m_focusLost = false;
};

// The process-wide orientation lock: portrait (2) or both landscapes (24).
// The shell swaps the window's sides when the mask changes and a window is active.
class Orientation : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Shared")
    Q_PROPERTY(int supportedMask READ supportedMask NOTIFY supportedMaskChanged)
    Q_PROPERTY(bool landscape READ landscape NOTIFY supportedMaskChanged)
public:
    static constexpr int portrait = 2;
    static constexpr int landscapeBoth = 24;

    static Orientation &shared();
    int supportedMask() const noexcept { return m_mask; }
    bool landscape() const noexcept { return m_mask == landscapeBoth; }
    // The answer to "which orientations may this window take".
    int supportedInterfaceOrientations() const noexcept { return m_mask; }
    Q_INVOKABLE void setLandscape(bool on);

signals:
    void supportedMaskChanged();
    // Asked of the active window only; nobody answers when none is active.
    void geometryUpdateRequested(int mask);

private:
    int m_mask = portrait;
};

// Playback needs no audio session set-up on this platform; kept so start-up
// reads as it does elsewhere.
class AudioSession {
public:
    static void configureForPlayback() {}
};
