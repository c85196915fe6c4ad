/*
 * Turns the service's invitation reply into a checked Invitation and paints it as a poster with a
 * QR code. render makes the image and hands a painter to draw, which works in a 750 by 1160 layout
 * and paints back to front, so later steps cover earlier ones. Without an invitation, a
 * placeholder stands where the code would be. Pictures are found through one lookup shared by the
 * whole process, so a replacement must be set before drawing begins.
 */
#include "InviteArtwork.h"

#include "Assets.h"
#include "Errors.h"
#include "Json.h"

#include <QFile>
#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QSvgRenderer>
#include <QTextBoundaryFinder>
#include <QUrl>

#include <qrencode.h>

#include <algorithm>

Invitation Invitation::fromJson(const QJsonObject &json)
{
    // The count is taken as it comes; only the code and the link decide whether the reply is
    // accepted.
    Invitation invitation{jsonString(QStringLiteral("code"), json), jsonString(QStringLiteral("link"), json),
                          jsonInt(QStringLiteral("direct_count"), json)};
    // QUrl lowercases schemes: the exact test reads the raw text.
    static const QRegularExpression schemePattern(QStringLiteral("^([A-Za-z][A-Za-z0-9+.\\-]*):"));
    const QUrl url(invitation.link, QUrl::StrictMode);
    // No match captures an empty string, which fails the test below like any other scheme. The
    // comparison is case-sensitive, so a link starting with "HTTPS:" is refused although QUrl
    // would report "https".
    const QString scheme = schemePattern.match(invitation.link).captured(1);
    if (invitation.code.isEmpty() || !url.isValid() || url.host().isEmpty()
        || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        throw APIError(QStringLiteral("推广链接暂不可用"));
    return invitation;
}

namespace InviteArtwork {
namespace {
const QColor background = QColor::fromRgbF(0.05f, 0.05f, 0.05f);
const QColor gold = QColor::fromRgbF(1.0f, 0.8f, 0.14f);
const QColor muted = QColor::fromRgbF(0.78f, 0.78f, 0.78f);
// Slightly see-through, so the hero picture still shows faintly behind the text.
const QColor panel = QColor::fromRgbF(0.1f, 0.1f, 0.1f, 0.88f);
const QColor divider = QColor::fromRgbF(0.2f, 0.2f, 0.2f);

// Counts what a reader sees as characters, not UTF-16 units: an emoji stored as a surrogate pair
// counts once. Empty text gives 0, as the finder returns -1 at once.
qsizetype characters(const QString &text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() > 0)
        ++count;
    return count;
}

std::function<QUrl(const QString &)> &pictureLookup()
{
    static std::function<QUrl(const QString &)> lookup;
    return lookup;
}

// Draws a named asset stretched into the rectangle; skipped when missing.
void drawAsset(QPainter &painter, const QString &name, const QRectF &target)
{
    const QUrl url = pictureLookup() ? pictureLookup()(name) : Assets::url(name);
    if (url.isEmpty())
        return;
    // Turns a "qrc:/..." URL into the ":/..." form that QImage and QSvgRenderer open. The scheme
    // is dropped, so a lookup has to return resource URLs.
    const QString path = QLatin1Char(':') + url.path();
    if (path.endsWith(QLatin1String(".svg"))) {
        QSvgRenderer svg(path);
        if (svg.isValid()) {
            svg.setAspectRatioMode(Qt::IgnoreAspectRatio);
            svg.render(&painter, target);
        }
        return;
    }
    const QImage image(path);
    if (!image.isNull())
        painter.drawImage(target, image);
}
}

void setPictureLookup(std::function<QUrl(const QString &)> lookup)
{
    // An empty function brings back Assets::url, as drawAsset tests the lookup before calling it.
    pictureLookup() = std::move(lookup);
}

QString hostLine(const QString &link)
{
    const QUrl url(link, QUrl::StrictMode);
    return url.isValid() ? url.host() : QString();
}

// Shrinks long codes to fit a width of about 540 units, allowing one em per character. Up to 9
// characters stay at the cap of 60 (540 / 9 = 60); 12 give 45. The floor of 1 avoids dividing by
// zero for an empty code.
double codeSize(const QString &code)
{
    return std::min(540.0 / double(std::max<qsizetype>(characters(code), 1)), 60.0);
}

std::optional<QrMatrix> qrMatrix(const QByteArray &data)
{
    // Byte mode, version 0: the smallest symbol that holds the data.
    QRcode *code = QRcode_encodeData(int(data.size()), reinterpret_cast<const unsigned char *>(data.constData()), 0,
                                     QR_ECLEVEL_M);
    if (!code)
        return std::nullopt;
    QrMatrix matrix;
    matrix.width = code->width;
    matrix.modules.resize(size_t(code->width) * size_t(code->width));
    // Only the lowest bit of each byte says whether the module is dark; the others carry the
    // library's own marks about the module's role.
    for (size_t i = 0; i < matrix.modules.size(); ++i)
        matrix.modules[i] = code->data[i] & 1;
    // The symbol belongs to the caller, so it is freed here once its modules are copied.
    QRcode_free(code);
    return matrix;
}

// One pixel per module and no margin: draw scales it up and puts a white backing under it.
QImage qrBitmap(const QrMatrix &matrix)
{
    QImage image(matrix.width, matrix.width, QImage::Format_RGB32);
    for (int y = 0; y < matrix.width; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < matrix.width; ++x)
            line[x] = matrix.dark(x, y) ? qRgb(0, 0, 0) : qRgb(255, 255, 255);
    }
    return image;
}

