/*
 * Serves the studio tab's configuration and paints the pictures it names on demand. displayReply
 * builds the JSON from the aiTools table, and artPath turns each picture name into a path that
 * studioArt later takes apart again, so the two have to agree on prefix and extension. Painted
 * PNGs are kept in the StudioServiceState held by the service: a name is painted on its first
 * request and answered from memory afterwards.
 */
#include "ServiceCore.h"

#include <QBuffer>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

// The studio's endpoints: the display configuration of "/ai/display", the
// studio's keys of "/profile/links" and the pictures the configuration names.

struct StudioServiceState {
    QHash<QString, QByteArray> art; // painted once per name
};

namespace {
const QString artPrefix = QStringLiteral("/studio-art/");

// One row feeds both the JSON and the pictures: key is the member name and the tail of three
// picture names, hue their base colour in degrees. prompt is UTF-16 text, read up to its
// terminating zero.
struct ToolArt {
    const char *key;
    int hue;
    const char16_t *prompt;
};

// The four tools with a server form, each with its colour and example prompt.
const ToolArt aiTools[] = {
    {"poster", 42, u"夕阳下的海边城市，电影海报质感，暖色调"},
    {"motion", 200, u"镜头缓缓推进，人物回眸微笑，微风吹动头发"},
    {"face", 320, u"保留原视频动作，替换为参考照片中的人脸"},
    {"story", 265, u"一位外卖骑手意外获得预知未来的能力"},
};

QString artPath(const QString &name)
{
    return artPrefix + name + QStringLiteral(".png");
}

// A picture name is a kind plus the key, such as "card_face". A new kind added here also needs its
// prefix in knownArt, or studioArt answers 404 for the path.
QJsonObject tileOf(const ToolArt &tool)
{
    const QString key = QString::fromLatin1(tool.key);
    QJsonArray templates;
    const QList<std::pair<QString, QString>> texts{
        {QStringLiteral("电影感"), QStringLiteral("电影级光影，宽画幅构图，细节丰富")},
        {QStringLiteral("国风"), QStringLiteral("水墨质感，留白构图，古典配色")},
        {QStringLiteral("赛博"), QStringLiteral("霓虹灯光，雨夜街道，冷暖对比")},
    };
    for (const auto &[label, text] : texts)
        templates.append(QJsonObject{{QStringLiteral("label"), label}, {QStringLiteral("text"), text}});
    return QJsonObject{
        {QStringLiteral("card_image"), artPath(QStringLiteral("card_") + key)},
        {QStringLiteral("tutorial_image"), artPath(QStringLiteral("tutorial_") + key)},
        {QStringLiteral("example_image"), artPath(QStringLiteral("example_") + key)},
        {QStringLiteral("example_prompt"), QString::fromUtf16(tool.prompt)},
        {QStringLiteral("prompt_templates"), templates},
    };
}

QJsonObject displayReply()
{
    QJsonObject tools;
    for (const ToolArt &tool : aiTools)
        tools.insert(QString::fromLatin1(tool.key), tileOf(tool));
    return QJsonObject{
        {QStringLiteral("revision"), 3},
        {QStringLiteral("settings"), QJsonObject{{QStringLiteral("header_image"), artPath(QStringLiteral("header"))},
                                                 {QStringLiteral("tools"), tools}}},
    };
}

// Soft gradient pictures with a few shapes: enough to tell them apart.
QByteArray paintArt(const QString &name)
{
    int hue = 30;
    QSize size(490, 662);
    if (name == QLatin1String("header")) {
        size = QSize(1080, 420);
    } else {
        for (const ToolArt &tool : aiTools) {
            const QString key = QString::fromLatin1(tool.key);
            // "tutorial_motion" ends in "_motion", so it takes that row's hue of 200.
            if (!name.endsWith(QLatin1Char('_') + key))
                continue;
            hue = tool.hue;
            if (name.startsWith(QLatin1String("card_")))
                size = key == QLatin1String("poster") ? QSize(1008, 418) : QSize(490, 662);
            else
                size = QSize(600, 600);
        }
    }
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient gradient(0, 0, size.width(), size.height());
    gradient.setColorAt(0, QColor::fromHsv(hue, 170, 120));
    // Hues wrap to stay within QColor's 0 to 359: face starts at 320 and ends at (320 + 40) % 360
    // = 0.
    gradient.setColorAt(1, QColor::fromHsv((hue + 40) % 360, 200, 40));
    painter.fillRect(image.rect(), gradient);
    painter.setPen(Qt::NoPen);
    // Five translucent circles step from 2/16 to 14/16 of the width while i % 3 cycles their
    // height through 3/16, 7/16 and 11/16. Radii shrink with i: 200, 150, 120, 100 and 85 on a
    // 600-pixel picture.
    for (int i = 0; i < 5; ++i) {
        QColor glow = QColor::fromHsv((hue + i * 25) % 360, 120, 255);
        glow.setAlpha(60);
        painter.setBrush(glow);
        const int r = size.height() / (3 + i);
        painter.drawEllipse(QPoint(size.width() * (2 + i * 3) / 16, size.height() * (3 + (i % 3) * 4) / 16), r, r);
    }
    // Painting has to be finished before the image is saved.
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Accepts "header" and the twelve names made of three kinds and four tools. studioArt asks before
// painting, which caps the cache at thirteen pictures whatever paths are requested.
bool knownArt(const QString &name)
{
    if (name == QLatin1String("header"))
        return true;
    for (const ToolArt &tool : aiTools) {
        const QString key = QString::fromLatin1(tool.key);
        for (const char *kind : {"card_", "tutorial_", "example_"}) {
            if (name == QString::fromLatin1(kind) + key)
                return true;
        }
    }
    return false;
}

StudioServiceState &stateOf(LocalService::Private &service)
{
    if (!service.studio)
        service.studio = std::make_shared<StudioServiceState>();
    return *service.studio;
}
}

std::optional<Reply> studioEndpoints(LocalService::Private &, const QString &method, const QString &path,
                                     const LocalService::RecordedRequest &)
{
    // An empty result means the path is not handled here; the right path with a wrong method is a
    // 405 instead.
    if (path != QLatin1String("/ai/display"))
        return std::nullopt;
    if (method != QLatin1String("GET"))
        return Reply::error(405, wrongMethodText);
    return Reply::json(displayReply());
}

Reply studioArt(LocalService::Private &service, const QString &method, const QString &path)
{
    if (!path.startsWith(artPrefix) || !path.endsWith(QLatin1String(".png")))
        return Reply::error(404, QStringLiteral("未找到"));
    // The 4 is the length of ".png": "/studio-art/card_face.png" has 25 characters, and 25 - 12 -
    // 4 = 9 leaves "card_face". Prefix and suffix cannot overlap, so the length is at least 0.
    const QString name = path.mid(artPrefix.size(), path.size() - artPrefix.size() - 4);
    if (!knownArt(name))
        return Reply::error(404, QStringLiteral("未找到"));
    if (method != QLatin1String("GET") && method != QLatin1String("HEAD"))
        return Reply::error(405, wrongMethodText);
    StudioServiceState &state = stateOf(service);
    auto it = state.art.find(name);
    if (it == state.art.end())
        it = state.art.insert(name, paintArt(name));
    Reply reply;
    reply.body = *it;
    reply.contentType = "image/png";
    reply.headOnly = method == QLatin1String("HEAD");
    return reply;
}

// The studio tab's cards, every tool once.
void addStudioLinks(const LocalService::Private &, QJsonObject &links)
{
    QJsonArray tools;
    // style, collage, edit and voice have no row in aiTools, so "/ai/display" carries no entry for
    // these four.
    for (const char *key : {"poster", "motion", "style", "collage", "edit", "voice", "face", "story"})
        tools.append(QJsonObject{{QStringLiteral("key"), QString::fromLatin1(key)}, {QStringLiteral("enabled"), true}});
    links.insert(QStringLiteral("tools"), tools);
}
