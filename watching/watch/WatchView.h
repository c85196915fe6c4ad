/*
 * Offers the watch screen to a QML page as properties, signals and invokable calls over private
 * state. The page may write a few properties, such as panel, confirm and scrub; the others, such
 * as offset, settling and wide, change through calls like dragChanged, slide and enterWide.
 * Computed texts store nothing and are read again when their signal fires, for most of them
 * overlayChanged. The Playback is made in the constructor and lives until the destructor, so the
 * inline getters use it without a null check.
 */
#pragma once
#include "Models.h"
#include "Playback.h"
#include "Screen.h"
#include "Session.h"

#include <QEventPoint>
#include <QPointF>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <optional>

class Player;
// Only pointers to these two classes appear here, so declaring them is enough.
class QVariantAnimation;

// "%d:%02d" of whole seconds; negatives and NaN show as 0:00.
QString formatPlaybackTime(double seconds);

// The watch screen: the home feed (no film) or one drama's page. It renders
// its Playback's state, forwards the user's actions to it, and owns the swipe
// layer's state: how far the content is displaced and when a move commits.
class WatchView : public Screen {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the shell")
    Q_PROPERTY(Playback *model READ model CONSTANT)
    Q_PROPERTY(Session *session READ session CONSTANT)
    Q_PROPERTY(bool isFeed READ isFeed CONSTANT)
    Q_PROPERTY(int panel READ panel WRITE setPanel NOTIFY panelChanged)
    Q_PROPERTY(bool wide READ wide NOTIFY wideChanged)
    Q_PROPERTY(bool expanded READ expanded WRITE setExpanded NOTIFY expandedChanged)
    Q_PROPERTY(bool confirm READ confirm WRITE setConfirm NOTIFY confirmChanged)
    Q_PROPERTY(bool editing READ editing NOTIFY editingChanged)
    Q_PROPERTY(double scrub READ scrub WRITE setScrub NOTIFY scrubChanged)
    Q_PROPERTY(QString error READ error WRITE setError NOTIFY errorChanged)
    Q_PROPERTY(double offset READ offset NOTIFY offsetChanged)
    Q_PROPERTY(bool settling READ settling NOTIFY settlingChanged)
    Q_PROPERTY(qint64 slideID READ slideID NOTIFY slideIDChanged)
    Q_PROPERTY(bool muted READ muted NOTIFY mutedChanged)
    Q_PROPERTY(bool touching READ touching WRITE setTouching NOTIFY touchingChanged)
    Q_PROPERTY(bool isHeld READ isHeld NOTIFY isHeldChanged)
    Q_PROPERTY(QObject *commentsView READ commentsView NOTIFY commentsViewChanged)

