#include "StudioRouting.h"

#include "Screen.h"
#include "StudioFormPlaceholder.h"

namespace {
StudioForms::Factories &factories()
{
    static StudioForms::Factories installed;
    return installed;
}
}

namespace StudioForms {
void install(Factories installed)
{
    factories() = std::move(installed);
}

const Factories &installed()
{
    return factories();
}

Screen *creativeForm(StudioTool tool, Session *session, QObject *parent)
{
    if (factories().creative)
        return factories().creative(tool, session, parent);
    return new StudioFormPlaceholder(QStringLiteral("CreativeStudioForm"),
                                     QStringLiteral("tool ") + StudioTools::rawValue(tool),
                                     StudioFormPlaceholder::Toolbar::jobs, parent);
}

Screen *faceForm(Session *session, QObject *parent)
{
    if (factories().face)
        return factories().face(session, parent);
    return new StudioFormPlaceholder(QStringLiteral("FaceStudioForm"), QString(), StudioFormPlaceholder::Toolbar::jobs,
                                     parent);
}

Screen *novelForm(Session *session, QObject *parent)
{
    if (factories().novel)
        return factories().novel(session, parent);
    return new StudioFormPlaceholder(QStringLiteral("NovelStudioForm"), QString(), StudioFormPlaceholder::Toolbar::jobs,
                                     parent);
}

Screen *accountShelf(Session *session, QObject *parent)
{
    if (factories().jobs)
        return factories().jobs(session, parent);
    return new StudioFormPlaceholder(QStringLiteral("AccountStudioShelf"), QString(),
                                     StudioFormPlaceholder::Toolbar::localWorks, parent);
}
}

Screen *JobForm::make(const QString &tool, Session *session, QObject *parent)
{
    const std::optional<StudioTool> found = StudioTools::fromRawValue(tool);
    Screen *screen = found ? makeStudioEditor(*found, QString(), session, parent)
                           : StudioForms::accountShelf(session, parent);
    screen->setTitle(tool.isEmpty() ? QStringLiteral("我的作品") : tool);
    screen->setHidesTabBar(true);
    return screen;
}

Screen *StudioDestination::make(StudioTool tool, Session *session, QObject *parent)
{
    switch (tool) {
    case StudioTool::poster:
    case StudioTool::motion:
        return StudioForms::creativeForm(tool, session, parent);
    case StudioTool::face:
        return StudioForms::faceForm(session, parent);
    case StudioTool::story:
        return StudioForms::novelForm(session, parent);
    case StudioTool::style:
    case StudioTool::collage:
    case StudioTool::edit:
    case StudioTool::voice:
        break;
    }
    return makeStudioEditor(tool, QString(), session, parent);
}
