/*
 * Drives the watch screen between a Playback, which holds film and player state, and the QML page
 * that draws it. Model signals are gathered into overlayChanged, after which the page reads the
 * computed texts again, while user actions become calls on the model or pushes on the Navigation.
 * A swipe runs from dragChanged to dragEnded, then slide and finishSlide, where the model moves at
 * last. The slide number ties these steps together, because a callback with an older number does
 * nothing. Whether playback is held is worked out anew when the scene, panel, sign-in or dialog
 * changes, and passed on only if the answer differs.
 */
#include "WatchView.h"

#include "Defaults.h"
#include "Json.h"
#include "Navigation.h"
#include "Platform.h"
#include "Player.h"
#include "Route.h"
#include "Session.h"
#include "Tasks.h"

#if __has_include("CommentsView.h")
#include "CommentsView.h"
// Without this macro syncComments has an empty body: the Comments panel can still open and hold
// playback, but commentsView stays null.
#define POMELARO_HAS_COMMENTS_VIEW 1
#endif

#include <QEasingCurve>
#include <QPointF>
#include <QTimer>
#include <QVariantAnimation>
#include <QVariantMap>

#include <algorithm>
#include <utility>
#include <cmath>

namespace {
// Shared by the header, the unlock title and the episode rows so that they word it alike; 3 gives
// "第 3 集".
QString episodeLabel(qint64 ep)
{
    return QStringLiteral("第 ") + QString::number(ep) + QStringLiteral(" 集");
}
}

// Minutes are never folded into hours: 3725 seconds give 62:05.
QString formatPlaybackTime(double seconds)
{
    // Only positive infinity gives dashes; negative infinity falls through to the next check and
    // shows as 0:00.
    if (std::isinf(seconds) && seconds > 0)
        return QStringLiteral("--:--");
    // NaN needs its own test because every ordered comparison with it is false. Both cases must be
    // gone before the conversion to an integer.
    if (std::isnan(seconds) || seconds < 0)
        seconds = 0;
    const qint64 whole = truncatedInt64(seconds);
    return QStringLiteral("%1:%2").arg(whole / 60).arg(whole % 60, 2, 10, QLatin1Char('0'));
}

// The film is moved into the model, so the body reads it back through m_model->film().
WatchView::WatchView(Session *session, std::optional<Film> film, qint64 episode, qint64 position, Player *player,
                     QObject *parent)
    : Screen(QStringLiteral("WatchView"), QUrl(QStringLiteral("qrc:/Pomelaro/Watching/watch/WatchPage.qml")), parent),
      m_session(session),
      m_model(new Playback(std::move(film), episode, position, player, PlaybackTimings{}, this))
{
    setHidesNavigationBar(true);
    // isFeed asks the model, which already exists here. m_wide is still false, so this agrees with
    // the rule in setWide.
    setHidesTabBar(!isFeed());
    // Starting value for the filmChanged handler below, so that a first signal about the same film
    // does not count as new content.
    if (m_model->film())
        m_filmID = m_model->film()->id;
    // Starting value for holdChanged, set without a signal; onAppear hands the current hold to the
    // model.
    m_held = isHeld();

    // Scene and sign-in change outside this class, so their signals feed the hold rule. The panel
    // and the dialog call holdChanged from their own setters.
    connect(&ScenePhase::shared(), &ScenePhase::phaseChanged, this, &WatchView::holdChanged);
    if (m_session)
        connect(m_session, &Session::signInChanged, this, &WatchView::holdChanged);
    // The mute flag has no member here: toggleMute writes the setting, and this handler carries
    // the change to the player and the page.
    connect(&Defaults::standard(), &Defaults::changed, this, [this](const QString &key) {
        if (key != mutedKey)
            return;
        m_model->player()->setMuted(muted());
        emit mutedChanged();
    });

    // New content always shows unshifted.
    connect(m_model, &Playback::channelChanged, this, &WatchView::resetSlide);
    connect(m_model, &Playback::epChanged, this, &WatchView::resetSlide);
    // Comparing ids keeps a filmChanged for the same film from cutting off a slide that is under
    // way.
    connect(m_model, &Playback::filmChanged, this, [this] {
        const std::optional<qint64> id = m_model->film() ? std::optional<qint64>(m_model->film()->id) : std::nullopt;
        if (id == m_filmID)
            return;
        m_filmID = id;
        resetSlide();
    });

    // A computed property with overlayChanged as its signal goes stale if it reads model state
    // whose signal is missing here. The braces deduce a single element type, so a signal with
    // another signature needs its own connect.
    for (auto signal : {&Playback::filmChanged, &Playback::epChanged, &Playback::episodesChanged,
                        &Playback::summaryChanged, &Playback::priceChanged, &Playback::positionChanged,
                        &Playback::durationChanged, &Playback::pausedChanged, &Playback::endedChanged,
                        &Playback::statusChanged, &Playback::likesChanged, &Playback::favoriteChanged,
                        &Playback::favoritesCountChanged, &Playback::commentsChanged, &Playback::filmsChanged,
                        &Playback::displayItemChanged, &Playback::hasFrameChanged, &Playback::likedChanged,
                        &Playback::channelChanged, &Playback::lockedChanged})
        connect(m_model, signal, this, &WatchView::overlayChanged);
    // sliderValue and timeText also read m_editing and m_scrub, which belong to this class and not
    // to the model.
    connect(this, &WatchView::editingChanged, this, &WatchView::overlayChanged);
    connect(this, &WatchView::scrubChanged, this, &WatchView::overlayChanged);
}

