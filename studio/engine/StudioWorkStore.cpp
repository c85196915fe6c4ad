// The listing of the local work store.
#include "Errors.h"
#include "StudioMedia.h"
#include "StudioWork.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>

namespace {
// A record is a few hundred bytes; anything far larger is not one of ours.
constexpr qint64 kInfoLimit = 64 * 1024;

// The record's bytes, or none when it is not a regular file of at most
// kInfoLimit bytes. Opened without blocking, so a FIFO or a device planted
// under the name is refused instead of waited on.
std::optional<QByteArray> readInfo(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    struct stat status {};
    QByteArray bytes;
    bool ok = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_size <= kInfoLimit;
    if (ok) {
        // Never more than one byte past the limit, even if the file grew.
        bytes.resize(kInfoLimit + 1);
        qsizetype filled = 0;
        while (filled < bytes.size()) {
            const ssize_t got = ::read(fd, bytes.data() + filled, size_t(bytes.size() - filled));
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0) {
                ok = got == 0;
                break;
            }
            filled += got;
        }
        bytes.truncate(filled);
        ok = ok && filled <= kInfoLimit;
    }
    ::close(fd);
    if (!ok)
        return std::nullopt;
    return bytes;
}

// Only the kinds the studio makes are listed: a planted record must not make
// the preview open some other kind of file.
bool madeHere(const QString &suffix)
{
    const QList<StudioTool> &tools = StudioTools::allCases();
    return std::any_of(tools.begin(), tools.end(), [&suffix](StudioTool tool) { return StudioMedia::suffixFor(tool) == suffix; });
}
}

QList<StudioWork> StudioWork::list(const std::function<bool()> &stopped)
{
    namespace fs = std::filesystem;
    const fs::path rootPath(QFile::encodeName(root()).toStdString());
    std::error_code ec;
    if (!fs::exists(fs::status(rootPath, ec)))
        return {};
    ec.clear();

    struct Found {
        StudioWork work;
        bool inOwnFolder; // the folder's name is the record's id
    };
    QList<Found> found;
    fs::directory_iterator entries(rootPath, ec);
    if (ec)
        throw PlatformError(fileFailureText(ec.value()));
    for (const fs::directory_iterator end; entries != end; entries.increment(ec)) {
        if (ec)
            throw PlatformError(fileFailureText(ec.value()));
        if (stopped && stopped())
            throw CancelledError();
        const QString name = QFile::decodeName(entries->path().filename().c_str());
        if (name.startsWith(QLatin1Char('.')))
            continue; // works being made
        const std::optional<QUuid> folderId = parseId(name);
        if (!folderId)
            continue;
        const std::optional<QByteArray> info = readInfo(QFile::decodeName(entries->path().c_str()) + QStringLiteral("/info.json"));
        if (!info)
            continue;
        const std::optional<StudioWork> work = fromInfoJson(*info);
        if (!work || !madeHere(work->suffix) || !QFileInfo::exists(work->filePath()))
            continue;
        found.append({*work, *folderId == work->id});
    }
    if (ec)
        throw PlatformError(fileFailureText(ec.value()));

    // A corrupt store may name one id from two folders: list it once, the
    // record in the folder named by the id first.
    QHash<QUuid, qsizetype> chosen;
    for (qsizetype i = 0; i < found.size(); ++i) {
        const auto it = chosen.constFind(found[i].work.id);
        if (it == chosen.cend())
            chosen.insert(found[i].work.id, i);
        else if (!found[*it].inOwnFolder && found[i].inOwnFolder)
            chosen[found[i].work.id] = i;
    }
    QList<StudioWork> works;
    for (qsizetype i = 0; i < found.size(); ++i) {
        if (chosen.value(found[i].work.id) == i)
            works.append(found[i].work);
    }
    std::stable_sort(works.begin(), works.end(),
                     [](const StudioWork &a, const StudioWork &b) { return a.date > b.date; });
    return works;
}