    // Header.
    Q_PROPERTY(QStringList channelTitles READ channelTitles CONSTANT)
    Q_PROPERTY(bool showsChannelTabs READ showsChannelTabs NOTIFY wideChanged)
    Q_PROPERTY(bool showsBackButton READ showsBackButton NOTIFY wideChanged)
    Q_PROPERTY(bool showsSearch READ showsSearch NOTIFY wideChanged)
    Q_PROPERTY(QString episodeText READ episodeText NOTIFY overlayChanged)
    // Side rail and info block (portrait only).
    Q_PROPERTY(bool showsRailAndInfo READ showsRailAndInfo NOTIFY wideChanged)
    Q_PROPERTY(QString likeText READ likeText NOTIFY overlayChanged)
    Q_PROPERTY(QString commentsText READ commentsText NOTIFY overlayChanged)
    Q_PROPERTY(QString favoriteText READ favoriteText NOTIFY overlayChanged)
    Q_PROPERTY(QString filmTitle READ filmTitle NOTIFY overlayChanged)
    Q_PROPERTY(QString summaryToggleText READ summaryToggleText NOTIFY expandedChanged)
    Q_PROPERTY(int summaryLines READ summaryLines NOTIFY expandedChanged)
    Q_PROPERTY(QString tagsText READ tagsText NOTIFY overlayChanged)
    Q_PROPERTY(QString linkText READ linkText NOTIFY overlayChanged)
    // Control bar.
    Q_PROPERTY(bool showsControlBar READ showsControlBar NOTIFY overlayChanged)
    Q_PROPERTY(QString playSymbol READ playSymbol NOTIFY overlayChanged)
    Q_PROPERTY(QString playLabel READ playLabel NOTIFY overlayChanged)
    Q_PROPERTY(double sliderMaximum READ sliderMaximum NOTIFY overlayChanged)
    Q_PROPERTY(double sliderValue READ sliderValue NOTIFY overlayChanged)
    Q_PROPERTY(bool sliderEnabled READ sliderEnabled NOTIFY overlayChanged)
    Q_PROPERTY(QString timeText READ timeText NOTIFY overlayChanged)
    Q_PROPERTY(QString muteSymbol READ muteSymbol NOTIFY mutedChanged)
    Q_PROPERTY(QString muteLabel READ muteLabel NOTIFY mutedChanged)
    // Status button, dialog, sheets, wide button.
    Q_PROPERTY(bool showsStatus READ showsStatus NOTIFY overlayChanged)
    Q_PROPERTY(QString unlockTitle READ unlockTitle NOTIFY overlayChanged)
    Q_PROPERTY(QString unlockConfirmText READ unlockConfirmText NOTIFY overlayChanged)
    Q_PROPERTY(QString episodeListTitle READ episodeListTitle NOTIFY overlayChanged)
    Q_PROPERTY(QVariantList episodeRows READ episodeRows NOTIFY overlayChanged)
    Q_PROPERTY(bool showsWideButton READ showsWideButton NOTIFY wideChanged)
    Q_PROPERTY(double wideButtonOpacity READ wideButtonOpacity NOTIFY offsetChanged)
    Q_PROPERTY(QVariant previousNeighbor READ previousNeighbor NOTIFY overlayChanged)
    Q_PROPERTY(QVariant nextNeighbor READ nextNeighbor NOTIFY overlayChanged)
    Q_PROPERTY(bool showsPoster READ showsPoster NOTIFY overlayChanged)
public:
    // One value for both sheets, so they can never be open together.
    enum Panel { NoPanel = -1, Episodes = 0, Comments = 1 };
    Q_ENUM(Panel)

    static constexpr double moveThreshold = 42;
    // Measured in a straight line from the start; dragEnded ignores a drag that never got this
    // far.
    static constexpr double minimumDragDistance = 8;
    // Share of the finger's way the content follows when there is no neighbour on that side: a
    // drag of 100 shows as 16.
    static constexpr double rubberBand = 0.16;
    // Reaches past moveThreshold: at 42, where a swipe starts to count, the button still has an
    // opacity of about 0.24.
    static constexpr double wideButtonFade = 55;
    // The key under which the choice is stored; with another string, earlier choices are no longer
    // found.
    static inline const QString mutedKey = QStringLiteral("playbackMuted");
    // Zero or less, given to setSlideDuration, turns the animation off.
    static constexpr std::chrono::milliseconds defaultSlideDuration{180};

    // The session may be null: actions that would ask for sign-in then run at once. The player is
    // passed on to the model and not kept here.
    WatchView(Session *session, std::optional<Film> film, qint64 episode, qint64 position, Player *player,
              QObject *parent = nullptr);
    ~WatchView() override;

    Playback *model() const { return m_model; }
    // Null once the session is gone, since it is held by a guarded pointer.
    Session *session() const { return m_session; }
    bool isFeed() const { return m_model->isFeed(); }
    int panel() const { return m_panel; }
    void setPanel(int panel);
    bool wide() const { return m_wide; }
    bool expanded() const { return m_expanded; }
    void setExpanded(bool expanded);
    bool confirm() const { return m_confirm; }
    void setConfirm(bool confirm);
    bool editing() const { return m_editing; }
    // Shown only while editing is true; afterwards it keeps its last value.
    double scrub() const { return m_scrub; }
    void setScrub(double scrub);
    QString error() const { return m_error; }
    // The page can write it too, and so clear a message.
    void setError(const QString &error);
    // Negative when the content is displaced upwards, 0 at rest.
    double offset() const { return m_offset; }
    bool settling() const { return m_settling; }
    // Rises with each slide and each reset, so it does not count moves.
    qint64 slideID() const { return m_slideID; }
    // Read from the app settings on each call.
    bool muted() const;
    bool touching() const { return m_touching; }
    void setTouching(bool touching);
    // Null unless the comments panel is open with a film.
    QObject *commentsView() const { return m_commentsView; }