WatchView::~WatchView()
{
    stopAnimation();
    // The comments view was given the model's pointer, so it goes first. Deleting null does
    // nothing.
    delete m_commentsView.data();
    // The model reports while it tears down; nobody here listens any more.
    disconnect(m_model, nullptr, this, nullptr);
    // Deleted by hand, because QObject would delete its children only after this class's members
    // are gone.
    delete m_model;
}

// ---- state ------------------------------------------------------------------

void WatchView::setPanel(int panel)
{
    // The page can pass any integer; an unknown one, such as 7, closes the panel.
    if (panel != Episodes && panel != Comments)
        panel = NoPanel;
    if (panel == m_panel)
        return;
    // Stored before the calls below, since syncComments and isHeld both read it.
    m_panel = panel;
    emit panelChanged();
    syncComments();
    holdChanged();
}

void WatchView::setExpanded(bool expanded)
{
    // An equal value sends no signal, here and in the setters below, so a page that writes back
    // what it reads cannot loop.
    if (expanded == m_expanded)
        return;
    m_expanded = expanded;
    emit expandedChanged();
}

void WatchView::setConfirm(bool confirm)
{
    if (confirm == m_confirm)
        return;
    m_confirm = confirm;
    emit confirmChanged();
    // The open dialog is one of the reasons to hold playback.
    holdChanged();
}

void WatchView::setScrub(double scrub)
{
    if (scrub == m_scrub)
        return;
    m_scrub = scrub;
    emit scrubChanged();
}

void WatchView::setError(const QString &error)
{
    // The same failure twice in a row sends one signal, unless the text was cleared or changed in
    // between.
    if (error == m_error)
        return;
    m_error = error;
    emit errorChanged();
}

void WatchView::setWide(bool wide)
{
    if (wide == m_wide)
        return;
    m_wide = wide;
    // The tab bar shows only for the feed outside wide mode; a drama page hides it in both modes.
    setHidesTabBar(!(isFeed() && !m_wide));
    emit wideChanged();
}

void WatchView::setEditing(bool editing)
{
    if (editing == m_editing)
        return;
    m_editing = editing;
    emit editingChanged();
}

void WatchView::setOffset(double offset)
{
    if (offset == m_offset)
        return;
    m_offset = offset;
    emit offsetChanged();
}

