#pragma once
#include "Screen.h"

#include <QtQml/qqmlregistration.h>

// Stands in for a screen of the AI forms until their library installs it
// (StudioRouting.h): it names the screen and offers its toolbar buttons.
class StudioFormPlaceholder : public Screen {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the studio's routers")
    Q_PROPERTY(QString summary READ summary CONSTANT)
    Q_PROPERTY(bool showsJobsButton READ showsJobsButton CONSTANT)
    Q_PROPERTY(bool showsLocalWorksButton READ showsLocalWorksButton CONSTANT)
public:
    enum class Toolbar { jobs, localWorks };

    StudioFormPlaceholder(const QString &screenName, QString summary, Toolbar toolbar, QObject *parent = nullptr);

    QString summary() const { return m_summary; }
    bool showsJobsButton() const noexcept { return m_toolbar == Toolbar::jobs; }
    bool showsLocalWorksButton() const noexcept { return m_toolbar == Toolbar::localWorks; }

    // "我的作品": the account's job list.
    Q_INVOKABLE void openJobs();
    // "本机作品": the works made on this device.
    Q_INVOKABLE void openLocalWorks();

private:
    QString m_summary;
    Toolbar m_toolbar;
};
