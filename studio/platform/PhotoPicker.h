#pragma once
#include <QCoro/QCoroTask>
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

// One chosen photo: the file it came from.
struct PhotoPick {
    QString path;
    friend bool operator==(const PhotoPick &, const PhotoPick &) = default;
};

// Where picked photos come from: the user's picture folders and the
// bytes of a chosen photo.
class PhotoSource {
public:
    using Loader = std::function<std::optional<QByteArray>(const PhotoPick &)>;

    // The bytes of the pick, read off the main thread; none when the file
    // gives none (gone, unreadable). The caller resumes on its own thread.
    static QCoro::Task<std::optional<QByteArray>> loadBytes(PhotoPick pick);
    // Tests replace how bytes are read; an empty loader restores the files.
    static void setLoader(Loader loader);

    // The user's Pictures folder; tests put it elsewhere (empty restores it).
    static QString picturesFolder();
    static void setPicturesFolder(const QString &folder);
    // Where a file or folder dialog opens when nothing else is known: the
    // Pictures folder, else the home folder.
    static QString dialogStart();
    // Where the picker looks first: the user's Pictures folder.
    static QStringList defaultFolders();
    // The folders the user added through any picker, kept in the defaults
    // store so that every picker shows them, after a restart too. Those that
    // have gone are dropped.
    static QStringList addedFolders();
    static void addFolder(const QString &folder);
    // The picture files of these folders (not their sub-folders), by name.
    static QStringList imageFiles(const QStringList &folders);
    // The picture and video files, by name (the face-swap source slot).
    static QStringList mediaFiles(const QStringList &folders);
};

// The in-app photo picker: a grid over the picture folders where taps choose
// photos in order, up to `limit`, each chosen photo showing its number.
// `confirm` hands the ordered choice to whoever listens to `picked` and keeps
// it as `picks`. With a limit of 1 a tap replaces the choice; above it, taps
// beyond the limit are ignored.
//
// Hosts (the local editor, the AI forms) own one, set its limit, open it with
// present() and read picks() after picked(); PhotoPickerPanel.qml shows it.
// Its folders are Pictures and the added ones, shared by every picker.
class PhotoPicker : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the screen that picks")
    Q_PROPERTY(int limit READ limit WRITE setLimit NOTIFY limitChanged)
    // Videos are offered too (an "images or videos" filter).
    Q_PROPERTY(bool includesVideos READ includesVideos WRITE setIncludesVideos NOTIFY filesChanged)
    Q_PROPERTY(bool presented READ presented NOTIFY presentedChanged)
    Q_PROPERTY(QStringList folders READ folders NOTIFY foldersChanged)
    // Where "添加文件夹" opens.
    Q_PROPERTY(QUrl folderDialogStart READ folderDialogStart NOTIFY foldersChanged)
    Q_PROPERTY(QStringList files READ files NOTIFY filesChanged)
    Q_PROPERTY(QStringList chosen READ chosen NOTIFY chosenChanged)
    Q_PROPERTY(QString countLine READ countLine NOTIFY chosenChanged)
public:
    explicit PhotoPicker(int limit = 1, QObject *parent = nullptr);

    int limit() const noexcept { return m_limit; }
    void setLimit(int limit);
    bool includesVideos() const noexcept { return m_includesVideos; }
    void setIncludesVideos(bool includes);
    bool presented() const noexcept { return m_presented; }
    QStringList folders() const { return m_folders; }
    QUrl folderDialogStart() const { return QUrl::fromLocalFile(PhotoSource::dialogStart()); }
    QStringList files() const { return m_files; }
    QStringList chosen() const { return m_chosen; }
    QString countLine() const;
    QList<PhotoPick> picks() const { return m_picks; }
    // Sets the choice as if confirmed (hosts restoring it, tests).
    void setPicks(const QList<PhotoPick> &picks);

    // Opens the grid with the current picks as the starting choice.
    Q_INVOKABLE void present();
    Q_INVOKABLE void toggle(const QString &path);
    // The 1-based place of the file in the choice; 0 when not chosen.
    Q_INVOKABLE int badge(const QString &path) const;
    Q_INVOKABLE void addFolder(const QUrl &folder);
    Q_INVOKABLE void confirm();
    Q_INVOKABLE void cancel();

signals:
    void limitChanged();
    void presentedChanged();
    void foldersChanged();
    void filesChanged();
    void chosenChanged();
    // The user confirmed a choice that differs from the last one.
    void picked();

private:
    void setPresented(bool presented);
    void rescan();
    void updateFolders();

    int m_limit;
    bool m_includesVideos = false;
    bool m_presented = false;
    QStringList m_folders;
    QStringList m_files;
    QStringList m_chosen;
    QList<PhotoPick> m_picks;
};
