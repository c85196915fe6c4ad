#pragma once
#include "StudioDisplay.h"
#include "StudioTool.h"
#include "Tasks.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

#include <optional>

// What the forms read of the studio's display configuration, in one place:
// a tool's tile and the refresh, with a signal when a new one is published.
using FormsPrompt = StudioPrompt;

struct FormsTile {
    QString tutorialImage;
    QString exampleImage;
    QString examplePrompt;
    QList<FormsPrompt> promptTemplates;
};

class FormsDisplay : public QObject {
    Q_OBJECT
public:
    static FormsDisplay &shared();

    std::optional<FormsTile> tile(StudioTool tool) const;
    // Never fails; a failure keeps the configuration as it was.
    QCoro::Task<void> refresh(CancelToken cancel = {});

    // resolveMediaURL of the path; an empty URL for none.
    static QUrl mediaURL(const QString &path);

signals:
    void changed();

private:
    FormsDisplay();
};
