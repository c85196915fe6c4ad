/*
 * Defines the value that names a page to push, along with what that page needs to open. Code makes
 * one through a static factory, passes it around by value, then reads kind() to know which
 * accessors carry meaning. The payload fields sit side by side instead of sharing storage, so an
 * accessor of another case returns a default and does not fail.
 */
#pragma once
#include "Models.h"
#include "SettingsPage.h"
#include "StudioTool.h"
#include "StudioWork.h"

#include <QMetaType>
#include <QString>

// A push destination inside a tab: a tagged union of twelve cases. Only the
// payload of the route's own case takes part in equality and hashing.
class Route {
    // The settings page, studio tool and studio work have no property here, so they are read
    // through the C++ accessors.
    Q_GADGET
    Q_PROPERTY(Kind kind READ kind CONSTANT)
    Q_PROPERTY(Film film READ film CONSTANT)
    Q_PROPERTY(qint64 episode READ episode CONSTANT)
    Q_PROPERTY(qint64 position READ position CONSTANT)
    Q_PROPERTY(QString text READ text CONSTANT)
    Q_PROPERTY(bool autoCopy READ autoCopy CONSTANT)
public:
    enum Kind { Watch, Search, Account, Profile, Settings, PersonalContent, LocalWorks, Job, Studio, Work, Invite, InviteRecords };
    Q_ENUM(Kind)

    Route() = default;

    static Route watch(const Film &film, qint64 episode, qint64 position);
    static Route search();
    static Route account(const QString &name);
    static Route profile(const QString &name);
    static Route settings(SettingsPage page);
    static Route personalContent(const QString &path);
    static Route localWorks();
    static Route job(const QString &toolRawValue);
    static Route studio(StudioTool tool, const QString &title);
    static Route work(const StudioWork &work);
    static Route invite(bool autoCopy);
    static Route inviteRecords();

    Kind kind() const noexcept { return m_kind; }
    const Film &film() const noexcept { return m_film; }
    qint64 episode() const noexcept { return m_episode; }
    qint64 position() const noexcept { return m_position; }
    // The name (account, profile), path (personalContent), raw value (job) or title (studio).
    const QString &text() const noexcept { return m_text; }
    SettingsPage settingsPage() const noexcept { return m_page; }
    StudioTool tool() const noexcept { return m_tool; }
    const StudioWork &studioWork() const noexcept { return m_work; }
    bool autoCopy() const noexcept { return m_autoCopy; }

    friend bool operator==(const Route &a, const Route &b);
    friend bool operator!=(const Route &a, const Route &b) { return !(a == b); }

private:
    // Private, so outside code cannot set a kind without going through the factory that fills its
    // payload.
    explicit Route(Kind kind) : m_kind(kind) {}

    // A default-constructed route is therefore equal to Route::search().
    Kind m_kind = Search;
    Film m_film;
    qint64 m_episode = 0;
    qint64 m_position = 0;
    QString m_text;
    SettingsPage m_page = SettingsPage::avatar;
    StudioTool m_tool = StudioTool::poster;
    StudioWork m_work;
    bool m_autoCopy = false;
};

// Must agree with operator==: equal routes need equal hashes, or lookups in a QHash or QSet miss
// them.
size_t qHash(const Route &route, size_t seed = 0);

Q_DECLARE_METATYPE(Route)