void WatchView::setSettling(bool settling)
{
    if (settling == m_settling)
        return;
    m_settling = settling;
    emit settlingChanged();
}

void WatchView::bumpSlideID()
{
    ++m_slideID;
    emit slideIDChanged();
}

bool WatchView::muted() const
{
    // Sound is on until the setting has been written.
    return Defaults::standard().boolValue(mutedKey, false);
}

void WatchView::setTouching(bool touching)
{
    if (touching == m_touching)
        return;
    m_touching = touching;
    emit touchingChanged();
    // Called for both edges; touchReleased itself returns while a finger is down.
    touchReleased();
}

// ---- hold rule and life cycle ------------------------------------------------

bool WatchView::isHeld() const
{
    // One reason is enough: closing a panel does not resume playback while the scene is inactive.
    if (!ScenePhase::shared().isActive())
        return true;
    if (m_panel != NoPanel)
        return true;
    if (m_session && m_session->signIn())
        return true;
    return m_confirm;
}

void WatchView::holdChanged()
{
    const bool held = isHeld();
    if (held == m_held)
        return;
    // Stored before the signal, so a listener that leads back into holdChanged finds nothing new
    // and stops.
    m_held = held;
    emit isHeldChanged();
    m_model->setScenePaused(held);
}

void WatchView::onAppear()
{
    // The settings handler reports only later changes, so the stored choice is applied here,
    // before the model is activated.
    m_model->player()->setMuted(muted());
    m_model->activate(isHeld());
}

void WatchView::onDisappear()
{
    // Comes first, so that a slide in progress cannot move the model after it has been
    // deactivated.
    resetSlide();
    m_model->deactivate();
    if (m_wide)
        leaveWide();
}

// The flag and the orientation change together here, so landscape does not outlast wide mode on a
// back tap or when the screen goes away.
void WatchView::leaveWide()
{
    setWide(false);
    Orientation::shared().setLandscape(false);
}

// ---- overlay texts ----------------------------------------------------------

QStringList WatchView::channelTitles() const
{
    // A tab's index goes unchanged through channelTab to the model, so the order of these titles
    // matters.
    return {QStringLiteral("短剧"), QStringLiteral("漫剧"), QStringLiteral("推荐")};
}

QString WatchView::episodeText() const
{
    return episodeLabel(m_model->ep());
}

QString WatchView::likeText() const
{
    return QString::number(m_model->likes());
}

QString WatchView::commentsText() const
{
    return QString::number(m_model->comments());
}

QString WatchView::favoriteText() const
{
    // Tests whether a count exists, not its value: a count of 0 shows as "0", and the words appear
    // only when there is none.
    if (const auto count = m_model->favoritesCount())
        return QString::number(*count);
    return m_model->favorite() ? QStringLiteral("已收藏") : QStringLiteral("收藏");
}

QString WatchView::filmTitle() const
{
    return m_model->film() ? m_model->film()->title : QString();
}

// Names what a tap will do, not the present state.
QString WatchView::summaryToggleText() const
{
    return m_expanded ? QStringLiteral("收起") : QStringLiteral("展开");
}

QString WatchView::tagsText() const
{
    if (!m_model->film())
        return QString();
    QStringList tags;
    // Shows at most three tags; mid returns what there is when the film has fewer, so tags a and b
    // give "#a   #b".
    for (const QString &tag : m_model->film()->tags.mid(0, 3))
        tags.append(QStringLiteral("#") + tag);
    return tags.join(QStringLiteral("   "));
}

QString WatchView::linkText() const
{
    // The film's own count wins; the length of the loaded list is used only without a film. A feed
    // film with 80 gives "观看完整短剧 · 全 80 集".
    const qint64 count = m_model->film() ? m_model->film()->count : qint64(m_model->episodes().size());
    return (isFeed() ? QStringLiteral("观看完整短剧") : QStringLiteral("选集")) + QStringLiteral(" · 全 ")
        + QString::number(count) + QStringLiteral(" 集");
}

