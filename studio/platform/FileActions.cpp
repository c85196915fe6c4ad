#include "FileActions.h"
#include "AppFolders.h"
#include "Errors.h"

#include <QFile>
#include <QPointer>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTimer>

#include <cerrno>
#include <chrono>
#include <memory>

namespace {
// How long a launcher may run before the file counts as opened.
constexpr std::chrono::seconds launcherWait{5};

FileActions::Opener &opener()
{
    static FileActions::Opener handler;
    return handler;
}
}

void FileActions::openExternally(const QString &path, QObject *context, std::function<void(const QString &)> done)
{
    const QPointer<QObject> guard(context);
    const auto report = [guard, done = std::move(done)](const QString &failure) {
        if (guard)
            done(failure);
    };
    if (path.isEmpty() || !QFile::exists(path)) {
        report(fileFailureText(ENOENT));
        return;
    }
    if (opener()) {
        report(opener()(QUrl::fromLocalFile(path)) ? QString() : noApplicationText);
        return;
    }
    // QDesktopServices::openUrl says only whether a launcher started (and
    // nothing at all on a platform without one), not whether it found an
    // application: the launcher's exit status does.
    QString program = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    QStringList arguments{path};
    if (program.isEmpty()) {
        program = QStandardPaths::findExecutable(QStringLiteral("gio"));
        arguments.prepend(QStringLiteral("open"));
    }
    if (program.isEmpty()) {
        report(noApplicationText);
        return;
    }
    // Without a parent: a launcher that waits for its application must not
    // be killed, nor the application with it, when the screen or the app goes.
    auto *process = new QProcess;
    process->setProgram(program);
    process->setArguments(arguments);
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    auto settled = std::make_shared<bool>(false);
    const auto settle = [settled, report](const QString &failure) {
        if (*settled)
            return;
        *settled = true;
        report(failure);
    };
    QObject::connect(process, &QProcess::finished, process, [process, settle](int code, QProcess::ExitStatus status) {
        settle(status == QProcess::NormalExit && code == 0 ? QString() : noApplicationText);
        process->deleteLater();
    });
    QObject::connect(process, &QProcess::errorOccurred, process, [process, settle](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return; // a crash also ends in finished()
        settle(noApplicationText);
        process->deleteLater();
    });
    QTimer::singleShot(launcherWait, process, [settle] { settle({}); });
    process->start();
}

void FileActions::setOpener(Opener handler)
{
    opener() = std::move(handler);
}

QString FileActions::exportFile(const QString &source, const QUrl &target)
{
    const QString targetPath = target.isLocalFile() ? target.toLocalFile() : QString();
    if (targetPath.isEmpty())
        return QStringLiteral("只能导出到本机文件夹");
    const auto failed = [](const QFileDevice &file) {
        const int code = errno;
        return QStringLiteral("导出失败：") + fileFailureText(file, code);
    };
    errno = 0;
    QFile input(source);
    if (!input.open(QIODevice::ReadOnly))
        return failed(input);
    QSaveFile output(targetPath);
    if (!AppFolders::openForUser(output))
        return failed(output);
    while (!input.atEnd()) {
        const QByteArray chunk = input.read(1 << 20);
        if (chunk.isEmpty() && input.error() != QFileDevice::NoError) {
            const QString text = failed(input);
            output.cancelWriting();
            return text;
        }
        if (output.write(chunk) != chunk.size()) {
            const QString text = failed(output);
            output.cancelWriting();
            return text;
        }
    }
    if (!output.commit())
        return failed(output);
    return {};
}

QString FileActions::suggestedName(const QString &title, const QString &suffix)
{
    QString name = title.trimmed();
    static const QString forbidden = QStringLiteral("/\\:*?\"<>|");
    for (QChar &c : name) {
        if (forbidden.contains(c) || c.unicode() < 0x20)
            c = QLatin1Char('_');
    }
    if (name.isEmpty() || name.startsWith(QLatin1Char('.')))
        name.prepend(QStringLiteral("作品"));
    return suffix.isEmpty() ? name : name + QLatin1Char('.') + suffix;
}
