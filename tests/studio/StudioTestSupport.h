#pragma once
// Small helpers shared by the studio engine's tests.
#include "Errors.h"
#include "StudioWork.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <functional>
#include <optional>

// A private work root for one test; the app data folder is never touched.
class ScopedRoot {
public:
    ScopedRoot() : m_path(m_dir.path() + QStringLiteral("/StudioWorks")) { StudioWork::setRoot(m_path); }
    ~ScopedRoot() { StudioWork::setRoot({}); }
    const QString &path() const { return m_path; }
    QString parent() const { return m_dir.path(); }
    // Every entry of the root, hidden ones included.
    QStringList entries() const
    {
        return QDir(m_path).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }

private:
    QTemporaryDir m_dir;
    QString m_path;
};

struct Thrown {
    std::optional<Failure::Kind> kind; // none: nothing was thrown
    QString text;
};

inline Thrown thrownBy(const std::function<void()> &body)
{
    try {
        body();
    } catch (const Failure &failure) {
        return {failure.kind(), failure.localizedDescription()};
    }
    return {};
}

inline QImage solid(int w, int h, QColor colour)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// Left half one colour, right half another.
inline QImage halves(int w, int h, QColor left, QColor right)
{
    QImage image(w, h, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.fillRect(0, 0, w / 2, h, left);
    painter.fillRect(w / 2, 0, w - w / 2, h, right);
    return image;
}

inline bool near(QRgb a, QColor b, int tolerance = 6)
{
    return std::abs(qRed(a) - b.red()) <= tolerance && std::abs(qGreen(a) - b.green()) <= tolerance
           && std::abs(qBlue(a) - b.blue()) <= tolerance;
}