bool WatchView::showsControlBar() const
{
    return !isFeed() || m_model->displayItem();
}

QString WatchView::playSymbol() const
{
    // Checked before paused, so a finished episode offers a replay whatever the paused flag says.
    if (m_model->ended())
        return QStringLiteral("arrow.counterclockwise");
    return m_model->paused() ? QStringLiteral("play.fill") : QStringLiteral("pause.fill");
}

QString WatchView::playLabel() const
{
    if (m_model->ended())
        return QStringLiteral("重新播放本集");
    return m_model->paused() ? QStringLiteral("继续播放") : QStringLiteral("暂停");
}

double WatchView::sliderMaximum() const
{
    // At least 1, so the slider has a real range while the duration is still 0; sliderEnabled
    // keeps it locked meanwhile.
    return std::max(m_model->duration(), 1.0);
}

double WatchView::sliderValue() const
{
    // During a scrub the thumb follows the finger, not the playback. Otherwise the position is
    // capped: 90.4 of 90 seconds gives 90.
    return m_editing ? m_scrub : std::min(m_model->position(), sliderMaximum());
}

bool WatchView::sliderEnabled() const
{
    return m_model->duration() > 0;
}

QString WatchView::timeText() const
{
    return formatPlaybackTime(m_editing ? m_scrub : m_model->position()) + QStringLiteral(" / ")
        + formatPlaybackTime(m_model->duration());
}

QString WatchView::muteSymbol() const
{
    return muted() ? QStringLiteral("speaker.slash.fill") : QStringLiteral("speaker.wave.2.fill");
}

// The label names the action while the symbol shows the state, so the two read as opposites.
QString WatchView::muteLabel() const
{
    return muted() ? QStringLiteral("开启声音") : QStringLiteral("静音");
}

QString WatchView::unlockTitle() const
{
    return QStringLiteral("解锁") + episodeLabel(m_model->ep());
}

QString WatchView::unlockConfirmText() const
{
    return QStringLiteral("确认使用 ") + QString::number(m_model->price()) + QStringLiteral(" 金币");
}

QString WatchView::episodeListTitle() const
{
    return m_model->film() ? m_model->film()->title : QStringLiteral("选集");
}

QString WatchView::episodeMarker(const Episode &episode, qint64 price)
{
    // Comes before the free and unlocked test: an episode that cannot be played is marked so even
    // when it is free. With a price of 30, a playable locked one gives "30 金币".
    if (!episode.playable)
        return QStringLiteral("未上线");
    if (episode.free || episode.unlocked)
        return QString();
    return QString::number(price) + QStringLiteral(" 金币");
}

QVariantList WatchView::episodeRows() const
{
    // Built afresh on each read, because the marker depends on the price and the current flag on
    // the episode being played.
    QVariantList rows;
    for (const Episode &episode : m_model->episodes()) {
        rows.append(QVariantMap{
            {QStringLiteral("id"), episode.id},
            {QStringLiteral("label"), episodeLabel(episode.id)},
            {QStringLiteral("marker"), episodeMarker(episode, m_model->price())},
            {QStringLiteral("current"), episode.id == m_model->ep()},
            {QStringLiteral("enabled"), episode.playable},
        });
    }
    return rows;
}

double WatchView::wideButtonY(double width, double height, double aspect)
{
    // Height of the picture when fitted to the width, limited to the layer. The floor of 0.1
    // prevents a division by an aspect of 0.
    const double picture = std::min(width / std::max(aspect, 0.1), height);
    // The picture is centred, so its bottom lies at half of picture plus height. For 390 by 844
    // and an aspect of 16/9 the picture is about 219 high, its bottom at 532 and the button at
    // 550. The outer max wins on low layers: a height of 200 gives 60, not 39.
    return std::max(std::min(height - 161, (picture + height) * 0.5 + 18), 60.0);
}

double WatchView::wideButtonY(double width, double height) const
{
    return wideButtonY(width, height, m_model->aspect());
}

