/*
 * Runs an export as a small state machine of a dialog, a possible question and a closing message.
 * begin() opens the dialog, choose() closes it and tries to write, and a target that exists raises
 * the question. replace() then writes over the file, while keep() returns to the dialog. m_pending
 * carries the target from the failed attempt to either answer.
 */
#include "WorkExport.h"
#include "Defaults.h"
#include "FileActions.h"
#include "PhotoPicker.h"

#include <QDir>
#include <QFileInfo>

const QString WorkExport::folderKey = QStringLiteral("exportFolder");

WorkExport::WorkExport(QString source, QString name, QString suffix, QObject *parent)
    : QObject(parent), m_source(std::move(source)), m_proposedName(std::move(name)), m_suffix(std::move(suffix))
{
}

QUrl WorkExport::proposal() const
{
    return QUrl::fromLocalFile(QDir(m_folder).filePath(m_name));
}

QString WorkExport::startFolder()
{
    const QString last = Defaults::standard().stringValue(folderKey);
    // A remembered folder that has since been deleted or unmounted falls through to the general
    // starting place.
    if (!last.isEmpty() && QFileInfo(last).isDir())
        return last;
    return PhotoSource::dialogStart();
}

void WorkExport::begin()
{
    // Starting again while the dialog or question is up would overwrite the folder and name in
    // use.
    if (m_choosing || !m_question.isEmpty())
        return;
    // Set before setChoosing(), because folder and proposal are announced through choosingChanged.
    m_folder = startFolder();
    m_name = m_proposedName;
    setChoosing(true);
}

void WorkExport::choose(const QUrl &file)
{
    if (!m_choosing)
        return;
    // Closed first, so any question or message from write() appears after the dialog has gone.
    setChoosing(false);
    const QString target = FileActions::exportTarget(file, m_suffix);
    if (target.isEmpty()) {
        setMessage(QStringLiteral("只能导出到本机文件夹"));
        return;
    }
    // The first attempt never replaces; an existing file comes back as Exists.
    write(target, false);
}

void WorkExport::dismiss()
{
    setChoosing(false);
}

void WorkExport::replace()
{
    if (m_question.isEmpty())
        return;
    // Cleared before writing: if write() asked the same question again, setQuestion() would
    // otherwise see equal text and emit nothing.
    setQuestion({});
    write(m_pending, true);
}

void WorkExport::keep()
{
    if (m_question.isEmpty())
        return;
    setQuestion({});
    // Splits the refused target for the new proposal: "/out/a.png" gives folder "/out" and name
    // "a.png".
    const QFileInfo pending(m_pending);
    m_folder = pending.absolutePath();
    m_name = pending.fileName();
    setChoosing(true);
}

void WorkExport::write(const QString &target, bool replace)
{
    const FileActions::Outcome outcome = FileActions::exportFile(m_source, target, replace);
    switch (outcome.status) {
    case FileActions::Outcome::Exists:
        m_pending = target;
        setQuestion(QStringLiteral("“%1”已存在，要替换它吗？").arg(QFileInfo(target).fileName()));
        break;
    case FileActions::Outcome::Failed:
        setMessage(outcome.failure);
        break;
    case FileActions::Outcome::Written:
        // Only a successful export changes the remembered folder.
        Defaults::standard().setValue(folderKey, QFileInfo(target).absolutePath());
        setMessage(QStringLiteral("已导出到 ") + target);
        break;
    }
}

void WorkExport::setChoosing(bool choosing)
{
    if (choosing == m_choosing)
        return;
    m_choosing = choosing;
    emit choosingChanged();
}

void WorkExport::setQuestion(const QString &question)
{
    if (question == m_question)
        return;
    m_question = question;
    emit questionChanged();
}

void WorkExport::setMessage(const QString &message)
{
    // Told again when the same outcome repeats, so the page shows it anew.
    m_message = message;
    emit messageChanged();
}
