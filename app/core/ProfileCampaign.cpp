/*
 * Builds the banner from an optional JSON object, field by field over the defaults in the struct.
 * An absent object, or a field of the wrong type, leaves its default in place.
 */
#include "ProfileCampaign.h"

namespace {
// A JSON boolean, or a number that is exactly 0 or 1; anything else keeps the default.
bool flag(const QJsonObject &json, const QString &key, bool fallback)
{
    const QJsonValue value = json.value(key);
    if (value.isBool())
        return value.toBool();
    if (value.isDouble()) {
        const double number = value.toDouble();
        // So 1 gives true, while 0.5, 2 or the string "true" give the fallback.
        if (number == 0.0)
            return false;
        if (number == 1.0)
            return true;
    }
    return fallback;
}
}

ProfileCampaign::ProfileCampaign(const std::optional<QJsonObject> &json)
{
    if (!json)
        return;
    enabled = flag(*json, QStringLiteral("enabled"), enabled);
    floating = flag(*json, QStringLiteral("floating"), floating);
    if (const QJsonValue value = json->value(QStringLiteral("title")); value.isString())
        title = value.toString();
    if (const QJsonValue value = json->value(QStringLiteral("subtitle")); value.isString())
        subtitle = value.toString();
    // The action picks the route: "coin" opens the wallet account page, "invite" the invite page
    // without auto-copy, and other values keep the default membership page.
    const QJsonValue action = json->value(QStringLiteral("action"));
    if (action.isString() && action.toString() == QLatin1String("coin"))
        route = Route::account(QStringLiteral("金币钱包"));
    else if (action.isString() && action.toString() == QLatin1String("invite"))
        route = Route::invite(false);
}
