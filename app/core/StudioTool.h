#pragma once
#include <QList>
#include <QString>
#include <QHashFunctions>

#include <optional>

// The studio's tools, in their fixed order. The raw value travels in routes
// and is stored with every local work.
enum class StudioTool { poster, style, motion, collage, edit, voice, story, face };

namespace StudioTools {
QString rawValue(StudioTool tool);
// Exact match only: no trimming, no case folding.
std::optional<StudioTool> fromRawValue(const QString &raw);
const QList<StudioTool> &allCases();
QString cardTitle(StudioTool tool);
QString subtitle(StudioTool tool);
QString artName(StudioTool tool);
// The art name without "tech_": the key of server cards and display tiles.
QString key(StudioTool tool);
}

inline size_t qHash(StudioTool tool, size_t seed = 0)
{
    return qHash(StudioTools::rawValue(tool), seed);
}
