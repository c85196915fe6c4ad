// The listing of the local work store.
#include "Errors.h"
#include "StudioWork.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <algorithm>
#include <filesystem>

QList<StudioWork> StudioWork::list()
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
        const QString name = QFile::decodeName(entries->path().filename().c_str());
        if (name.startsWith(QLatin1Char('.')))
            continue; // works being made
        const std::optional<QUuid> folderId = parseId(name);
        if (!folderId)
            continue;
        QFile info(QFile::decodeName(entries->path().c_str()) + QStringLiteral("/info.json"));
        if (!info.open(QIODevice::ReadOnly))
            continue;
        const std::optional<StudioWork> work = fromInfoJson(info.readAll());
        if (!work || !QFileInfo::exists(work->filePath()))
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
