/*
 * Builds a placeholder screen naming the tool for whichever studio tool is asked for; story and
 * session go unused.
 */
#include "StudioFormPlaceholder.h"
#include "StudioRouting.h"

Screen *makeStudioEditor(StudioTool tool, const QString &story, Session *, QObject *parent)
{
    Q_UNUSED(story);
    return new StudioFormPlaceholder(QStringLiteral("StudioEditor"), QStringLiteral("tool ") + StudioTools::rawValue(tool),
                                     StudioFormPlaceholder::Toolbar::jobs, parent);
}
