#pragma once
#include <QObject>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

// "导出作品": the save dialog and what follows the user's choice in it. The
// dialog opens in the folder of the last export (else Pictures, else home)
// proposing the work's name; the file goes where the user chose, under the
// name typed, with the work's suffix. An existing file is replaced only
// after "替换"; "取消" brings the dialog back with that choice.
//
// ExportDialog.qml shows the dialog while `choosing`, the question while
// `question` is not empty, and writes every answer back.
class WorkExport : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the screen of the work")
    Q_PROPERTY(bool choosing READ choosing NOTIFY choosingChanged)
    // The file the dialog proposes: the folder it opens in and the name.
    Q_PROPERTY(QUrl proposal READ proposal NOTIFY choosingChanged)
    Q_PROPERTY(QUrl folder READ folder NOTIFY choosingChanged)
    Q_PROPERTY(QString question READ question NOTIFY questionChanged)
    Q_PROPERTY(QString message READ message NOTIFY messageChanged)
public:
    // The defaults key of the last export's folder.
    static const QString folderKey;

    // `source` is the work's file, `name` the name proposed, with `suffix`.
    WorkExport(QString source, QString name, QString suffix, QObject *parent = nullptr);

    bool choosing() const noexcept { return m_choosing; }
    QUrl folder() const { return QUrl::fromLocalFile(m_folder); }
    QUrl proposal() const;
    QString question() const { return m_question; }
    // "已导出到 <path>" or the failure's text.
    QString message() const { return m_message; }

    // Where the dialog opens when nothing was chosen yet.
    static QString startFolder();

    // "导出作品": opens the dialog with the work's name.
    Q_INVOKABLE void begin();
    // The dialog's "保存" with the file it chose.
    Q_INVOKABLE void choose(const QUrl &file);
    // The dialog closed without a choice.
    Q_INVOKABLE void dismiss();
    // The answers to the question.
    Q_INVOKABLE void replace();
    Q_INVOKABLE void keep();

signals:
    void choosingChanged();
    void questionChanged();
    void messageChanged();

private:
    void write(const QString &target, bool replace);
    void setChoosing(bool choosing);
    void setQuestion(const QString &question);
    void setMessage(const QString &message);

    QString m_source;
    QString m_proposedName;
    QString m_suffix;
    bool m_choosing = false;
    QString m_folder;
    QString m_name;
    // The existing file the question is about.
    QString m_pending;
    QString m_question;
    QString m_message;
};