double WatchView::wideButtonOpacity() const
{
    // Fades alike in both directions: 22 away from rest gives 0.6, and 55 or more gives 0.
    return std::max(0.0, 1 - std::abs(m_offset) / wideButtonFade);
}

// ---- overlay actions ----------------------------------------------------------

void WatchView::goBack()
{
    if (m_wide) {
        resetSlide();
        leaveWide();
        return;
    }
    Navigation *nav = navigation();
    // With nothing to pop, closing is left to whoever shows the screen.
    if (!nav || nav->path().isEmpty()) {
        emit dismissRequested();
        return;
    }
    nav->pop();
}

void WatchView::openSearch()
{
    if (Navigation *nav = navigation())
        nav->push(Route::search());
}

void WatchView::openInvite()
{
    if (Navigation *nav = navigation())
        nav->push(Route::invite(true));
}

void WatchView::channelTab(int index)
{
    m_model->selectChannel(index);
}

// Static, with guarded pointers taken by value: the coroutine's frame keeps its own copies, which
// turn null if the screen or model dies during the wait.
QCoro::Task<void> WatchView::runReaction(QPointer<WatchView> self, QPointer<Playback> model, bool like)
{
    if (!model)
        co_return;
    try {
        co_await model->toggleReaction(like);
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        // The screen is tested after the wait, not before it. A cancellation is no failure to
        // show.
        if (self && !isCancellation(failure))
            self->setError(describeFailure(failure));
    }
}

void WatchView::react(bool like)
{
    const QPointer<WatchView> self(this);
    const QPointer<Playback> model(m_model);
    // May run only after sign-in has finished, so it captures guarded pointers in place of this.
    const auto action = [self, model, like] {
        spawn([self, model, like] { return runReaction(self, model, like); });
    };
    if (m_session)
        m_session->requireSignIn(action);
    else
        action();
}

void WatchView::openFullDrama()
{
    const std::optional<Film> &film = m_model->film();
    if (!film)
        return;
    // Episode numbers below 1 become 1, so the drama page opens on a real episode.
    const qint64 ep = m_model->ep() < 2 ? 1 : m_model->ep();
    const double position = m_model->position();
    // A position that is not finite starts the drama page at 0; 37.8 starts it at 37.
    const qint64 seconds = std::isfinite(position) ? truncatedInt64(position) : 0;
    if (Navigation *nav = navigation())
        nav->push(Route::watch(*film, ep, seconds));
}

void WatchView::playOrUnlock()
{
    // A locked film in the feed is not unlocked in place: its drama page opens, and the dialog
    // belongs there.
    if (m_model->locked() && isFeed()) {
        openFullDrama();
        return;
    }
    if (!m_model->locked()) {
        m_model->loadFilm(false);
        return;
    }
    const QPointer<WatchView> self(this);
    // Sign-in may outlast this screen, hence the guarded pointer.
    const auto action = [self] {
        if (self)
            self->setConfirm(true);
    };
    if (m_session)
        m_session->requireSignIn(action);
    else
        action();
}

// Only writes the setting; the player and the page follow through the handler in the constructor.
void WatchView::toggleMute()
{
    Defaults::standard().setValue(mutedKey, !muted());
}

void WatchView::scrubEditingChanged(bool editing)
{
    // The scrub value is set before editing turns on, so the slider does not jump to the last
    // scrub. At the end the seek is asked for before editing turns off and the slider reads the
    // model again.
    if (editing)
        setScrub(m_model->position());
    else
        m_model->seek(m_scrub);
    setEditing(editing);
}

void WatchView::dramaLink()
{
    if (isFeed())
        openFullDrama();
    else
        setPanel(Episodes);
}

void WatchView::togglePause()
{
    m_model->togglePause();
}

// ---- swipe layer ----------------------------------------------------------------

