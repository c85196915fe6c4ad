#include "ServiceCore.h"

std::optional<Reply> commerceEndpoints(LocalService::Private &, const QString &, const QString &, const LocalService::RecordedRequest &)
{
    return std::nullopt;
}