    // Scene not active, a sheet, the sign-in sheet or the unlock dialog.
    bool isHeld() const;

    QStringList channelTitles() const;
    bool showsChannelTabs() const { return isFeed() && !m_wide; }
    // Also shown in wide mode, where goBack returns to the normal layout and not to the previous
    // page.
    bool showsBackButton() const { return !isFeed() || m_wide; }
    bool showsSearch() const { return !m_wide; }
    QString episodeText() const;
    bool showsRailAndInfo() const { return !m_wide; }
    QString likeText() const;
    QString commentsText() const;
    QString favoriteText() const;
    QString filmTitle() const;
    QString summaryToggleText() const;
    int summaryLines() const { return m_expanded ? 6 : 1; }
    QString tagsText() const;
    QString linkText() const;
    bool showsControlBar() const;
    QString playSymbol() const;
    QString playLabel() const;
    double sliderMaximum() const;
    double sliderValue() const;
    bool sliderEnabled() const;
    QString timeText() const;
    QString muteSymbol() const;
    QString muteLabel() const;
    bool showsStatus() const { return !m_model->status().isEmpty(); }
    QString unlockTitle() const;
    QString unlockConfirmText() const;
    QString episodeListTitle() const;
    QVariantList episodeRows() const;
    // Feed items have no wide mode button; once wide, the back button is the way out.
    bool showsWideButton() const { return !isFeed() && !m_wide; }
    double wideButtonOpacity() const;
    // The signs match the directions of slide: -1 is the previous item, +1 the next.
    QVariant previousNeighbor() const { return m_model->neighborValue(-1); }
    QVariant nextNeighbor() const { return m_model->neighborValue(+1); }
    // Covers the time until a picture has arrived; without a film there is no poster to show.
    bool showsPoster() const { return !m_model->hasFrame() && m_model->film().has_value(); }

    // The marker of one episode row: "未上线", the price or nothing.
    static QString episodeMarker(const Episode &episode, qint64 price);
    // Centre y of the wide button: 18 below the width-fitted picture, kept
    // between 60 from the top and 161 from the bottom.
    static double wideButtonY(double width, double height, double aspect);
    // Adds the model's current aspect for the page, which passes only its own size.
    Q_INVOKABLE double wideButtonY(double width, double height) const;
    Q_INVOKABLE QString formatTime(double seconds) const { return formatPlaybackTime(seconds); }

    // Overlay actions.
    Q_INVOKABLE void goBack();
    Q_INVOKABLE void openSearch();
    Q_INVOKABLE void channelTab(int index);
    // Asks for sign-in first if there is a session. A failure ends up in error, a cancellation
    // does not.
    Q_INVOKABLE void react(bool like);
    Q_INVOKABLE void openInvite();
    Q_INVOKABLE void openFullDrama();
    Q_INVOKABLE void playOrUnlock();
    Q_INVOKABLE void toggleMute();
    // Call with true when the thumb is taken, write scrub as it moves, and call with false to seek
    // there.
    Q_INVOKABLE void scrubEditingChanged(bool editing);
    Q_INVOKABLE void toggleExpanded() { setExpanded(!m_expanded); }
    Q_INVOKABLE void openComments() { setPanel(Comments); }
    Q_INVOKABLE void dramaLink();
    Q_INVOKABLE void togglePause();

