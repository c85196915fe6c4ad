#include "ServiceCore.h"

std::optional<Reply> mineEndpoints(LocalService::Private &, const QString &, const QString &, const LocalService::RecordedRequest &)
{
    return std::nullopt;
}

void addMineLinks(const LocalService::Private &, QJsonObject &)
{
}
