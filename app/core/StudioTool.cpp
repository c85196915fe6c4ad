/*
 * Keeps the texts of the studio's tools in one table and answers from it. The text getters go
 * straight to a row by the enum's value, while fromRawValue() and allCases() walk the rows and use
 * the tool named in each.
 */
#include "StudioTool.h"

namespace {
struct ToolText {
    StudioTool tool;
    const char16_t *raw;
    const char16_t *cardTitle;
    const char16_t *subtitle;
    const char16_t *key;
};

// Row order has to match the enum, since entry() indexes by value and never looks at the tool
// column: story is 6 and takes the seventh row.
const ToolText kTools[] = {
    {StudioTool::poster, u"海报生图", u"AI生图", u"输入文字或图片，生成专属图片", u"poster"},
    {StudioTool::style, u"照片风格化", u"照片风格化", u"选择照片，调整影调与色彩", u"style"},
    {StudioTool::motion, u"图生视频", u"图生视频", u"上传图片，释放想象，无限制自由创作", u"motion"},
    {StudioTool::collage, u"双人拼图", u"双人拼图", u"将两张照片拼成一幅作品", u"collage"},
    {StudioTool::edit, u"魔法改图", u"魔法改图", u"裁切画幅，调整照片风格", u"edit"},
    {StudioTool::voice, u"故事配音", u"故事配音", u"用设备中的声音朗读文字", u"voice"},
    {StudioTool::story, u"故事手稿", u"AI小说", u"AI一键创作，轻松生成属于你的故事", u"story"},
    {StudioTool::face, u"AI换脸", u"AI换脸", u"上传图片或视频，一键实现自然换脸", u"face"},
};

const ToolText &entry(StudioTool tool)
{
    return kTools[static_cast<int>(tool)];
}
}

namespace StudioTools {
QString rawValue(StudioTool tool) { return QString::fromUtf16(entry(tool).raw); }
QString cardTitle(StudioTool tool) { return QString::fromUtf16(entry(tool).cardTitle); }
QString subtitle(StudioTool tool) { return QString::fromUtf16(entry(tool).subtitle); }
QString key(StudioTool tool) { return QString::fromUtf16(entry(tool).key); }
QString artName(StudioTool tool) { return QStringLiteral("tech_") + key(tool); }

std::optional<StudioTool> fromRawValue(const QString &raw)
{
    for (const ToolText &text : kTools) {
        // Only the raw column counts: 故事手稿 finds story, while its card title AI小说 finds nothing.
        if (raw == QString::fromUtf16(text.raw))
            return text.tool;
    }
    return std::nullopt;
}

const QList<StudioTool> &allCases()
{
    // Filled on the first call, in table order.
    static const QList<StudioTool> cases = [] {
        QList<StudioTool> list;
        for (const ToolText &text : kTools)
            list.append(text.tool);
        return list;
    }();
    return cases;
}
}