    // Swipe layer.
    Q_INVOKABLE void dragChanged(double dx, double dy, double height);
    // Does nothing unless dragChanged has recognised a drag before.
    Q_INVOKABLE void dragEnded(double dx, double dy, double height);
    // The page's drag handler lets go in both cases, a release and a
    // cancellation, and says which only afterwards: a release is handled as
    // dragEnded one turn later unless dragCanceled came first.
    Q_INVOKABLE void dragReleased(double dx, double dy, double height);
    // The system ended the drag without an end.
    Q_INVOKABLE void dragCanceled();
    // The drag handler reports a plain release as a cancellation too; only a
    // point still down was taken away from the drag.
    Q_INVOKABLE void pointCanceled(const QEventPoint &point);
    // Direction is +1 for the next item, -1 for the previous and 0 for back to rest. The height is
    // the way to travel, and a slide already running is replaced.
    Q_INVOKABLE void slide(int direction, double height);
    // The id must be the current slideID; any other is ignored.
    Q_INVOKABLE void finishSlide(qint64 id, int direction);
    // Drops a running slide without moving the model, unlike finishSlide.
    Q_INVOKABLE void resetSlide();
    Q_INVOKABLE void handleTap();
    // The slide's length; tests shorten or stretch it.
    void setSlideDuration(std::chrono::milliseconds duration) { m_slideDuration = duration; }
    // The layer's height, used by the release check's slide back.
    Q_INVOKABLE void setLayerHeight(double height) { m_height = height; }

    // Sheets, dialog and wide mode.
    Q_INVOKABLE void pickEpisode(qint64 id);
    Q_INVOKABLE void confirmUnlock();
    // Closing the dialog may let playback go on, since it counts as a hold.
    Q_INVOKABLE void cancelUnlock() { setConfirm(false); }
    Q_INVOKABLE void enterWide();

signals:
    void panelChanged();
    void wideChanged();
    void expandedChanged();
    void confirmChanged();
    void editingChanged();
    void scrubChanged();
    void errorChanged();
    void offsetChanged();
    void settlingChanged();
    void slideIDChanged();
    void mutedChanged();
    void touchingChanged();
    // Sent before the model hears of the change.
    void isHeldChanged();
    void commentsViewChanged();
    // Covers the model's changes as well as editing and scrub, so a listener cannot tell which
    // value changed.
    void overlayChanged();
    // Back with an empty path: whoever shows the screen closes it.
    void dismissRequested();

protected:
    void onAppear() override;
    // Also leaves wide mode, so the next screen does not start in landscape.
    void onDisappear() override;

private:
    // To be called after any input of isHeld changes; calling it without need does no harm, as
    // equal results are dropped.
    void holdChanged();
    void touchReleased();
    // Changes the flag and the tab bar only; enterWide and leaveWide turn the screen as well.
    void setWide(bool wide);
    void setEditing(bool editing);
    void setOffset(double offset);
    void setSettling(bool settling);
    void bumpSlideID();
    // Does not raise the slide number; callers do that before.
    void stopAnimation();
    void leaveWide();
    // Makes or removes the comments view to match the panel, and changes nothing if they already
    // agree.
    void syncComments();
    static QCoro::Task<void> runReaction(QPointer<WatchView> self, QPointer<Playback> model, bool like);

    QPointer<Session> m_session;
    // A child of this object, but deleted by the destructor itself.
    Playback *m_model;
    int m_panel = NoPanel;
    bool m_wide = false;
    bool m_expanded = false;
    bool m_confirm = false;
    bool m_editing = false;
    double m_scrub = 0;
    QString m_error;
    double m_offset = 0;
    bool m_settling = false;
    // Callbacks carry a copy of this number and compare it when they run.
    qint64 m_slideID = 0;
    bool m_touching = false;
    // True from the moment a drag passes the minimum distance until it ends or is cancelled.
    bool m_dragRecognized = false;
    // End point of a release waiting for its turn; empty when none is pending.
    std::optional<QPointF> m_release;
    // The last result of isHeld, kept to notice a change.
    bool m_held = false;
    // Id of the film last shown, empty for none; a different id resets the slide.
    std::optional<qint64> m_filmID;
    // Used for sliding back until a drag, a slide or setLayerHeight brings the real height.
    double m_height = 844;
    std::chrono::milliseconds m_slideDuration = defaultSlideDuration;
    // Turns null by itself if the animation is destroyed.
    QPointer<QVariantAnimation> m_animation;
    // Typed as QObject because the comments class may be absent from the build.
    QPointer<QObject> m_commentsView;
};
