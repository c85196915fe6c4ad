#include "FileActions.h"
#include "AppFolders.h"
#include "Errors.h"

#include <QDesktopServices>
#include <QFile>
#include <QSaveFile>

#include <cerrno>

namespace {
FileActions::Opener &opener()
{
    static FileActions::Opener handler;
    return handler;
}
}

bool FileActions::openExternally(const QString &path)
{
    if (path.isEmpty() || !QFile::exists(path))
        return false;
    const QUrl url = QUrl::fromLocalFile(path);
    return opener() ? opener()(url) : QDesktopServices::openUrl(url);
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
