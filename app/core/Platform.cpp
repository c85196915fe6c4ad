#include "Platform.h"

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
    static ScenePhase *instance = new ScenePhase();
    return *instance;
}

void ScenePhase::setPhase(Phase phase)
{
    if (phase == m_phase)
        return;
    m_phase = phase;
    emit phaseChanged();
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
    if (!ScenePhase::shared().isActive())
        return;
    emit geometryUpdateRequested(m_mask);
}
