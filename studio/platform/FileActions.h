#pragma once
#include <QObject>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <functional>

// What the works screens do with a work's file beyond showing it: open it in
// the desktop's default application (the preview's extra action) and copy
// it where the user chose in the save dialog (the export).
class FileActions : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using Opener = std::function<bool(const QUrl &)>;
    using QObject::QObject;

    // Opens a local file with the desktop's default application (xdg-open,
    // else GLib's gio) and tells `done` on the main thread: "" once it
    // opened, or its launcher still runs after a few seconds (one that waits
    // for the application it started); else why nothing opened, in Chinese.
    // `done` is dropped when `context` is gone.
    static void openExternally(const QString &path, QObject *context, std::function<void(const QString &failure)> done);
    // Tests replace the desktop's handler; an empty one restores it.
    static void setOpener(Opener opener);
    static inline const QString noApplicationText = QStringLiteral("没有可打开此文件的应用");

    // The address of a local file, for the pages' image views.
    Q_INVOKABLE static QUrl fileUrl(const QString &path) { return QUrl::fromLocalFile(path); }

    // How an export ended; `failure` is the text shown when it failed.
    struct Outcome {
        enum Status { Written, Exists, Failed };
        Status status;
        QString failure;
    };
    // Copies `source` to `target`, a whole file or nothing. A target that is
    // a symbolic link is refused, and the copy never writes through one (a
    // link planted meanwhile is replaced, not followed). An existing target
    // is replaced only when `replace` is set, else left as it is (Exists).
    static Outcome exportFile(const QString &source, const QString &target, bool replace);

    // The path of the file the save dialog chose, ending in ".suffix"
    // (added when missing); empty when the choice names no local file.
    static QString exportTarget(const QUrl &chosen, const QString &suffix);

    // "作品.png" for a work titled "作品" with the suffix "png": the name the
    // save dialog proposes, without characters a file name cannot hold.
    Q_INVOKABLE static QString suggestedName(const QString &title, const QString &suffix);
};
