#pragma once
#include <QString>

#include <optional>

// The app's own version, as the bundle's short version string: the CMake
// project version unless a test replaces it.
namespace BundleInfo {
std::optional<QString> shortVersion();
void setShortVersion(std::optional<QString> version);
}

// The version for the settings list and the update page: "—" without one.
// (The about page shows "" instead, from BundleInfo directly.)
QString appVersionText();
