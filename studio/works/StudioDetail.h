#pragma once
#include "Player.h"
#include "Screen.h"
#include "StudioWork.h"
#include "Tasks.h"
#include "WorkExport.h"
#include "WorkPlayback.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>

// One work made on this device, shown by its file's suffix: the picture,
// a player for the video or the speech (with "播放 / 暂停" for speech), or
// the manuscript's text; a file that cannot be read shows "无法读取作品"
// instead. Each appearance makes a new, paused player; leaving pauses it.
// "预览文件" shows the file full-window and plays it there with a player of
// its own, the page's waiting paused; "导出作品" copies it where the user
// chooses.
class StudioDetail : public Screen {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Screens are made by the shell")
    Q_PROPERTY(QString kind READ kind CONSTANT)
    Q_PROPERTY(QString suffix READ suffix CONSTANT)
    Q_PROPERTY(QString filePath READ filePath CONSTANT)
    Q_PROPERTY(QString exportName READ exportName CONSTANT)
    Q_PROPERTY(double playerAspect READ playerAspect CONSTANT)
    Q_PROPERTY(QString text READ text NOTIFY textChanged)
    Q_PROPERTY(WorkPlayback *playback READ playback NOTIFY playerChanged)
    Q_PROPERTY(Player *player READ player NOTIFY playerChanged)
    Q_PROPERTY(PlayerItem *playerItem READ playerItem NOTIFY playerChanged)
    Q_PROPERTY(bool playing READ playing NOTIFY playingChanged)
    Q_PROPERTY(QString failure READ failure NOTIFY failureChanged)
    Q_PROPERTY(QString previewPath READ previewPath NOTIFY previewChanged)
    Q_PROPERTY(WorkPlayback *previewPlayback READ previewPlayback NOTIFY previewChanged)
    Q_PROPERTY(QString previewNote READ previewNote NOTIFY previewNoteChanged)
    Q_PROPERTY(WorkExport *exporter READ exporter CONSTANT)
public:
    using PlayerFactory = std::function<Player *(QObject *parent)>;

    // `makePlayer` defaults to the real player.
    explicit StudioDetail(const StudioWork &work, QObject *parent = nullptr, PlayerFactory makePlayer = {});
    ~StudioDetail() override;

    const StudioWork &work() const noexcept { return m_work; }
    // "picture", "video", "audio" or "text", by suffix.
    QString kind() const;
    QString suffix() const { return m_work.suffix; }
    QString filePath() const { return m_work.filePath(); }
    QString exportName() const;
    // Width over height of the player view: 0.75 for video, 1.9 for speech.
    double playerAspect() const;
    QString text() const { return m_text; }
    // The page's own player of a video or speech work; none before the
    // load and for a file that cannot be played.
    WorkPlayback *playback() const { return m_playback; }
    Player *player() const { return m_playback ? m_playback->player() : nullptr; }
    PlayerItem *playerItem() const { return m_playback ? m_playback->item() : nullptr; }
    bool playing() const { return m_playback && m_playback->playing(); }
    // StudioWork::unreadableText for a video or speech work whose file
    // cannot be played (a picture's reader says it itself); else "".
    QString failure() const { return m_failure; }
    QString previewPath() const { return m_preview; }
    // The preview's own player, while the preview of a playable work is open.
    WorkPlayback *previewPlayback() const { return m_previewPlayback; }
    // Why "用默认应用打开" opened nothing; "" otherwise.
    QString previewNote() const { return m_previewNote; }
    // "导出作品": the save dialog, its question and its outcome.
    WorkExport *exporter() const noexcept { return m_export; }

    // The manuscript's text: the file as UTF-8, else StudioWork::unreadableText.
    static QString readText(const QString &path);
    // Whether the file is an MP4 by its content: an ISO media file that
    // opens with its "ftyp" box, whatever its name.
    static bool isMp4(const QString &path);

    // Runs on each appearance (public for tests).
    QCoro::Task<void> load(CancelToken token);

    // "播放 / 暂停": pauses while playing, else plays; nothing without a player.
    Q_INVOKABLE void togglePlayback();
    Q_INVOKABLE void openPreview();
    Q_INVOKABLE void closePreview();
    // The preview's "用默认应用打开".
    Q_INVOKABLE void openExternally();

signals:
    void textChanged();
    void playerChanged();
    void playingChanged();
    void failureChanged();
    void previewChanged();
    void previewNoteChanged();
    // Reported once per player, when its item is ready to play.
    void playerReady();

protected:
    void onAppear() override;
    void onDisappear() override;

private:
    void setText(const QString &text);
    // The page's player for the file at `url`; an empty url drops it.
    void setPlayback(const QUrl &url);
    void setFailure(const QString &failure);
    void setPreviewNote(const QString &note);
    // A player that cannot play the file leaves the failure text in its place.
    void playbackFailed();
    // A video or a speech is previewed playing, alone: the page's player
    // waits, paused, and is not started again when the preview closes.
    void startPreviewPlayback();
    void dropPreviewPlayback();

    StudioWork m_work;
    PlayerFactory m_makePlayer;
    QString m_text;
    QPointer<WorkPlayback> m_playback;
    // What the page's player plays: the file, or a speech's WAV copy.
    QUrl m_playable;
    QString m_failure;
    QString m_preview;
    QPointer<WorkPlayback> m_previewPlayback;
    QString m_previewNote;
    WorkExport *m_export;
    KeyedTask m_load;
    quint64 m_appearances = 0;
};
