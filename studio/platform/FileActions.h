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

    // Opens a local file with the desktop's handler; false when refused.
    Q_INVOKABLE static bool openExternally(const QString &path);
    // Tests replace the desktop's handler; an empty one restores it.
    static void setOpener(Opener opener);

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
