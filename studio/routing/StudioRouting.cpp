/*
 * Maps route values to screens and titles without building anything.
 */
#include "StudioRouting.h"

StudioScreen JobForm::screen(const QString &tool)
{
    if (const std::optional<StudioTool> found = StudioTools::fromRawValue(tool))
        return {StudioScreen::editor, *found};
    // The tool keeps its default, poster, so all shelf results compare equal.
    return {StudioScreen::accountShelf};
}

QString JobForm::title(const QString &tool)
{
    return tool.isEmpty() ? QStringLiteral("我的作品") : tool;
}

StudioScreen StudioDestination::screen(StudioTool tool)
{
    // Having no default label lets compilers warn when a new tool is not handled here.
    switch (tool) {
    case StudioTool::poster:
    case StudioTool::motion:
        return {StudioScreen::creativeForm, tool};
    case StudioTool::face:
        return {StudioScreen::faceForm, tool};
    case StudioTool::story:
        return {StudioScreen::novelForm, tool};
    case StudioTool::style:
    case StudioTool::collage:
    case StudioTool::edit:
    case StudioTool::voice:
        break;
    }
    return {StudioScreen::editor, tool};
}
