/*
 * Lists picture folders, reads a chosen file's bytes on a pool thread, and keeps the state of a
 * picker. Opening copies the confirmed m_picks into the working choice m_chosen, taps edit that
 * copy, and confirming turns it back into picks. Added folders live in the Defaults store, whose
 * changed signal makes the pickers read the list again.
 */
#include "PhotoPicker.h"
#include "Defaults.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QStandardPaths>
#include <QtConcurrent/QtConcurrentRun>

#include <mutex>

namespace {
// Guards customLoader, which setLoader() writes while load() may be reading it on a pool thread.
std::mutex loaderMutex;
PhotoSource::Loader customLoader;

std::optional<QByteArray> readFile(const PhotoPick &pick)
{
    QFile file(pick.path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // readAll() has no way to report a failure in its result, so the error state is checked
    // afterwards. An empty file still gives an empty array, not nullopt.
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return bytes;
}

std::optional<QByteArray> load(const PhotoPick &pick)
{
    // The loader is copied under the lock and called after it is released, so a slow read does not
    // hold up setLoader().
    PhotoSource::Loader loader;
    {
        std::lock_guard lock(loaderMutex);
        loader = customLoader;
    }
    return loader ? loader(pick) : readFile(pick);
}
}

QCoro::Task<std::optional<QByteArray>> PhotoSource::loadBytes(PhotoPick pick)
{
    QFuture<std::optional<QByteArray>> loading = QtConcurrent::run(&load, pick);
    co_return co_await loading;
}

void PhotoSource::setLoader(Loader loader)
{
    std::lock_guard lock(loaderMutex);
    customLoader = std::move(loader);
}

namespace {
// The readable files in each folder matching `patterns`, by name, folder by folder.
QStringList filesIn(const QStringList &folders, const QStringList &patterns)
{
    QStringList files;
    for (const QString &folder : folders) {
        const QDir dir(folder);
        // Name filters ignore case by default, so "*.jpg" also finds "A.JPG". A folder that does
        // not exist gives no names.
        const QStringList names = dir.entryList(patterns, QDir::Files | QDir::Readable, QDir::Name | QDir::IgnoreCase);
        for (const QString &name : names)
            files.append(dir.absoluteFilePath(name));
    }
    return files;
}
}

namespace {
const QString addedFoldersKey = QStringLiteral("pickerFolders");

QString &picturesOverride()
{
    // An empty string means no override, so picturesFolder() asks the system.
    static QString folder;
    return folder;
}
}

QString PhotoSource::picturesFolder()
{
    if (!picturesOverride().isEmpty())
        return picturesOverride();
    return QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
}

void PhotoSource::setPicturesFolder(const QString &folder)
{
    picturesOverride() = folder;
}

QString PhotoSource::dialogStart()
{
    const QString pictures = picturesFolder();
    // Unlike defaultFolders(), this needs the folder to exist, since a dialog has to open
    // somewhere real.
    return !pictures.isEmpty() && QFileInfo(pictures).isDir() ? pictures : QDir::homePath();
}

QStringList PhotoSource::defaultFolders()
{
    const QString pictures = picturesFolder();
    return pictures.isEmpty() ? QStringList() : QStringList{pictures};
}

QStringList PhotoSource::addedFolders()
{
    Defaults &store = Defaults::standard();
    const QJsonArray stored = store.value(addedFoldersKey).toArray();
    QStringList folders;
    // Entries that are not text come out of toString() empty and are dropped with the missing and
    // repeated ones.
    for (const QJsonValue &value : stored) {
        const QString folder = value.toString();
        if (!folder.isEmpty() && QFileInfo(folder).isDir() && !folders.contains(folder))
            folders.append(folder);
    }
    // The loop only leaves entries out, so equal sizes mean an unchanged list. A stored [A, A,
    // gone] gives [A], and 1 against 3 writes it back; the next read finds 1 and 1 and writes
    // nothing.
    if (folders.size() != stored.size())
        store.setValue(addedFoldersKey, QJsonArray::fromStringList(folders));
    return folders;
}

void PhotoSource::addFolder(const QString &folder)
{
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return;
    // Made absolute before comparing, so that "/p/trip/" and "/p/trip" count as one folder.
    const QString absolute = QDir(folder).absolutePath();
    QStringList folders = addedFolders();
    if (folders.contains(absolute) || defaultFolders().contains(absolute))
        return;
    folders.append(absolute);
    Defaults::standard().setValue(addedFoldersKey, QJsonArray::fromStringList(folders));
}

QStringList PhotoSource::imageFiles(const QStringList &folders)
{
    static const QStringList patterns{QStringLiteral("*.png"), QStringLiteral("*.jpg"), QStringLiteral("*.jpeg"),
                                      QStringLiteral("*.webp"), QStringLiteral("*.bmp"), QStringLiteral("*.gif"),
                                      QStringLiteral("*.tif"), QStringLiteral("*.tiff")};
    return filesIn(folders, patterns);
}

QStringList PhotoSource::mediaFiles(const QStringList &folders)
{
    static const QStringList patterns{QStringLiteral("*.mp4"), QStringLiteral("*.mov"), QStringLiteral("*.m4v")};
    // All pictures come before all videos: folders A and B give A's pictures, B's pictures, A's
    // videos, then B's videos.
    return imageFiles(folders) + filesIn(folders, patterns);
}

// A limit below 1 becomes 1. Only the folders are read here; the files wait for present().
PhotoPicker::PhotoPicker(int limit, QObject *parent) : QObject(parent), m_limit(qMax(1, limit))
{
    updateFolders();
    // A folder added through another picker shows here too.
    connect(&Defaults::standard(), &Defaults::changed, this, [this](const QString &key) {
        if (key != addedFoldersKey)
            return;
        // The folders must be current before rescan(), which reads m_folders. A closed picker
        // skips the scan because present() does it on opening.
        updateFolders();
        if (m_presented)
            rescan();
    });
}

void PhotoPicker::updateFolders()
{
    QStringList folders = PhotoSource::defaultFolders();
    const QStringList added = PhotoSource::addedFolders();
    for (const QString &folder : added) {
        if (!folders.contains(folder))
            folders.append(folder);
    }
    // Order counts in this comparison: default folders first, then added ones in stored order.
    if (folders == m_folders)
        return;
    m_folders = folders;
    emit foldersChanged();
}

void PhotoPicker::setLimit(int limit)
{
    limit = qMax(1, limit);
    if (limit == m_limit)
        return;
    m_limit = limit;
    emit limitChanged();
}

QString PhotoPicker::countLine() const
{
    // With three chosen and a limit of nine this reads "已选 3 / 9".
    return QStringLiteral("已选 ") + QString::number(m_chosen.size()) + QStringLiteral(" / ")
           + QString::number(m_limit);
}

void PhotoPicker::setPresented(bool presented)
{
    if (presented == m_presented)
        return;
    m_presented = presented;
    emit presentedChanged();
}

void PhotoPicker::setIncludesVideos(bool includes)
{
    if (includes == m_includesVideos)
        return;
    m_includesVideos = includes;
    rescan();
}

void PhotoPicker::rescan()
{
    const QStringList files = m_includesVideos ? PhotoSource::mediaFiles(m_folders) : PhotoSource::imageFiles(m_folders);
    if (files == m_files)
        return;
    m_files = files;
    emit filesChanged();
}

// Leaves m_chosen alone; the next present() copies the picks into it.
void PhotoPicker::setPicks(const QList<PhotoPick> &picks)
{
    if (picks == m_picks)
        return;
    // Keeps the first picks when there are too many: a, b, c with a limit of 2 is stored as a, b.
    m_picks = picks.mid(0, m_limit);
    emit picked();
}

void PhotoPicker::present()
{
    updateFolders();
    rescan();
    // Rebuilt from the confirmed picks on each opening, which discards taps left over from a
    // cancelled round.
    QStringList chosen;
    for (const PhotoPick &pick : std::as_const(m_picks))
        chosen.append(pick.path);
    if (chosen != m_chosen) {
        m_chosen = chosen;
        emit chosenChanged();
    }
    // Comes last, so listeners to presentedChanged find the files and the choice ready.
    setPresented(true);
}

void PhotoPicker::toggle(const QString &path)
{
    // Tried before the limit is checked, so a photo can be taken out of a full choice. Later
    // photos move up: removing a from a, b, c gives b the badge 1.
    if (m_chosen.removeOne(path)) {
        emit chosenChanged();
        return;
    }
    // With a limit of 1 the old photo makes way for the new one, and a single chosenChanged covers
    // both steps.
    if (m_limit == 1)
        m_chosen.clear();
    else if (m_chosen.size() >= m_limit)
        return;
    m_chosen.append(path);
    emit chosenChanged();
}

int PhotoPicker::badge(const QString &path) const
{
    // indexOf() gives -1 for a file that is not chosen, which becomes 0.
    return int(m_chosen.indexOf(path)) + 1;
}

// A plain path without a scheme is not a local file URL, so its text is passed on as it stands.
void PhotoPicker::addFolder(const QUrl &folder)
{
    // Every picker, this one included, hears of it through the store.
    PhotoSource::addFolder(folder.isLocalFile() ? folder.toLocalFile() : folder.toString());
}

void PhotoPicker::confirm()
{
    // The picker closes before the picks are set, so a listener to picked may call present() again
    // without that opening being undone here. Confirming an unchanged choice closes the picker
    // without picked.
    QList<PhotoPick> picks;
    for (const QString &path : std::as_const(m_chosen))
        picks.append(PhotoPick{path});
    setPresented(false);
    setPicks(picks);
}

void PhotoPicker::cancel()
{
    // m_picks is untouched, so picks() still gives the last confirmed choice.
    setPresented(false);
}
