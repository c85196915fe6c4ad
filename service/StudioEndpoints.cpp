#include "ServiceCore.h"

std::optional<Reply> studioEndpoints(LocalService::Private &, const QString &, const QString &, const LocalService::RecordedRequest &)
{
    return std::nullopt;
}

void addStudioLinks(const LocalService::Private &, QJsonObject &)
{
}