void WatchView::dragChanged(double dx, double dy, double height)
{
    m_height = height;
    // The distance counts in any direction: 5 and 5 make 7.1 and are ignored, 6 and 6 make 8.5 and
    // begin the drag. Once begun, it stays so until it ends.
    if (!m_dragRecognized) {
        // Shorter than the minimum the drag has not begun: a tap, not a swipe.
        if (std::hypot(dx, dy) < minimumDragDistance)
            return;
        m_dragRecognized = true;
        setTouching(true);
    }
    // Wide mode and a running slide still report the touch above but leave the content where it
    // is.
    if (m_wide || m_settling)
        return;
    // A drag that starts sideways never displaces the content.
    if (!(std::abs(dx) < std::abs(dy)) && m_offset == 0)
        return;
    // Upwards is negative y and leads to the next item.
    const int direction = dy < 0 ? +1 : -1;
    const double target = m_model->neighbor(direction) ? dy : dy * rubberBand;
    // At most one layer height either way. The height must not be negative, since clamp needs its
    // lower bound no higher than the upper.
    setOffset(std::clamp(target, -height, height));
}

void WatchView::dragEnded(double dx, double dy, double height)
{
    if (!m_dragRecognized)
        return;
    // Cleared at once, so a second report of the same end returns above.
    m_dragRecognized = false;
    m_height = height;
    if (!m_wide && !m_settling) {
        // Needs both distance and a mainly vertical path: (10, -60) moves on, while (10, -40) and
        // (70, -60) slide back.
        if (std::abs(dy) > moveThreshold && std::abs(dx) < std::abs(dy)) {
            const int direction = dy < 0 ? +1 : -1;
            if (m_model->neighbor(direction)) {
                slide(direction, height);
            } else {
                slide(0, height);
                // At the end of the loaded feed an upward swipe asks for more.
                if (isFeed() && dy < 0)
                    m_model->move(+1);
            }
        } else {
            slide(0, height);
        }
    }
    // The deferred check this starts finds settling set or the offset already at 0, so it adds no
    // second slide.
    setTouching(false);
}

void WatchView::dragReleased(double dx, double dy, double height)
{
    m_release = QPointF(dx, dy);
    QTimer::singleShot(0, this, [this, height] {
        if (!m_release)
            return;
        // Taking the point out empties the member, so of two queued turns only the first acts.
        // dragCanceled empties it too.
        const QPointF end = *std::exchange(m_release, std::nullopt);
        dragEnded(end.x(), end.y(), height);
    });
}

// No slide is started here: the change of touching leads through touchReleased, which brings
// displaced content back.
void WatchView::dragCanceled()
{
    m_release.reset();
    m_dragRecognized = false;
    setTouching(false);
}

void WatchView::pointCanceled(const QEventPoint &point)
{
    if (point.state() != QEventPoint::Released)
        dragCanceled();
}

void WatchView::stopAnimation()
{
    if (!m_animation)
        return;
    QVariantAnimation *animation = m_animation;
    // The member and the connections go before stop, so nothing the animation still reports
    // arrives here. It is deleted later because this can run inside one of its own signals.
    m_animation = nullptr;
    disconnect(animation, nullptr, this, nullptr);
    animation->stop();
    animation->deleteLater();
}

void WatchView::slide(int direction, double height)
{
    m_height = height;
    // From here until finishSlide or resetSlide, drags and taps are ignored.
    setSettling(true);
    bumpSlideID();
    const qint64 id = m_slideID;
    stopAnimation();
    // Content moves against the direction: at a height of 800, +1 ends at -800, -1 at 800 and 0 at
    // rest.
    const double target = -direction * height;
    // Without an animation the content jumps, but the model still moves one turn later, after the
    // caller has returned.
    if (m_slideDuration.count() <= 0) {
        setOffset(target);
        QTimer::singleShot(0, this, [this, id, direction] { finishSlide(id, direction); });
        return;
    }
    auto *animation = new QVariantAnimation(this);
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0, 0), QPointF(0.58, 1), QPointF(1, 1));
    animation->setEasingCurve(curve);
    animation->setDuration(int(m_slideDuration.count()));
    // Starts where the finger left the content, so there is no jump on release.
    animation->setStartValue(m_offset);
    animation->setEndValue(target);
    connect(animation, &QVariantAnimation::valueChanged, this, [this, id](const QVariant &value) {
        if (id == m_slideID)
            setOffset(value.toDouble());
    });
    connect(animation, &QAbstractAnimation::finished, this, [this, animation, id, direction] {
        if (m_animation == animation)
            m_animation = nullptr;
        animation->deleteLater();
        finishSlide(id, direction);
    });
    // Stored before start, since starting can already send signals whose handlers compare against
    // it.
    m_animation = animation;
    animation->start();
}

