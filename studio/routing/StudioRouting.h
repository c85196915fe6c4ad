#pragma once
#include "StudioTool.h"

#include <QObject>
#include <QString>

#include <functional>

class Screen;
class Session;

// The screens of the AI forms live in a library that builds on this one, so
// the routers reach them through factories installed at start-up:
//
//     StudioForms::install({
//         .creative = [](StudioTool tool, Session *s, QObject *parent) -> Screen * { ... },
//         .face = ..., .novel = ..., .jobs = ...,
//     });
//
// `creative` serves poster and motion, `face` the face-swap form, `novel`
// the novel form and `jobs` the account's list of server jobs. Until an entry
// is installed (or when it is empty) the router shows a stand-in that names
// the screen and keeps its toolbar buttons ("我的作品", "本机作品").
// The routers set titles and the tab bar themselves; a factory only builds.
namespace StudioForms {
using ToolFactory = std::function<Screen *(StudioTool tool, Session *session, QObject *parent)>;
using Factory = std::function<Screen *(Session *session, QObject *parent)>;

struct Factories {
    ToolFactory creative;
    Factory face;
    Factory novel;
    Factory jobs;
};

void install(Factories factories);
const Factories &installed();

// Built with the installed factory, else the stand-in.
Screen *creativeForm(StudioTool tool, Session *session, QObject *parent);
Screen *faceForm(Session *session, QObject *parent);
Screen *novelForm(Session *session, QObject *parent);
Screen *accountShelf(Session *session, QObject *parent);
}

// Route.job: a tool's raw value opens the local editor for that tool, any
// other text (the empty one included) the account's job list. The screen is
// titled with the text, or "我的作品" when it is empty, and hides the tab bar.
class JobForm {
public:
    static Screen *make(const QString &tool, Session *session, QObject *parent);
};

// Route.studio: the tools with a server form go to it, the others to the
// local editor. The route's title is applied by the route table.
class StudioDestination {
public:
    static Screen *make(StudioTool tool, Session *session, QObject *parent);
};

// The local editor for a tool, with an optional starting story; the novel
// form opens it for the manuscript tool.
Screen *makeStudioEditor(StudioTool tool, const QString &story, Session *session, QObject *parent);
