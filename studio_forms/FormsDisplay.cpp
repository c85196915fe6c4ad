/*
 * Narrows the studio's display configuration to the fields the forms use and passes its change
 * signal on, keeping no copy of its own.
 */
#include "FormsDisplay.h"

#include "Json.h"

FormsDisplay &FormsDisplay::shared()
{
    // Made on first use and never deleted, so it stays valid during the teardown of static
    // objects.
    static FormsDisplay *display = new FormsDisplay;
    return *display;
}

FormsDisplay::FormsDisplay()
{
    connect(&StudioDisplay::shared(), &StudioDisplay::envelopeChanged, this, &FormsDisplay::changed);
}

std::optional<FormsTile> FormsDisplay::tile(StudioTool tool) const
{
    const std::optional<StudioTileDisplay> tile = StudioDisplay::shared().tile(tool);
    if (!tile)
        return std::nullopt;
    return FormsTile{tile->tutorial_image, tile->example_image, tile->example_prompt, tile->prompt_templates};
}

QCoro::Task<void> FormsDisplay::refresh(CancelToken cancel)
{
    return StudioDisplay::shared().refresh(cancel);
}

QUrl FormsDisplay::mediaURL(const QString &path)
{
    return resolveMediaURL(path).value_or(QUrl());
}
