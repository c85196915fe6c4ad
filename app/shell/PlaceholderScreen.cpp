/*
 * Passes a fixed QML page to Screen and keeps the summary text.
 */
#include "PlaceholderScreen.h"

PlaceholderScreen::PlaceholderScreen(const QString &screenName, QString summary, QObject *parent)
    : Screen(screenName, QUrl(QStringLiteral("qrc:/Pomelaro/Shell/PlaceholderPage.qml")), parent),
      m_summary(std::move(summary))
{
}
