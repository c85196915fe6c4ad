/*
 * Builds routes and compares and hashes them by kind. Each factory sets the kind and the fields
 * that kind uses, leaving the rest at their defaults. Equality and qHash then switch on the kind
 * and look at those same fields, so the factory, operator== and qHash must change together when a
 * case gains a payload.
 */
#include "Route.h"

// The episode and position to play are the route's own; the film's lastEpisode and position are
// carried along but not consulted here.
Route Route::watch(const Film &film, qint64 episode, qint64 position)
{
    Route route(Watch);
    route.m_film = film;
    route.m_episode = episode;
    route.m_position = position;
    return route;
}

Route Route::search() { return Route(Search); }

Route Route::account(const QString &name)
{
    Route route(Account);
    route.m_text = name;
    return route;
}

Route Route::profile(const QString &name)
{
    Route route(Profile);
    route.m_text = name;
    return route;
}

Route Route::settings(SettingsPage page)
{
    Route route(Settings);
    route.m_page = page;
    return route;
}

Route Route::personalContent(const QString &path)
{
    Route route(PersonalContent);
    route.m_text = path;
    return route;
}

Route Route::localWorks() { return Route(LocalWorks); }

Route Route::job(const QString &toolRawValue)
{
    Route route(Job);
    route.m_text = toolRawValue;
    return route;
}

Route Route::studio(StudioTool tool, const QString &title)
{
    Route route(Studio);
    route.m_tool = tool;
    route.m_text = title;
    return route;
}

Route Route::work(const StudioWork &work)
{
    Route route(Work);
    route.m_work = work;
    return route;
}

Route Route::invite(bool autoCopy)
{
    Route route(Invite);
    route.m_autoCopy = autoCopy;
    return route;
}

Route Route::inviteRecords() { return Route(InviteRecords); }

bool operator==(const Route &a, const Route &b)
{
    // Kinds that share m_text are told apart here: account("A") and profile("A") are unequal
    // although their texts match.
    if (a.m_kind != b.m_kind)
        return false;
    switch (a.m_kind) {
    case Route::Watch:
        // The position counts, so the same episode at 0 and at 30 makes two different routes.
        return a.m_film == b.m_film && a.m_episode == b.m_episode && a.m_position == b.m_position;
    case Route::Account:
    case Route::Profile:
    case Route::PersonalContent:
    case Route::Job:
        return a.m_text == b.m_text;
    case Route::Settings:
        return a.m_page == b.m_page;
    case Route::Studio:
        return a.m_tool == b.m_tool && a.m_text == b.m_text;
    case Route::Work:
        return a.m_work == b.m_work;
    case Route::Invite:
        return a.m_autoCopy == b.m_autoCopy;
    case Route::Search:
    case Route::LocalWorks:
    case Route::InviteRecords:
        return true;
    }
    // Reached only by a kind with no case above; two such routes would count as equal whatever
    // they carry, so a new kind needs its own case.
    return true;
}

size_t qHash(const Route &route, size_t seed)
{
    QtPrivate::QHashCombine combine;
    // The kind goes in first, so routes with the same text but different kinds normally hash
    // apart.
    seed = combine(seed, int(route.kind()));
    switch (route.kind()) {
    case Route::Watch:
        seed = combine(seed, route.film());
        seed = combine(seed, route.episode());
        return combine(seed, route.position());
    case Route::Account:
    case Route::Profile:
    case Route::PersonalContent:
    case Route::Job:
        return combine(seed, route.text());
    case Route::Settings:
        return combine(seed, route.settingsPage());
    case Route::Studio:
        seed = combine(seed, route.tool());
        return combine(seed, route.text());
    case Route::Work:
        return combine(seed, route.studioWork());
    case Route::Invite:
        return combine(seed, route.autoCopy());
    case Route::Search:
    case Route::LocalWorks:
    case Route::InviteRecords:
        return seed;
    }
    return seed;
}
