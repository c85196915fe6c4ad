/*
 * Gives each settings page its Chinese title and finds the page again from a title; one title
 * table serves both directions.
 */
#include "SettingsPage.h"

namespace {
// Indexed by the enum's numeric value, so the order has to follow SettingsPage: phone is 3 and
// gives 绑定手机.
const char16_t *const kTitles[] = {u"头像", u"昵称", u"简介", u"绑定手机", u"绑定邮箱",
                                   u"账号找回", u"清理缓存", u"版本更新", u"常见问题"};
}

namespace SettingsPages {
QString rawValue(SettingsPage page)
{
    return QString::fromUtf16(kTitles[static_cast<int>(page)]);
}

std::optional<SettingsPage> fromRawValue(const QString &raw)
{
    // Searches the list from allCases(), so a page missing there would not be found even if it had
    // a title.
    for (SettingsPage page : allCases()) {
        if (rawValue(page) == raw)
            return page;
    }
    return std::nullopt;
}

const QList<SettingsPage> &allCases()
{
    static const QList<SettingsPage> cases = {SettingsPage::avatar, SettingsPage::nickname, SettingsPage::bio,
                                              SettingsPage::phone, SettingsPage::email, SettingsPage::recovery,
                                              SettingsPage::cache, SettingsPage::update, SettingsPage::help};
    return cases;
}

QString bindingKey(SettingsPage page)
{
    return page == SettingsPage::phone ? QStringLiteral("phone") : QStringLiteral("email");
}

bool isNickname(SettingsPage page)
{
    return page == SettingsPage::nickname;
}

bool isProfileEditor(SettingsPage page)
{
    return page == SettingsPage::avatar || page == SettingsPage::nickname || page == SettingsPage::bio;
}
}
