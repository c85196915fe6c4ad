/*
 * Answers two read-only routes, "/ai/pricing" and "/ai/jobs", from constant tables, so the replies
 * do not depend on the database's contents beyond the sign-in check. formsEndpoints matches the
 * path first and the method second, then has pricing or jobList turn its table into an "items"
 * array. Prices are open to anyone, while the job list needs a token that leads to an existing
 * account. Every account that passes sees the same jobs.
 */
#include "ServiceCore.h"

// The AI forms read prices and the account's jobs; the service takes no
// generation request, so nothing here changes.

namespace {
struct Price {
    const char *tool;
    const char *variant;
    int coins;
    int seconds;
};

// A row is one pair of tool and variant, so a tool with several variants takes several rows.
// Clients receive the rows in this order.
constexpr Price prices[] = {
    {"poster", "default", 20, 30},
    {"motion", "default", 30, 45},
    {"motion", "5", 30, 60},
    {"motion", "10", 50, 90},
    {"motion", "15", 70, 120},
    {"face", "default", 40, 90},
    {"story", "default", 10, 60},
    {"story", "long", 30, 180},
};

struct Job {
    int id;
    const char *tool;
    const char *status;
    const char *createdAt;
    int cover; // film whose cover stands in for the result's thumbnail
};

// Several tools and states, spelled as different clients of the service do.
constexpr Job jobs[] = {
    {1041, "poster", "done", "2026-05-01 10:00", 1},
    {1042, "motion", "processing", "2026-05-01 10:12", 2},
    {1043, "face", "failed", "2026-05-02 09:30", 3},
    {1044, "story", "completed", "2026-05-02 21:05", 1},
    {1045, "AI生图", "success", "2026-05-03 08:45", 2},
    {1046, "图生视频", "done", "2026-05-03 12:20", 3},
    {1047, "ai换脸", "queued", "2026-05-04 16:02", 1},
    {1048, "故事手稿", "error", "2026-05-04 18:40", 2},
};

Reply pricing()
{
    QJsonArray items;
    for (const Price &price : prices) {
        items.append(QJsonObject{
            {QStringLiteral("tool"), QString::fromUtf8(price.tool)},
            {QStringLiteral("variant"), QString::fromUtf8(price.variant)},
            {QStringLiteral("coins"), price.coins},
            {QStringLiteral("seconds"), price.seconds},
        });
    }
    return Reply::json(QJsonObject{{QStringLiteral("items"), items}});
}

Reply jobList(const LocalService::Private &service)
{
    QJsonArray items;
    for (const Job &job : jobs) {
        // The cover number becomes an absolute address on the media listener: cover 2 gives
        // "/covers/2.jpg" resolved against mediaBase(). The leading slash makes the path replace
        // whatever path the base has.
        items.append(QJsonObject{
            {QStringLiteral("id"), job.id},
            {QStringLiteral("tool"), QString::fromUtf8(job.tool)},
            {QStringLiteral("status"), QString::fromUtf8(job.status)},
            {QStringLiteral("created_at"), QString::fromUtf8(job.createdAt)},
            {QStringLiteral("thumbnail"), service.mediaBase().resolved(QUrl(QStringLiteral("/covers/%1.jpg").arg(job.cover))).toString()},
        });
    }
    return Reply::json(QJsonObject{{QStringLiteral("items"), items}});
}
}

std::optional<Reply> formsEndpoints(LocalService::Private &service, const QString &method, const QString &path,
                                    const LocalService::RecordedRequest &recorded)
{
    if (path == QLatin1String("/ai/pricing")) {
        // A known path with the wrong method is answered here with 405. Returning nullopt instead
        // would send the request on to the handlers after this one.
        if (method != QLatin1String("GET"))
            return Reply::error(405, wrongMethodText);
        return pricing();
    }
    if (path == QLatin1String("/ai/jobs")) {
        if (method != QLatin1String("GET"))
            return Reply::error(405, wrongMethodText);
        // owner() gives an empty name when the header is missing or the token is unknown. The
        // hasAccount check then covers a token whose account row does not exist.
        const QString username = service.owner(recorded);
        if (username.isEmpty() || !service.hasAccount(username))
            return Reply::error(401, signInFirst);
        return jobList(service);
    }
    // An empty optional means the path is not one of these, which lets route() try the next
    // handler.
    return std::nullopt;
}
