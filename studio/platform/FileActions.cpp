#include "FileActions.h"
#include "AppFolders.h"
#include "Errors.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTimer>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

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

namespace {
QString exportFailure(int code)
{
    return QStringLiteral("导出失败：") + fileFailureText(code);
}

// Moves `from` onto `to` in one step; a link at `to` is replaced, never
// followed. Without `replace` an existing `to` stays and errno is EEXIST.
bool moveIntoPlace(const QString &from, const QString &to, bool replace)
{
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    if (!replace) {
        if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
            return true;
        if (errno != EINVAL && errno != ENOSYS)
            return false;
        // A file system without the flag: the closest check it allows.
        struct stat info;
        if (::lstat(target.constData(), &info) == 0) {
            errno = EEXIST;
            return false;
        }
    }
    return ::rename(source.constData(), target.constData()) == 0;
}
}

FileActions::Outcome FileActions::exportFile(const QString &source, const QString &target, bool replace)
{
    const auto failed = [](const QFileDevice &file) {
        const int code = errno;
        return Outcome{Outcome::Failed, QStringLiteral("导出失败：") + fileFailureText(file, code)};
    };
    const QFileInfo existing(target);
    // Writing there would change the file the link points to, wherever it is.
    if (existing.isSymLink())
        return {Outcome::Failed, QStringLiteral("导出失败：“%1”是一个链接，不能导出到这里").arg(existing.fileName())};
    if (existing.isDir())
        return {Outcome::Failed, exportFailure(EISDIR)};
    if (existing.exists() && !replace)
        return {Outcome::Exists, {}};
    errno = 0;
    QFile input(source);
    if (!input.open(QIODevice::ReadOnly))
        return failed(input);

    // The copy is written beside the target and moved into its place whole.
    const QDir folder = existing.absoluteDir();
    QFile output;
    for (int attempt = 0;; ++attempt) {
        output.setFileName(folder.filePath(QStringLiteral(".export-%1.part")
                                               .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'))));
        errno = 0;
        if (output.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            break;
        if (errno != EEXIST || attempt == 8)
            return failed(output);
    }
    const auto abandon = [&output](Outcome outcome) {
        output.remove();
        return outcome;
    };
    while (!input.atEnd()) {
        const QByteArray chunk = input.read(1 << 20);
        if (chunk.isEmpty() && input.error() != QFileDevice::NoError)
            return abandon(failed(input));
        if (output.write(chunk) != chunk.size())
            return abandon(failed(output));
    }
    // A replaced file keeps who may read it; a new one is the user's, not
    // private as the app's own files are.
    if (existing.exists())
        output.setPermissions(existing.permissions());
    else
        AppFolders::giveToUser(output);
    if (!output.flush() || ::fsync(output.handle()) != 0)
        return abandon(failed(output));
    output.close();
    if (!moveIntoPlace(output.fileName(), target, replace)) {
        const int code = errno;
        if (code == EEXIST)
            return abandon({Outcome::Exists, {}});
        return abandon({Outcome::Failed, exportFailure(code)});
    }
    return {Outcome::Written, {}};
}

QString FileActions::exportTarget(const QUrl &chosen, const QString &suffix)
{
    // Qt's own dialog may hand back a bare path.
    QString path = chosen.isLocalFile() ? chosen.toLocalFile() : chosen.scheme().isEmpty() ? chosen.path() : QString();
    const QString file = QFileInfo(path).fileName();
    if (QDir::isRelativePath(path) || file.isEmpty() || file == QLatin1String(".") || file == QLatin1String(".."))
        return {};
    if (!suffix.isEmpty() && !file.endsWith(QLatin1Char('.') + suffix, Qt::CaseInsensitive))
        path += QLatin1Char('.') + suffix;
    return path;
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
