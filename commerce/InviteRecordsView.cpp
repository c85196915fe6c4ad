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
             parent)
{
    setTitle(QStringLiteral("邀请记录"));
    setHidesTabBar(true);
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

QStringList InviteRecordsView::friendRows() const
{
    QStringList rows;
    for (const QJsonObject &agent : jsonArray(QStringLiteral("agents"), m_friends))
        rows.append(jsonString(QStringLiteral("name"), agent) + fourSpaces + jsonString(QStringLiteral("time"), agent));
    return rows;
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

QStringList InviteRecordsView::rewardRows() const
{
    QStringList rows;
    for (const QJsonObject &item : jsonArray(m_records))
        rows.append(jsonString(QStringLiteral("time"), item) + fourSpaces + jsonString(QStringLiteral("note"), item));
    return rows;
}

QCoro::Task<void> InviteRecordsView::load(CancelToken cancel)
{
    QPointer<InviteRecordsView> self(this);
    // The records request has a cancel of its own: a failed "/invite" stops it.
    ChildCancel recordsCancel(cancel);
    auto inviteTask = API::request(invitePath, API::defaultQuery, API::defaultMethod, std::nullopt, cancel);
    QJsonObject records;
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
