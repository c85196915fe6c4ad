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

#include <algorithm>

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

// Every item of class `kind` at or below root.
void collectItems(QQuickItem *root, const char *kind, QList<QQuickItem *> &found)
{
    if (!root)
        return;
    if (root->inherits(kind))
        found.append(root);
    const auto children = root->childItems();
    for (QQuickItem *child : children)
        collectItems(child, kind, found);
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
    if (dialog->inherits("QQuickFileDialogImpl"))
        watchName(dialog);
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

// Qt's save dialog takes the name in its field only when editing it ends
// with Enter or a move of the focus (and then as a path in the folder shown,
// whatever was typed), and pressing its save button ends nothing: what the
// user typed, a path of its own included, is taken when editing ends and
// when any of its buttons is pressed, ahead of the click that accepts.
void QtDialogFit::watchName(QObject *dialog)
{
    auto *footer = dialog->property("footer").value<QQuickItem *>();
    QList<QQuickItem *> fields;
    collectItems(footer, "QQuickTextField", fields);
    const auto named = std::find_if(fields.cbegin(), fields.cend(), [](const QQuickItem *field) {
        return field->objectName() == QLatin1String("fileNameTextField");
    });
    if (named != fields.cend()) {
        QQuickItem *field = *named;
        field->setProperty("pomelaroDialog", QVariant::fromValue(dialog));
        connect(field, SIGNAL(textEdited()), this, SLOT(rememberTypedName()));
        connect(field, SIGNAL(editingFinished()), this, SLOT(takeTypedName()));
        QList<QQuickItem *> buttons;
        collectItems(findItem(footer, "QQuickDialogButtonBox"), "QQuickAbstractButton", buttons);
        for (QQuickItem *button : std::as_const(buttons)) {
            button->setProperty("pomelaroDialog", QVariant::fromValue(dialog));
            connect(button, SIGNAL(pressed()), this, SLOT(takeTypedName()));
        }
    }
    connect(dialog, SIGNAL(selectedFileChanged(QUrl)), this, SLOT(keepName()));
    connect(dialog, SIGNAL(currentFolderChanged(QUrl)), this, SLOT(keepName()));
    connect(dialog, SIGNAL(opened()), this, SLOT(keepName()));
}

namespace {
// The file a name stands for in the save dialog: in the folder shown, unless
// it is a path of its own.
QUrl fileNamed(QObject *dialog, const QString &name)
{
    const QUrl folder = dialog->property("currentFolder").toUrl();
    if (name.isEmpty() || (!folder.isLocalFile() && QDir::isRelativePath(name)))
        return {};
    return QUrl::fromLocalFile(QDir(folder.toLocalFile()).filePath(name));
}

// Selects what the user typed in the save dialog's field, if anything.
void selectTypedName(QObject *dialog)
{
    const QString typed = dialog->property("pomelaroTyped").toString();
    dialog->setProperty("pomelaroTyped", QString());
    const QUrl file = fileNamed(dialog, typed);
    if (file.isEmpty())
        return;
    // A path of its own shows its folder: the field shows only the name.
    const QFileInfo info(file.toLocalFile());
    dialog->setProperty("pomelaroName", info.fileName());
    const QUrl folder = QUrl::fromLocalFile(info.absolutePath());
    if (folder != dialog->property("currentFolder").toUrl() && QFileInfo(info.absolutePath()).isDir())
        dialog->setProperty("currentFolder", folder);
    dialog->setProperty("selectedFile", file);
}
}

void QtDialogFit::rememberTypedName()
{
    if (auto *dialog = sender()->property("pomelaroDialog").value<QObject *>())
        dialog->setProperty("pomelaroTyped", sender()->property("text"));
}

void QtDialogFit::takeTypedName()
{
    if (auto *dialog = sender()->property("pomelaroDialog").value<QObject *>())
        selectTypedName(dialog);
}

// Qt's save dialog forgets the name whenever the user goes to another folder
// (an empty one selects nothing, going up selects the folder left) and
// cannot save until one is typed again: the last name is carried into the
// new folder.
void QtDialogFit::keepName()
{
    QObject *dialog = sender();
    const QUrl selected = dialog->property("selectedFile").toUrl();
    // Qt's own dialog selects a typed name as a bare path.
    const QString path = selected.isLocalFile()         ? selected.toLocalFile()
                         : selected.scheme().isEmpty() ? selected.path()
                                                       : QString();
    const QString typed = dialog->property("pomelaroTyped").toString();
    if (!path.isEmpty() && !QFileInfo(path).isDir()) {
        const QString name = QFileInfo(path).fileName();
        if (!typed.isEmpty() && name == QFileInfo(typed).fileName()) {
            // Qt took the typed name, always in the folder shown.
            selectTypedName(dialog);
            return;
        }
        // A file picked from the list puts its name in the field instead.
        dialog->setProperty("pomelaroName", name);
        dialog->setProperty("pomelaroTyped", QString());
        return;
    }
    const QString name = typed.isEmpty() ? dialog->property("pomelaroName").toString() : QFileInfo(typed).fileName();
    const QUrl file = fileNamed(dialog, name);
    if (!file.isEmpty())
        dialog->setProperty("selectedFile", file);
}