void WatchView::finishSlide(qint64 id, int direction)
{
    if (id != m_slideID)
        return;
    // Direction 0 is a return to rest and leaves the model and the summary alone.
    if (direction != 0) {
        setExpanded(false);
        // The model moves before the offset returns to 0; the other way round the old item would
        // be back in view first. The move may itself trigger resetSlide, after which the two calls
        // below change nothing.
        m_model->move(direction);
    }
    setOffset(0);
    setSettling(false);
}

void WatchView::resetSlide()
{
    // The new number also retires a queued finishSlide, which stopAnimation cannot reach.
    bumpSlideID();
    stopAnimation();
    setOffset(0);
    setSettling(false);
}

void WatchView::touchReleased()
{
    if (m_touching)
        return;
    // After this event: a drag the system cancelled without an end goes back to rest.
    QTimer::singleShot(0, this, [this] {
        // A new touch or slide may have begun in the meantime, and it then owns the offset.
        if (m_touching || m_settling || m_offset == 0)
            return;
        slide(0, m_height);
    });
}

void WatchView::handleTap()
{
    if (m_settling)
        return;
    if (m_model->displayItem()) {
        m_model->togglePause();
        return;
    }
    // With nothing to display, a tap in the feed opens the drama page, and on a drama page it does
    // nothing.
    if (isFeed())
        openFullDrama();
}

// ---- sheets, dialog and wide mode ----------------------------------------------

void WatchView::pickEpisode(qint64 id)
{
    for (const Episode &episode : m_model->episodes()) {
        if (episode.id == id) {
            m_model->selectEpisode(episode);
            // The loop ends right after the call, which may change the list being walked. An
            // unknown id just closes the sheet.
            break;
        }
    }
    setPanel(NoPanel);
}

void WatchView::confirmUnlock()
{
    // Asked for while the dialog still holds playback; closing the dialog may lift that hold.
    m_model->loadFilm(true);
    setConfirm(false);
}

void WatchView::enterWide()
{
    resetSlide();
    setWide(true);
    Orientation::shared().setLandscape(true);
}

void WatchView::syncComments()
{
#ifdef POMELARO_HAS_COMMENTS_VIEW
    // Without a film there is nothing to comment on, so the panel opens with no view.
    const bool wanted = m_panel == Comments && m_model->film().has_value();
    if (wanted && !m_commentsView) {
        const qint64 ep = m_model->ep();
        // Runs only from setPanel, so an open view keeps the film and episode passed here until
        // the panel closes.
        auto *view = new CommentsView(m_session, m_model->film()->id, isFeed() ? 0 : ep, ep, m_model, this);
        view->setNavigation(navigation());
        connect(view, &CommentsView::closeRequested, this, [this] { setPanel(NoPanel); });
        m_commentsView = view;
        emit commentsViewChanged();
        view->appear();
    } else if (!wanted && m_commentsView) {
        auto *view = static_cast<Screen *>(m_commentsView.data());
        // The page is told to let go before the view is taken down. Disconnecting keeps a late
        // closeRequested away, and deletion waits because that signal may be what led here.
        m_commentsView = nullptr;
        emit commentsViewChanged();
        disconnect(view, nullptr, this, nullptr);
        view->disappear();
        view->deleteLater();
    }
#endif
}
