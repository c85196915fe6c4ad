#pragma once
#include "StudioTool.h"

#include <QString>

// Which screen a studio route opens. The routers only decide; the shell,
// which links the AI forms' library too, builds the screen.
struct StudioScreen {
    enum Kind {
        editor,       // the local editor for `tool`
        creativeForm, // the poster and motion form for `tool`
        faceForm,
        novelForm,
        accountShelf, // the account's list of server jobs ("我的作品")
    };
    Kind kind;
    StudioTool tool = StudioTool::poster;

    bool operator==(const StudioScreen &) const = default;
};

// Route.job: a tool's raw value opens the local editor for that tool, any
// other text (the empty one included) the account's job list. The screen is
// titled with title(), and hides the tab bar.
class JobForm {
public:
    static StudioScreen screen(const QString &tool);
    static QString title(const QString &tool);
};

// Route.studio: the tools with a server form go to it, the others to the
// local editor. The route's title is applied by the route table.
class StudioDestination {
public:
    static StudioScreen screen(StudioTool tool);
};
