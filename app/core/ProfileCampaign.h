#pragma once
#include "Route.h"

#include <QJsonObject>
#include <optional>

// The promotional banner of the Mine and studio tabs.
struct ProfileCampaign {
    bool enabled = true;
    bool floating = true;
    QString title = QStringLiteral("柚岚短剧会员");
    QString subtitle = QStringLiteral("查看会员套餐与权益");
    Route route = Route::account(QStringLiteral("会员中心"));

    ProfileCampaign() = default;
    explicit ProfileCampaign(const std::optional<QJsonObject> &json);
};
