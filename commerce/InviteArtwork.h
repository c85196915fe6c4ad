#pragma once
#include <QImage>
#include <QJsonObject>
#include <QString>
#include <QUrl>

#include <functional>

#include <optional>
#include <vector>

// The user's invitation: an invite code, the share link and how many users
// were invited directly.
struct Invitation {
    QString code;
    QString link;
    qint64 count = 0;

    // From the "/invite" reply; APIError "推广链接暂不可用" unless the code is
    // not empty and the link is an http or https URL (exact, case-sensitive)
    // with a host.
    static Invitation fromJson(const QJsonObject &json);

    friend bool operator==(const Invitation &, const Invitation &) = default;
};

// A QR symbol: one byte per module, dark when non-zero, width x width.
struct QrMatrix {
    int width = 0;
    std::vector<unsigned char> modules;
    bool dark(int x, int y) const { return modules[size_t(y) * size_t(width) + size_t(x)] != 0; }
};

// The invite poster: 1080 x 1670, opaque, laid out on a 750 x 1160 canvas
// scaled by 1.44. With an invitation it shows the code, the count, the link's
// host and its QR code; without one, the placeholder in the code's place.
namespace InviteArtwork {
inline constexpr int width = 1080;
inline constexpr int height = 1670;
inline constexpr double scale = 1.44;

QImage render(const std::optional<Invitation> &invitation, const QString &placeholder);
// Where the two pictures come from: the app's assets unless a test takes
// them away (null restores them).
void setPictureLookup(std::function<QUrl(const QString &)> lookup);
void draw(class QPainter &painter, const std::optional<Invitation> &invitation, const QString &placeholder);
void drawText(QPainter &painter, const QString &text, const QColor &colour, bool bold, double x, double baseline,
              double size);

// The host line: the link's host, "" when it does not parse or has none.
QString hostLine(const QString &link);
// The code's font size: 60 up to 9 characters, then 540 / characters.
double codeSize(const QString &code);
// The link's QR symbol at error correction M, the smallest version that
// holds it; none when it cannot be made (too long, for one).
std::optional<QrMatrix> qrMatrix(const QByteArray &data);
// One pixel per module, with no quiet zone.
QImage qrBitmap(const QrMatrix &matrix);
// Where the QR code lands on the canvas, in layout units.
inline constexpr double qrX = 469, qrY = 866, qrSide = 220;
}
