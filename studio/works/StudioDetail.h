#pragma once
#include "Player.h"
#include "Screen.h"
#include "StudioWork.h"
#include "Tasks.h"
#include "WorkExport.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>

// One work made on this device, shown by its file's suffix: the picture,
// a player for the video or the speech (with "播放 / 暂停" for speech), or
// the manuscript's text. Each appearance makes a new, paused player;
// leaving pauses it. "预览文件" shows the file full-window, "导出作品"
// copies it where the user chooses.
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
    Q_PROPERTY(Player *player READ player NOTIFY playerChanged)
    Q_PROPERTY(PlayerItem *playerItem READ playerItem NOTIFY playerChanged)
    Q_PROPERTY(bool playing READ playing NOTIFY playingChanged)
    Q_PROPERTY(QString timeLine READ timeLine NOTIFY timeChanged)
    Q_PROPERTY(QString previewPath READ previewPath NOTIFY previewChanged)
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
    Player *player() const { return m_player; }
    PlayerItem *playerItem() const { return m_player ? m_player->currentItem() : nullptr; }
    bool playing() const { return m_player && m_player->isPlaying() && !m_priming; }
    // "0:03 / 0:08": the time played and the length, "--:--" while unknown.
    QString timeLine() const;
    static QString timeLine(double position, double duration);
    QString previewPath() const { return m_preview; }
    // "导出作品": the save dialog, its question and its outcome.
    WorkExport *exporter() const noexcept { return m_export; }

    // The manuscript's text: the file as UTF-8, else "无法读取作品".
    static QString readText(const QString &path);

    // Runs on each appearance (public for tests).
    QCoro::Task<void> load(CancelToken token);

    // "播放 / 暂停": pauses while playing, else plays; nothing without a player.
    Q_INVOKABLE void togglePlayback();
    Q_INVOKABLE void openPreview();
    Q_INVOKABLE void closePreview();

signals:
    void textChanged();
    void playerChanged();
    void playingChanged();
    void previewChanged();
    void timeChanged();
    // Reported once per player, when its item is ready to play.
    void playerReady();

protected:
    void onAppear() override;
    void onDisappear() override;

private:
    void primeFirstFrame();
    void setText(const QString &text);
    void setPlayer(const QUrl &url);

    StudioWork m_work;
    PlayerFactory m_makePlayer;
    QString m_text;
    QPointer<Player> m_player;
    // Playing muted only until the video's first frame is shown.
    bool m_priming = false;
    QString m_preview;
    WorkExport *m_export;
    KeyedTask m_load;
    quint64 m_appearances = 0;
    double m_position = 0;
};
