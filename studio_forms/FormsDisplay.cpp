#include "FormsDisplay.h"

#include "Json.h"

FormsDisplay &FormsDisplay::shared()
{
    static FormsDisplay *display = new FormsDisplay;
    return *display;
}

FormsDisplay::FormsDisplay() = default;

std::optional<FormsTile> FormsDisplay::tile(StudioTool tool) const
{
    if (m_testTiles) {
        const auto it = m_testTiles->constFind(StudioTools::key(tool));
        if (it == m_testTiles->cend())
            return std::nullopt;
        return *it;
    }
    return std::nullopt;
}

QCoro::Task<void> FormsDisplay::refresh(CancelToken cancel)
{
    Q_UNUSED(cancel);
    co_return;
}

void FormsDisplay::setTilesForTesting(const QHash<QString, FormsTile> &tiles)
{
    m_testTiles = tiles;
    emit changed();
}

QVariantList FormsDisplay::promptList(const QList<FormsPrompt> &prompts)
{
    QVariantList list;
    for (const FormsPrompt &prompt : prompts)
        list.append(QVariantMap{{QStringLiteral("label"), prompt.label}, {QStringLiteral("text"), prompt.text}});
    return list;
}

QUrl FormsDisplay::mediaURL(const QString &path)
{
    return resolveMediaURL(path).value_or(QUrl());
}
