#pragma once
#include <QImage>
#include <QString>

#include <functional>
#include <optional>

// The photo library here: the user's Pictures folder, in a sub-folder named
// after the app. A folder that cannot be made or written counts as access
// refused.
class PhotoLibrary {
public:
    enum class Status { Authorized, Denied };

    // Add-only access: whether pictures can be added.
    static Status requestAddOnly();
    // Adds the picture; the failure's text, or none on success.
    static std::optional<QString> save(const QImage &image);

    // Where pictures go; tests point it elsewhere (empty: the default).
    static QString folder();
    static void setFolder(const QString &folder);
};
