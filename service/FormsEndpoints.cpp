#include "ServiceCore.h"

std::optional<Reply> formsEndpoints(LocalService::Private &, const QString &, const QString &, const LocalService::RecordedRequest &)
{
    return std::nullopt;
}
