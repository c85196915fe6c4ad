#pragma once
#include <QHashFunctions>
#include <QList>
#include <QString>

#include <optional>

// The account settings pages; the raw value is the page's title.
enum class SettingsPage { avatar, nickname, bio, phone, email, recovery, cache, update, help };

namespace SettingsPages {
QString rawValue(SettingsPage page);
// Exactly the nine titles.
std::optional<SettingsPage> fromRawValue(const QString &raw);
const QList<SettingsPage> &allCases();
// "phone" for the phone page, "email" for every other page.
QString bindingKey(SettingsPage page);
bool isNickname(SettingsPage page);
bool isProfileEditor(SettingsPage page);
}

inline size_t qHash(SettingsPage page, size_t seed = 0)
{
    return qHash(SettingsPages::rawValue(page), seed);
}
