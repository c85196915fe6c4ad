/*
 * Wraps the clipboard, link opening, window phase and orientation behind small calls. ScenePhase
 * merges phase and focus changes into one returned() signal, and Orientation asks it whether the
 * window is active before requesting new geometry.
 */
#include "Platform.h"

#include <utility>

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QRegularExpression>

void Pasteboard::setText(const QString &text)
{
    if (auto *clipboard = QGuiApplication::clipboard())
        clipboard->setText(text);
}

QString Pasteboard::text()
{
    auto *clipboard = QGuiApplication::clipboard();
    return clipboard ? clipboard->text() : QString();
}

namespace {
UrlOpener::Handler &openHandler()
{
    // Returned by reference, so setHandler() replaces the very object open() calls.
    static UrlOpener::Handler handler = [](const QUrl &url) { return QDesktopServices::openUrl(url); };
    return handler;
}
}

bool UrlOpener::open(const QString &address)
{
    static const QRegularExpression scheme(QStringLiteral("^(https?)://"));
    if (!scheme.match(address).hasMatch())
        return false;
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return false;
    return openHandler()(url);
}

void UrlOpener::setHandler(Handler handler)
{
    openHandler() = std::move(handler);
}

ScenePhase &ScenePhase::shared()
{
    // Never deleted, so it stays valid while other static objects are torn down.
    static ScenePhase *instance = new ScenePhase();
    return *instance;
}

void ScenePhase::setPhase(Phase phase)
{
    if (phase == m_phase)
        return;
    const bool coming = phase == Active;
    m_phase = phase;
    emit phaseChanged();
    if (coming) {
        // Cleared before returned() goes out, so the focus that follows a restore does not
        // announce the same return twice.
        m_focusLost = false;
        emit returned();
    }
}

void ScenePhase::setFocused(bool focused)
{
    if (!focused) {
        // Only a loss while active counts; from another phase, setPhase() announces the return.
        m_focusLost = m_phase == Active;
        return;
    }
    if (!std::exchange(m_focusLost, false) || m_phase != Active)
        return;
    emit returned();
}

Orientation &Orientation::shared()
{
    static Orientation *instance = new Orientation();
    return *instance;
}

void Orientation::setLandscape(bool on)
{
    const int mask = on ? landscapeBoth : portrait;
    if (mask != m_mask) {
        m_mask = mask;
        emit supportedMaskChanged();
    }
    // The mask is kept even when inactive; the request goes out while active even if the mask did
    // not change.
    if (!ScenePhase::shared().isActive())
        return;
    emit geometryUpdateRequested(m_mask);
}
