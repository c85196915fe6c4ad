/*
 * Keeps the version in one process-wide optional, filled from the build's macro on first use and
 * replaceable afterwards. Readers get a copy, and the display text puts a dash where there is no
 * version.
 */
#include "AppVersion.h"

#ifndef POMELARO_APP_VERSION
#define POMELARO_APP_VERSION ""
#endif

namespace {
std::optional<QString> &stored()
{
    static std::optional<QString> version = [] {
        const QString built = QStringLiteral(POMELARO_APP_VERSION);
        // An empty text is stored as no version, so callers have a single case to test.
        return built.isEmpty() ? std::nullopt : std::optional<QString>(built);
    }();
    return version;
}
}

std::optional<QString> BundleInfo::shortVersion()
{
    return stored();
}

void BundleInfo::setShortVersion(std::optional<QString> version)
{
    stored() = std::move(version);
}

QString appVersionText()
{
    return BundleInfo::shortVersion().value_or(QStringLiteral("\u2014"));
}