// Sets size, weight and pen on every call, since the painter keeps them from one text to the next.
void drawText(QPainter &painter, const QString &text, const QColor &colour, bool bold, double x, double baseline,
              double size)
{
    QFont font = painter.font();
    font.setPointSizeF(size);
    font.setWeight(bold ? QFont::Bold : QFont::Normal);
    painter.setFont(font);
    painter.setPen(colour);
    // The line's top lies one ascender above the baseline.
    painter.drawText(QPointF(x, baseline), text);
}

void draw(QPainter &painter, const std::optional<Invitation> &invitation, const QString &placeholder)
{
    // Every coordinate below is in layout units. The scaling is not undone, so the painter comes
    // back changed.
    painter.scale(scale, scale);
    painter.setPen(Qt::NoPen);
    painter.fillRect(QRectF(0, 0, 750, 1160), background);
    drawAsset(painter, QStringLiteral("invite_hero_woman"), QRectF(0, -17, 750, 1383));
    drawText(painter, QStringLiteral("柚岚短剧 | 本站推广"), gold, true, 24, 265, 38);
    drawAsset(painter, QStringLiteral("invite_headline"), QRectF(4, 306, 411, 205));

    QPainterPath panelShape;
    panelShape.addRoundedRect(QRectF(6, 580, 738, 572), 27, 27);
    painter.fillPath(panelShape, panel);
    drawText(painter, QStringLiteral("· 邀请好友，一起发现好故事。"), muted, false, 24, 660, 29);
    drawText(painter, QStringLiteral("· 精选原创与AI短剧，每日都有新精彩。"), muted, false, 24, 704, 29);
    drawText(painter, QStringLiteral("· 长按识别二维码，和我一起追剧。"), muted, false, 24, 748, 29);
    painter.fillRect(QRectF(24, 792, 702, 2), divider);
    drawText(painter, QStringLiteral("我的邀请码"), muted, false, 25, 903, 28);

    if (!invitation) {
        drawText(painter, placeholder, Qt::white, true, 25, 978, 31);
        return;
    }
    drawText(painter, invitation->code, Qt::white, true, 25, 977, codeSize(invitation->code));
    drawText(painter, QStringLiteral("累计邀请 ") + QString::number(invitation->count) + QStringLiteral(" 人"), muted, false,
             25, 1054, 32);
    drawText(painter, hostLine(invitation->link), muted, false, 25, 1101, 22);

    // The symbol holds the whole link, while the line above prints only its host. Encoding comes
    // before the backing, so a failure leaves no empty white square.
    const std::optional<QrMatrix> matrix = qrMatrix(invitation->link.toUtf8());
    if (!matrix)
        return;
    QPainterPath backing;
    backing.addRoundedRect(QRectF(440, 837, 278, 278), 20, 20);
    painter.fillPath(backing, Qt::white);
    // Module edges stay sharp: scaled up without smoothing.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(QRectF(qrX, qrY, qrSide, qrSide), qrBitmap(*matrix));
}

QImage render(const std::optional<Invitation> &invitation, const QString &placeholder)
{
    QImage image(width, height, QImage::Format_RGB32);
    // 72 dots per inch: one point of font size is one layout unit.
    image.setDotsPerMeterX(2835);
    // 72 / 0.0254 is about 2835 dots per metre. At another density the point sizes in drawText
    // would no longer match the layout.
    image.setDotsPerMeterY(2835);
    // A new QImage holds uninitialised pixels.
    image.fill(background);
    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    draw(painter, invitation, placeholder);
    painter.end();
    return image;
}
}
