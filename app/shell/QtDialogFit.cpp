#include "QtDialogFit.h"
#include "AppPalette.h"

#include <QChildEvent>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMetaEnum>
#include <QPalette>
#include <QQmlContext>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickWindow>

namespace {
bool isQtFileDialog(const QObject *object)
{
    // Qt's own Quick file and folder dialogs, made when a FileDialog or
    // FolderDialog opens without a native one.
    return object->inherits("QQuickFileDialogImpl") || object->inherits("QQuickFolderDialogImpl");
}

// The first item of class `kind` at or below root.
QQuickItem *findItem(QQuickItem *root, const char *kind)
{
    if (!root)
        return nullptr;
    if (root->inherits(kind))
        return root;
    const auto children = root->childItems();
    for (QQuickItem *child : children) {
        if (QQuickItem *found = findItem(child, kind))
            return found;
    }
    return nullptr;
}

void setLayoutHint(QQuickItem *item, const char *name, const QVariant &value)
{
    QQmlProperty property(item, QString::fromLatin1(name), qmlContext(item));
    if (property.isValid())
        property.write(value);
}
}

QtDialogFit::QtDialogFit(QQuickWindow *window) : QObject(window), m_window(window)
{
    // The dialog is handed to the window (made its QObject child) when it is shown.
    window->installEventFilter(this);
    const auto children = window->children();
    for (QObject *child : children)
        adopt(child);
}

bool QtDialogFit::eventFilter(QObject *watched, QEvent *event)
{
    // Compared as a plain object: the window also sends events while it is
    // being destroyed, when it is no longer a QQuickWindow.
    if (event->type() == QEvent::ChildAdded && watched == parent())
        adopt(static_cast<QChildEvent *>(event)->child());
    return QObject::eventFilter(watched, event);
}

void QtDialogFit::adopt(QObject *dialog)
{
    if (!dialog || !isQtFileDialog(dialog) || dialog->property("pomelaroFitted").toBool())
        return;
    dialog->setProperty("pomelaroFitted", true);
    const QPointer<QObject> guarded(dialog);
    const auto refit = [this, guarded] {
        if (guarded)
            fit(guarded);
    };
    QObject::connect(m_window, &QWindow::widthChanged, dialog, refit);
    QObject::connect(m_window, &QWindow::heightChanged, dialog, refit);
    fit(dialog);
    if (dialog->inherits("QQuickFileDialogImpl")) {
        connect(dialog, SIGNAL(selectedFileChanged(QUrl)), this, SLOT(keepName()));
        connect(dialog, SIGNAL(currentFolderChanged(QUrl)), this, SLOT(keepName()));
        connect(dialog, SIGNAL(opened()), this, SLOT(keepName()));
    }
}

void QtDialogFit::fit(QObject *dialog)
{
    if (!m_window)
        return;
    // The whole window, like a sheet on a phone.
    dialog->setProperty("margins", 0);
    dialog->setProperty("width", m_window->width());
    dialog->setProperty("height", m_window->height());
    // Qt's dialog keeps a palette of its own. Its selected row is a dimmed
    // highlight: the text on it is the light one.
    QPalette palette = QGuiApplication::palette();
    palette.setColor(QPalette::HighlightedText, palette.color(QPalette::Text));
    AppPalette::apply(dialog, palette);

    // The folder path's bar draws on a fixed white.
    QQuickItem *content = dialog->property("contentItem").value<QQuickItem *>();
    QQuickItem *drawn = content ? content->parentItem() : nullptr;
    if (QQuickItem *bar = findItem(drawn, "QQuickFolderBreadcrumbBar")) {
        if (auto *background = bar->property("background").value<QQuickItem *>())
            background->setProperty("color", QGuiApplication::palette().color(QPalette::Base));
    }

    // The save dialog lays its name field, its type list and its buttons on
    // a grid whose last column holds the buttons beside the field: below it
    // instead, on a row of its own, so the field takes the width.
    auto *footer = dialog->property("footer").value<QQuickItem *>();
    QQuickItem *buttons = findItem(footer, "QQuickDialogButtonBox");
    if (buttons && buttons != footer) {
        setLayoutHint(buttons, "Layout.row", 2);
        setLayoutHint(buttons, "Layout.column", 0);
        setLayoutHint(buttons, "Layout.columnSpan", 2);
        setLayoutHint(buttons, "Layout.leftMargin", 20);
        setLayoutHint(buttons, "Layout.alignment", int(Qt::AlignRight));
    }
}

// Qt's save dialog forgets the proposed name whenever the user goes to
// another folder (an empty one selects nothing), and cannot save until one is
// typed again: the last file name is carried into the new folder.
void QtDialogFit::keepName()
{
    QObject *dialog = sender();
    const QString path = dialog->property("selectedFile").toUrl().toLocalFile();
    if (!path.isEmpty()) {
        if (!QFileInfo(path).isDir())
            dialog->setProperty("pomelaroName", QFileInfo(path).fileName());
        return;
    }
    const QString name = dialog->property("pomelaroName").toString();
    const QUrl folder = dialog->property("currentFolder").toUrl();
    if (!name.isEmpty() && folder.isLocalFile())
        dialog->setProperty("selectedFile", QUrl::fromLocalFile(QDir(folder.toLocalFile()).filePath(name)));
}
