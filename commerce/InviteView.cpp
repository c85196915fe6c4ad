/*
 * Runs the invite page around one optional invitation: load() fetches it, draws the poster and, if
 * a copy was asked for earlier, copies the link. Loads start when the screen appears, when the
 * session's token changes while it is shown, or from copyOrLoad() when there is nothing to copy
 * yet. Each path that changes what the page shows emits stateChanged. Work that outlives a
 * suspension checks a QPointer before touching the view again, since the screen can be destroyed
 * meanwhile.
 */
#include "InviteView.h"

#include "API.h"
#include "Navigation.h"
#include "OffMain.h"
#include "PhotoLibrary.h"
#include "Platform.h"
#include "Route.h"
#include "Session.h"

namespace {
const QString invitePath = QStringLiteral("/invite");
const QString signedOutText = QStringLiteral("登录后生成");
const QString retryText = QStringLiteral("点击下方重试");
}

InviteView::InviteView(Session *session, bool autoCopy, QObject *parent)
    : Screen(QStringLiteral("InviteView"), QUrl(QStringLiteral("qrc:/Pomelaro/Commerce/qml/InvitePage.qml")), parent),
      m_session(session), m_autoCopy(autoCopy)
{
    setTitle(QStringLiteral("邀请好友"));
    setHidesTabBar(true);
    setHidesNavigationBar(true);
    // A screen without a session counts as signed out. The signal goes out even while the screen
    // is hidden, because copyButtonLabel() depends on signedIn(); the reload waits for onAppear()
    // in that case.
    if (session)
        connect(session, &Session::tokenChanged, this, [this] {
            emit stateChanged();
            if (appeared())
                startLoader();
        });
}

InviteView::~InviteView()
{
    // The running task's callback uses `this`, so it is stopped while the members still exist.
    m_loader.stop();
}

bool InviteView::signedIn() const
{
    return m_session && m_session->signedIn();
}

QString InviteView::token() const
{
    return m_session ? m_session->token() : QString();
}

QString InviteView::posterLabel() const
{
    if (!m_invitation)
        return QStringLiteral("邀请好友海报");
    return QStringLiteral("我的邀请码 ") + m_invitation->code + QStringLiteral("，累计邀请 ")
           + QString::number(m_invitation->count) + QStringLiteral(" 人，推广链接二维码");
}

QString InviteView::copyButtonLabel() const
{
    if (!signedIn())
        return QStringLiteral("登录后复制分享链接");
    return m_loading ? QStringLiteral("正在获取…") : QStringLiteral("复制分享链接");
}

void InviteView::onAppear()
{
    startLoader();
}

void InviteView::onDisappear()
{
    m_loader.stop();
}

void InviteView::startLoader()
{
    m_loader.start(token(), [this](CancelToken cancel) { return load(cancel); });
}

void InviteView::setLoading(bool loading)
{
    if (loading == m_loading)
        return;
    m_loading = loading;
    emit stateChanged();
}

void InviteView::showFailure(const QString &text)
{
    // Dropping the invitation turns off saving and makes the next copyOrLoad() load again instead
    // of copying an old link.
    m_invitation.reset();
    m_poster = InviteArtwork::render(std::nullopt, retryText);
    m_note = text;
    // Set directly rather than through setLoading(), so that poster, note and loading state change
    // under a single signal.
    m_loading = false;
    emit stateChanged();
}

