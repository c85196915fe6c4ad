/*
 * Fetches two replies side by side and turns them into one flat list of page lines. onAppear()
 * starts load() through m_loader; load() stores both replies together or neither, then emits
 * stateChanged, which makes resetLines() rebuild m_lines from m_friends and m_records. A failure
 * other than a cancellation changes only m_error, so the lines of an earlier successful load stay.
 * Leaving the screen or destroying it stops the loader.
 */
#include "InviteRecordsView.h"

#include "API.h"
#include "Json.h"

#include <QPointer>

#include <memory>

namespace {
const QString invitePath = QStringLiteral("/invite");
const QString recordsPath = QStringLiteral("/invite/records");
const QString fourSpaces = QStringLiteral("    ");
}

InviteRecordsView::InviteRecordsView(QObject *parent)
    : Screen(QStringLiteral("InviteRecordsView"), QUrl(QStringLiteral("qrc:/Pomelaro/Commerce/qml/InviteRecordsPage.qml")),
             parent),
      m_lines(new RowModel({QByteArrayLiteral("kind"), QByteArrayLiteral("text")}, this))
{
    setTitle(QStringLiteral("邀请记录"));
    setHidesTabBar(true);
    resetLines();
    // Connected before outside code can connect, so the lines are already rebuilt when other
    // directly connected listeners react to the same signal.
    connect(this, &InviteRecordsView::stateChanged, this, &InviteRecordsView::resetLines);
}

InviteRecordsView::~InviteRecordsView()
{
    m_loader.stop();
}

void InviteRecordsView::onAppear()
{
    // Once per appearance: every visit loads again.
    m_loader.start(QString(), [this](CancelToken cancel) { return load(cancel); });
}

void InviteRecordsView::onDisappear()
{
    m_loader.stop();
}

QString InviteRecordsView::friendsHeader() const
{
    return QStringLiteral("已邀请 ") + QString::number(jsonInt(QStringLiteral("direct_count"), m_friends))
           + QStringLiteral(" 人");
}

QString InviteRecordsView::friendRow(const QJsonObject &agent)
{
    return jsonString(QStringLiteral("name"), agent) + fourSpaces + jsonString(QStringLiteral("time"), agent);
}

QString InviteRecordsView::rewardsHeader() const
{
    return QStringLiteral("累计奖励 ") + QString::number(jsonInt(QStringLiteral("total_coins"), m_records))
           + QStringLiteral(" 金币 · ") + QString::number(jsonInt(QStringLiteral("total_vip_days"), m_records))
           + QStringLiteral(" 天会员");
}

bool InviteRecordsView::showsNoRewards() const
{
    return jsonArray(m_records).isEmpty();
}

QString InviteRecordsView::rewardRow(const QJsonObject &item)
{
    return jsonString(QStringLiteral("time"), item) + fourSpaces + jsonString(QStringLiteral("note"), item);
}

void InviteRecordsView::resetLines()
{
    const QList<QJsonObject> agents = jsonArray(QStringLiteral("agents"), m_friends);
    const QList<QJsonObject> items = jsonArray(m_records);
    const QString friends = friendsHeader();
    const QString rewards = rewardsHeader();
    // Row 0 is the friends header, so the rewards header follows the last friend. Two friends and
    // no rewards give rewardsAt 3 and firstReward 5: row 4 is the placeholder and there are 5
    // lines. With three rewards firstReward is 4, the placeholder has no row, and there are 7
    // lines.
    const int rewardsAt = int(agents.size()) + 1;
    const int firstReward = rewardsAt + (items.isEmpty() ? 2 : 1);
    // The lambda holds copies of the lists and headers, so rows read later still match the row
    // count computed here, even after the members change.
    m_lines->reset(firstReward + int(items.size()), [=](int row, int role) -> QVariant {
        const auto line = [role](const QString &kind, const QString &text) { return role == 0 ? kind : text; };
        if (row == 0)
            return line(QStringLiteral("header"), friends);
        if (row < rewardsAt)
            return line(QStringLiteral("row"), role == 0 ? QString() : friendRow(agents.at(row - 1)));
        if (row == rewardsAt)
            return line(QStringLiteral("header"), rewards);
        if (row < firstReward)
            return line(QStringLiteral("empty"), QStringLiteral("暂无奖励记录"));
        return line(QStringLiteral("row"), role == 0 ? QString() : rewardRow(items.at(row - firstReward)));
    });
}

QCoro::Task<void> InviteRecordsView::load(CancelToken cancel)
{
    QPointer<InviteRecordsView> self(this);
    // The records request has a cancel of its own: a failed "/invite" stops it.
    ChildCancel recordsCancel(cancel);
    auto inviteTask = API::request(invitePath, API::defaultQuery, API::defaultMethod, std::nullopt, cancel);
    QJsonObject records;
    // The lambda captures nothing: its arguments live in its own coroutine frame, while captures
    // would end with the temporary lambda. `out` refers to the local `records`, so the task has to
    // be awaited before this function ends.
    auto recordsTask = settled([](QJsonObject &out, CancelToken token) -> QCoro::Task<void> {
        out = co_await API::request(recordsPath, API::defaultQuery, API::defaultMethod, std::nullopt, token);
    }(records, recordsCancel.token()));
    QJsonObject friends;
    std::exception_ptr failure;
    try {
        friends = co_await std::move(inviteTask);
    } catch (...) {
        failure = std::current_exception();
        recordsCancel.cancel();
    }
    // Awaited even after a failed "/invite", because the task may still write to `records`. The
    // "/invite" failure takes precedence over whatever the stopped records request reports.
    const Settled recordsOutcome = co_await std::move(recordsTask);
    if (!failure)
        failure = recordsOutcome.failure;
    // A cancelled load writes nothing: its text would stay on the page.
    if (!self || cancel.isCancelled())
        co_return;
    if (failure) {
        if (!isCancellation(failure)) {
            m_error = describeFailure(failure);
            emit stateChanged();
        }
        co_return;
    }
    m_friends = friends;
    m_records = records;
    emit stateChanged();
}
