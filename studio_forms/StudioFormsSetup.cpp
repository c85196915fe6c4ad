/*
 * Fills the StudioForms table with one factory per screen, each making a new screen under the
 * parent it is given; the jobs entry is a shelf rather than a form.
 */
#include "StudioFormsSetup.h"

#include "AccountStudioShelf.h"
#include "CreativeStudioForm.h"
#include "FaceStudioForm.h"
#include "NovelStudioForm.h"
#include "StudioRouting.h"

void installStudioForms()
{
    StudioForms::install({
        .creative = [](StudioTool tool, Session *session, QObject *parent) -> Screen * {
            // The tool comes first in the factory, second in the constructor.
            return new CreativeStudioForm(session, tool, parent);
        },
        .face = [](Session *session, QObject *parent) -> Screen * { return new FaceStudioForm(session, parent); },
        .novel = [](Session *session, QObject *parent) -> Screen * { return new NovelStudioForm(session, parent); },
        .jobs = [](Session *session, QObject *parent) -> Screen * { return new AccountStudioShelf(session, parent); },
    });
}