QCoro::Task<void> InviteView::load(CancelToken cancel)
{
    if (!signedIn()) {
        m_invitation.reset();
        m_poster = InviteArtwork::render(std::nullopt, signedOutText);
        emit stateChanged();
        co_return;
    }
    QPointer<InviteView> self(this);
    // Remembered so that a reply can be matched to the account that asked for it: if the token has
    // changed by the time it arrives, it is dropped below.
    const QString runToken = token();
    setLoading(true);
    QJsonObject reply;
    try {
        reply = co_await API::request(invitePath, API::defaultQuery, API::defaultMethod, std::nullopt, cancel);
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        // After the await the view may be gone, so this check comes before any use of a member.
        if (!self)
            co_return;
        if (cancel.isCancelled() || isCancellation(error))
            self->setLoading(false);
        else
            self->showFailure(describeFailure(error));
        co_return;
    }
    if (!self)
        co_return;
    if (cancel.isCancelled() || token() != runToken) {
        setLoading(false);
        co_return;
    }
    Invitation invitation;
    // A reply that arrives but holds no usable code or link ends like a failed request, with the
    // retry poster and the error's text as the note.
    try {
        invitation = Invitation::fromJson(reply);
    } catch (const APIError &error) {
        showFailure(error.message());
        co_return;
    }
    m_invitation = invitation;
    m_poster = InviteArtwork::render(invitation, QString());
    emit stateChanged();
    // The wish to copy is good for one load and is cleared before the copy. Failed and signed-out
    // loads leave it set, so a later successful one still copies.
    if (m_autoCopy) {
        m_autoCopy = false;
        copyLink(invitation.link);
    }
    setLoading(false);
}

void InviteView::copyLink(const QString &link)
{
    Pasteboard::setText(link);
    m_note = QStringLiteral("推广链接已复制");
    emit stateChanged();
}

void InviteView::askSignIn()
{
    if (!m_session)
        return;
    // Set before the sign-in is opened, so that anything reacting to setSignIn() already finds the
    // flag.
    m_session->authenticatingForInvite = true;
    m_session->setSignIn(true);
}

void InviteView::copyOrLoad()
{
    if (m_invitation) {
        copyLink(m_invitation->link);
        return;
    }
    // Recorded before the branches below because each relies on it: after sign-in the token change
    // starts a load that copies, a load already running copies when it finishes, and otherwise the
    // load spawned here does.
    m_autoCopy = true;
    if (!signedIn()) {
        askSignIn();
        return;
    }
    if (m_loading)
        return;
    QPointer<InviteView> self(this);
    spawn([self]() -> QCoro::Task<void> {
        if (self)
            co_await self->load();
    });
}

void InviteView::openRecords()
{
    if (!signedIn()) {
        askSignIn();
        return;
    }
    if (Navigation *nav = navigation())
        nav->push(Route::inviteRecords());
}

void InviteView::dismiss()
{
    Navigation *nav = navigation();
    // Only this screen, and only while it is the top of its stack.
    if (nav && !nav->path().isEmpty() && nav->path().last().kind() == Route::Invite)
        nav->pop();
}

void InviteView::savePoster()
{
    // The m_saving check makes a second tap during a save do nothing.
    if (m_poster.isNull() || !m_invitation || m_saving)
        return;
    m_saving = true;
    emit stateChanged();
    // Making the folder and encoding the PNG take a tenth of a second: on the
    // pool. The save runs to its end even if the screen goes meanwhile.
    QPointer<InviteView> self(this);
    // The worker gets its own QImage and no pointer to the view, so a poster redrawn meanwhile
    // does not affect the picture being saved.
    const QImage poster = m_poster;
    spawn([self, poster]() -> QCoro::Task<void> {
        auto work = [poster]() -> QString {
            if (PhotoLibrary::requestAddOnly() != PhotoLibrary::Status::Authorized)
                return QStringLiteral("请在设置中允许添加照片");
            const std::optional<QString> failure = PhotoLibrary::save(poster);
            return failure ? *failure : QStringLiteral("邀请海报已保存到相册");
        };
        QFuture<OffMainOutcome<QString>> future = runOffMain<QString>(std::move(work));
        OffMainOutcome<QString> outcome = co_await future;
        QString note;
        // A refusal or a failed save arrives as ordinary text, an exception as its description;
        // either way m_saving is cleared below and saving becomes possible again.
        try {
            note = valueOf(std::move(outcome));
        } catch (...) {
            note = describeFailure(std::current_exception());
        }
        if (!self)
            co_return;
        self->m_note = note;
        self->m_saving = false;
        emit self->stateChanged();
    });
}
