/*
 * Backs an account page that sells plans, lists orders or shows diamonds and agent rates. A loader
 * keyed by kind, segment and token runs load(), which stores the reply objects; contentWritten()
 * then refreshes shelf and log, and the getters derive their text from those objects on demand. A
 * purchase goes from the chosen plan through sign-in and the method dialog to placeOrder(), which
 * stores the order number in Defaults before it opens the cashier; checkPayment() later asks for
 * the status and reloads. The coroutines hold the screen by QPointer and test it after a wait
 * before they touch its members.
 */
#include "AccountSection.h"

#include "API.h"
#include "Defaults.h"
#include "Json.h"
#include "Money.h"
#include "Navigation.h"
#include "Platform.h"
#include "Route.h"
#include "Session.h"

#include <QJsonArray>
#include <QJsonValue>

#include <cmath>

namespace {
// Named outside the coroutines: GCC 12 cannot build QStringLiteral inside one.
const QString plansPath = QStringLiteral("/plans");
const QString pagePath = QStringLiteral("/membership-page");
const QString mePath = QStringLiteral("/auth/me");
const QString ordersPath = QStringLiteral("/orders");
const QString orderPath = QStringLiteral("/order");
const QString orderPrefix = QStringLiteral("/orders/");
const QString xmQueryPath = QStringLiteral("/pay/xm/query");
const QString diamondsPath = QStringLiteral("/diamonds");
const QString agentPath = QStringLiteral("/agent");
const QString postMethod = QStringLiteral("POST");
const QString vipKind = QStringLiteral("vip");
const QString coinKind = QStringLiteral("coin");
const QString paidStatus = QStringLiteral("paid");
const QString pendingStatus = QStringLiteral("pending");
const QString xmChannel = QStringLiteral("xm");
const QString userKey = QStringLiteral("user");
const QString itemsKey = QStringLiteral("items");
const QString kindKey = QStringLiteral("kind");
const QString idKey = QStringLiteral("id");
const QString priceKey = QStringLiteral("price");
const QString planIdKey = QStringLiteral("plan_id");
const QString paymentMethodKey = QStringLiteral("payment_method");
const QString payUrlKey = QStringLiteral("pay_url");
const QString orderNoKey = QStringLiteral("order_no");
const QString statusKey = QStringLiteral("status");
const QString channelKey = QStringLiteral("channel");
const QString orderStatusKey = QStringLiteral("order_status");
const QString agentPolicyKey = QStringLiteral("agent_policy");
const QString cashierUnusable = QStringLiteral("收银地址不可用");
const QString paidText = QStringLiteral("支付完成，权益已到账");
const QString pendingText = QStringLiteral("待支付");
const QString diamondsFailed = QStringLiteral("余额与流水加载失败");
const QString agentFailed = QStringLiteral("资格信息加载失败");

// A failed request counts as no reply.
QCoro::Task<std::optional<QJsonObject>> replyOrNone(QString path, CancelToken cancel)
{
    try {
        co_return co_await API::request(path, API::defaultQuery, API::defaultMethod, std::nullopt, cancel);
    } catch (...) {
        // Cancellation ends here too, so the caller gets nullopt for both and has to look at its
        // own token to tell them apart.
        co_return std::nullopt;
    }
}

// A JSON number as a whole number, exact for integers.
qint64 wholeOf(const QJsonValue &value)
{
    // Wrapped in a one-key object so that a bare array element is converted by the same jsonInt()
    // as the fields read by key.
    return jsonInt(QStringLiteral("v"), QJsonObject{{QStringLiteral("v"), value}});
}

// Built outside the coroutines: GCC 12 cannot keep a braced list in a coroutine frame.
QJsonObject orderBody(const QString &kind, qint64 planID, const QString &paymentMethod)
{
    return QJsonObject{{kindKey, kind}, {planIdKey, planID}, {paymentMethodKey, paymentMethod}};
}

API::Query xmQuery(const QString &orderNo)
{
    return API::Query{{orderNoKey, orderNo}};
}

Defaults &defaults()
{
    return Defaults::standard();
}
}

AccountSection::AccountSection(Session *session, const QString &name, QObject *parent)
    : Screen(QStringLiteral("AccountSection"), QUrl(QStringLiteral("qrc:/Pomelaro/Commerce/qml/AccountSectionPage.qml")),
             parent),
      m_session(session), m_name(name), m_shelf(new MembershipShelf(this)),
      m_methods(new RowModel({QByteArrayLiteral("name")}, this)),
      m_log(new RowModel({QByteArrayLiteral("title"), QByteArrayLiteral("amount"), QByteArrayLiteral("time")}, this))
{
    setTitle(name);
    setHidesTabBar(true);
    if (session)
        connect(session, &Session::tokenChanged, this, [this] {
            // The token decides what signedIn() allows on the page and is also part of
            // loaderKey(), so a change needs both a redraw and perhaps a new load.
            emit stateChanged();
            loaderKeyMaybeChanged();
        });
    // Another screen (or a task that outlived one) may change the pending order.
    connect(&defaults(), &Defaults::changed, this, [this](const QString &key) {
        // pending() reads Defaults on each call, so there is no copy to update; the signal only
        // makes readers ask again.
        if (key == pendingKey)
            emit stateChanged();
    });
    connect(&ScenePhase::shared(), &ScenePhase::returned, this, &AccountSection::appReturned);
    // setChosenID() feeds the shelf again through updateShelf(); its early return on an equal ID
    // ends the round if the shelf reports the same ID back.
    connect(m_shelf, &MembershipShelf::selectionPaged, this, &AccountSection::setChosenID);
    // The method list depends on the price in m_selected and on m_data, so code that changes
    // either has to emit stateChanged or the dialog keeps old rows.
    connect(this, &AccountSection::stateChanged, this, &AccountSection::updateMethods);
    updateShelf();
    updateMethods();
}

AccountSection::~AccountSection()
{
    // Stop while every member still exists: a cancelled load may resume at once.
    m_loader.stop();
}

bool AccountSection::purchaseMode() const
{
    return m_name == membershipName || m_name == walletName;
}

bool AccountSection::signedIn() const
{
    return m_session && m_session->signedIn();
}

QString AccountSection::pending() const
{
    return defaults().stringValue(pendingKey);
}

void AccountSection::setShowMethods(bool show)
{
    if (show == m_showMethods)
        return;
    m_showMethods = show;
    emit stateChanged();
}

void AccountSection::setMessage(const QString &message)
{
    if (message == m_message)
        return;
    m_message = message;
    emit stateChanged();
}

void AccountSection::contentWritten()
{
    // The shelf and the log come first and the signals last, so a slot woken by either signal
    // finds rows that match m_data.
    updateShelf();
    // Outside diamonds mode, or without logs in the reply, the empty list clears rows left by an
    // earlier load. The lambda below holds its own copy, so replacing m_data does not pull the
    // entries from under it.
    const QList<QJsonObject> entries = showsLog() ? jsonArray(QStringLiteral("logs"), m_data) : QList<QJsonObject>();
    m_log->reset(int(entries.size()), [entries](int row, int role) -> QVariant {
        const QJsonObject &entry = entries.at(row);
        // Role numbers follow the order of names given to m_log in the constructor: 0 is title, 1
        // is amount, the rest is time.
        switch (role) {
        case 0:
            return diamondLogTitle(entry);
        case 1:
            return diamondLogAmount(entry);
        default:
            return jsonString(QStringLiteral("time"), entry);
        }
    });
    emit contentChanged();
    emit stateChanged();
}

void AccountSection::updateMethods()
{
    // Only a new list resets the rows: the dialog keeps its place otherwise.
    const QList<QJsonObject> methods = availablePaymentMethods();
    if (methods == m_methodList)
        return;
    m_methodList = methods;
    // Rows keep the order of availablePaymentMethods(); chooseMethod() relies on it to turn a row
    // index back into a method.
    m_methods->reset(int(methods.size()), [methods](int row, int) -> QVariant {
        return jsonString(QStringLiteral("name"), methods.at(row));
    });
}

void AccountSection::updateShelf()
{
    m_shelf->setInputs(offers(), m_pageConfig, kind(), m_chosenID);
}

// ---- Derived ------------------------------------------------------------------

QString AccountSection::kind() const
{
    // A kind set through setKind() wins over the section's name. Until then the membership section
    // starts as vip and any other section as coin.
    if (m_activeKind)
        return *m_activeKind;
    return m_name == membershipName ? vipKind : coinKind;
}

QString AccountSection::loaderKey() const
{
    // Kind vip, segment 1 and token abc give "vip-1-abc"; without a session the key ends at the
    // second dash. What load() fetches depends on these parts, so a new dependency there belongs
    // in the key as well.
    return kind() + QLatin1Char('-') + QString::number(m_segment) + QLatin1Char('-')
           + (m_session ? m_session->token() : QString());
}

QList<QJsonObject> AccountSection::offers() const
{
    // The kind string doubles as the key in the plans reply, so one reply carries the offers of
    // both kinds.
    return jsonArray(kind(), m_data);
}

QString AccountSection::toolbarTitle() const
{
    // Segment 1 is the records list, where the button leads back to the plans.
    return m_segment == 1 ? QStringLiteral("返回套餐") : QStringLiteral("充值记录");
}

bool AccountSection::showsUserLine() const
{
    // The user object arrives after the plans and the page look, so the line can appear later than
    // the rest. The signedIn() test hides a user object left from before a sign-out.
    return purchaseMode() && m_segment != 1 && signedIn() && !m_user.isEmpty();
}

QString AccountSection::userLine() const
{
    if (kind() != vipKind)
        return QStringLiteral("金币余额 ") + QString::number(jsonInt(QStringLiteral("coins"), m_user));
    if (jsonBool(QStringLiteral("vip"), m_user))
        return QStringLiteral("会员至 ") + jsonString(QStringLiteral("vip_expire_at"), m_user);
    return QStringLiteral("普通会员");
}

bool AccountSection::showsBottomBar() const
{
    return purchaseMode() && m_segment == 0;
}

std::optional<QJsonObject> AccountSection::chosenPlan() const
{
    for (const QJsonObject &plan : offers()) {
        if (jsonInt(idKey, plan) == m_chosenID)
            return plan;
    }
    // Reached with an empty list or an ID that is not in it, as before the first load; the button
    // then shows a price of 0 and buyChosen() does nothing.
    return std::nullopt;
}

QString AccountSection::buyButtonLabel() const
{
    const std::optional<QJsonObject> plan = chosenPlan();
    const QString verb = kind() == vipKind ? QStringLiteral("立即开通 ") : QStringLiteral("立即充值 ");
    return verb + formatMoney(plan ? jsonInt(priceKey, *plan) : 0);
}

QString AccountSection::supportLabel() const
{
    return jsonString(QStringLiteral("support_label"), m_pageConfig);
}

QStringList AccountSection::orderRowLabel(const QJsonObject &order)
{
    const QString status = jsonString(statusKey, order);
    // A status other than paid or pending is shown as the server sent it, so the row still says
    // something.
    const QString statusText = status == paidStatus ? QStringLiteral("已支付")
                               : status == pendingStatus ? QStringLiteral("待支付")
                                                         : status;
    // Two entries in this order, title then subtitle: rowsOf() reads them by position.
    return {jsonString(QStringLiteral("plan_name"), order) + QStringLiteral("   ")
                + formatMoney(jsonInt(QStringLiteral("amount"), order)),
            statusText + QStringLiteral("   ") + jsonString(QStringLiteral("created_at"), order)};
}

namespace {
QVariantList rowsOf(const QList<QJsonObject> &orders)
{
    QVariantList rows;
    rows.reserve(orders.size());
    for (const QJsonObject &order : orders) {
        const QStringList lines = AccountSection::orderRowLabel(order);
        rows.append(QVariantMap{{QStringLiteral("title"), lines.at(0)},
                                {QStringLiteral("subtitle"), lines.at(1)},
                                {QStringLiteral("orderNo"), jsonString(orderNoKey, order)}});
    }
    return rows;
}
}

QVariantList AccountSection::recordRows() const
{
    // m_orders was filtered to one kind by load(), whereas orderRows() shows the whole list
    // straight from m_data.
    return rowsOf(m_orders);
}

QVariantList AccountSection::orderRows() const
{
    return ordersMode() ? rowsOf(jsonArray(itemsKey, m_data)) : QVariantList();
}

QString AccountSection::methodsTitle() const
{
    return QStringLiteral("选择支付方式  ") + formatMoney(jsonInt(priceKey, m_selected));
}

QList<QJsonObject> AccountSection::availablePaymentMethods() const
{
    const qint64 price = jsonInt(priceKey, m_selected);
    const QList<QJsonObject> methods = jsonArray(QStringLiteral("payment_methods"), m_data);
    // Without methods in the reply the dialog still gets one row, the site's own cashier, and
    // placeOrder() then sends its empty ID as the payment method.
    if (methods.isEmpty())
        return {QJsonObject{{QStringLiteral("name"), QStringLiteral("站点收银台")}, {idKey, QString()}}};
    QList<QJsonObject> kept;
    for (const QJsonObject &method : methods) {
        // Both limits are inclusive: with a minimum of 100 and a maximum of 5000, prices 100 and
        // 5000 pass while 99 and 5001 do not. If methods exist but none fits, the list is empty;
        // the cashier row above does not step in.
        if (jsonInt(QStringLiteral("min_amount"), method) <= price && jsonInt(QStringLiteral("max_amount"), method) >= price)
            kept.append(method);
    }
    return kept;
}

bool AccountSection::showsBalance() const
{
    // isDouble() holds for any JSON number, so a balance of 0 is shown while a missing or null one
    // hides the line.
    return m_data.value(QStringLiteral("balance")).isDouble();
}

QString AccountSection::balanceText() const
{
    return QStringLiteral("可用钻石 ") + QString::number(jsonInt(QStringLiteral("balance"), m_data));
}

bool AccountSection::showsAgent() const
{
    return diamondsMode() && m_agent.value(agentPolicyKey).isObject();
}

QString AccountSection::agentTitle() const
{
    return jsonBool(QStringLiteral("qualified"), m_agent) ? QStringLiteral("已获得代理资格") : QStringLiteral("代理资格进度");
}

QVariantList AccountSection::agentRows() const
{
    const QJsonObject policy = m_agent.value(agentPolicyKey).toObject();
    const auto row = [](const QString &label, qint64 cents) {
        return QVariantMap{{QStringLiteral("label"), label}, {QStringLiteral("value"), formatMoney(cents)}};
    };
    QVariantList rows{row(QStringLiteral("累计实付"), jsonInt(QStringLiteral("paid_amount"), m_agent)),
                      row(QStringLiteral("资格门槛"), jsonInt(QStringLiteral("threshold_amount"), policy))};
    // The distance to the threshold only matters before qualification: three rows until then, two
    // afterwards.
    if (!jsonBool(QStringLiteral("qualified"), m_agent))
        rows.append(row(QStringLiteral("距离达标"), jsonInt(QStringLiteral("remaining_amount"), m_agent)));
    return rows;
}

std::optional<QList<qint64>> AccountSection::fourRates(const QJsonObject &policy)
{
    const QJsonValue value = policy.value(QStringLiteral("rates"));
    // All or nothing: three or five entries, or a string among the numbers, give nullopt, and
    // showsRebates() then hides the whole table instead of leaving a generation without its rate.
    if (!value.isArray() || value.toArray().size() != 4)
        return std::nullopt;
    QList<qint64> rates;
    for (const QJsonValue &rate : value.toArray()) {
        if (!rate.isDouble())
            return std::nullopt;
        rates.append(wholeOf(rate));
    }
    return rates;
}

bool AccountSection::showsRebates() const
{
    if (!showsAgent())
        return false;
    const QJsonObject policy = m_agent.value(agentPolicyKey).toObject();
    return !policy.isEmpty() && fourRates(policy).has_value();
}

QString AccountSection::rebateTitle() const
{
    // A paused policy changes the title only; the rates stay listed.
    return jsonBool(QStringLiteral("enabled"), m_agent.value(agentPolicyKey).toObject()) ? QStringLiteral("四代钻石返利")
                                                                                         : QStringLiteral("四代钻石返利（已暂停）");
}

QVariantList AccountSection::rebateRows() const
{
    QVariantList rows;
    const std::optional<QList<qint64>> rates = fourRates(m_agent.value(agentPolicyKey).toObject());
    if (!rates)
        return rows;
    // fourRates() guarantees four entries, so indexes 0 to 3 become generations 1 to 4.
    for (int i = 0; i < rates->size(); ++i)
        rows.append(QVariantMap{{QStringLiteral("label"), QStringLiteral("第 %1 代").arg(i + 1)},
                                {QStringLiteral("value"), formatRebateRate(rates->at(i))}});
    return rows;
}

bool AccountSection::showsLog() const
{
    // Only the key is asked for, so an empty log list still counts as a log to show.
    return diamondsMode() && m_data.contains(QStringLiteral("logs"));
}

QString AccountSection::diamondLogTitle(const QJsonObject &entry)
{
    const qint64 level = jsonInt(QStringLiteral("level"), entry);
    // Levels 1 to 4 are rebates from that generation and carry a rate; any other value gets the
    // general title.
    if (level >= 1 && level <= 4)
        return QStringLiteral("第 ") + QString::number(level) + QStringLiteral(" 代返利 · ")
               + formatRebateRate(jsonInt(QStringLiteral("rate"), entry));
    return QStringLiteral("钻石变动");
}

QString AccountSection::diamondLogAmount(const QJsonObject &entry)
{
    const qint64 amount = jsonInt(QStringLiteral("amount"), entry);
    // Only gains need a sign added: 5 becomes +5, -5 brings its own minus, and 0 stays bare.
    return (amount >= 1 ? QStringLiteral("+") : QString()) + QString::number(amount) + QStringLiteral(" 钻石");
}

// ---- Lifecycle ----------------------------------------------------------------

void AccountSection::onAppear()
{
    m_shelf->setActive(true);
    startLoader();
}

void AccountSection::onDisappear()
{
    m_shelf->setActive(false);
    // This ends the keyed load only. Orders and payment checks started through spawn() are not
    // held by the loader and go on.
    m_loader.stop();
}

void AccountSection::startLoader()
{
    m_loader.start(loaderKey(), [this](CancelToken token) { return load(token); });
}

void AccountSection::loaderKeyMaybeChanged()
{
    // A page that is not on screen can wait, since onAppear() starts the loader anyway. An
    // unchanged key leaves a running load alone.
    if (appeared() && m_loader.key() != loaderKey())
        startLoader();
}

void AccountSection::appReturned()
{
    if (pending().isEmpty())
        return;
    QPointer<AccountSection> self(this);
    // Copied now, because the stored number may change while the check is under way;
    // checkPayment() compares the two before it clears anything.
    const QString orderNo = pending();
    spawn([self, orderNo]() -> QCoro::Task<void> {
        if (self)
            co_await self->checkPayment(orderNo);
    });
}

// ---- Actions ------------------------------------------------------------------

void AccountSection::setKind(const QString &kind)
{
    // Set first, because offers() picks its list through kind(). The plans reply already holds
    // both kinds, so the page can switch before the reload answers.
    m_activeKind = kind;
    m_segment = 0;
    m_selected = QJsonObject();
    const QList<QJsonObject> plans = offers();
    m_chosenID = plans.isEmpty() ? 0 : jsonInt(idKey, plans.first());
    updateShelf();
    // Every field is set before the first signal, so no slot sees the new kind together with the
    // old plan ID.
    emit kindChanged();
    emit segmentChanged();
    emit stateChanged();
    loaderKeyMaybeChanged();
}

void AccountSection::toggleRecords()
{
    m_segment = m_segment == 1 ? 0 : 1;
    emit segmentChanged();
    emit stateChanged();
    // The segment is part of the key, so this restarts load() on a visible page; only with segment
    // 1 does that run go on to fetch the orders.
    loaderKeyMaybeChanged();
}

void AccountSection::openSupport()
{
    if (Navigation *nav = navigation())
        nav->push(Route::profile(QStringLiteral("帮助客服")));
}

void AccountSection::signInForRecords()
{
    if (!m_session)
        return;
    // The empty callback replaces one that an earlier buy() may have left, so this sign-in cannot
    // open the payment dialog for that old plan. The records need no callback: a new token changes
    // the loader key.
    m_session->afterMenuLogin = [] {};
    m_session->setSignIn(true);
}

void AccountSection::setChosenID(qint64 id)
{
    if (id == m_chosenID)
        return;
    m_chosenID = id;
    updateShelf();
    emit stateChanged();
}

void AccountSection::buyChosen()
{
    // placeOrder() has the same guard, but stopping here also keeps the method dialog from opening
    // while an order is being placed.
    if (m_working)
        return;
    if (const std::optional<QJsonObject> plan = chosenPlan())
        buy(*plan);
}

void AccountSection::buy(const QJsonObject &plan)
{
    if (signedIn()) {
        showPaymentMethods(plan);
        return;
    }
    if (!m_session)
        return;
    QPointer<AccountSection> self(this);
    // Sign-in may finish much later, so the plan is copied as it was when tapped and the screen is
    // held weakly in case it has closed.
    m_session->afterMenuLogin = [self, plan] {
        if (self)
            self->showPaymentMethods(plan);
    };
    m_session->setSignIn(true);
}

void AccountSection::showPaymentMethods(const QJsonObject &plan)
{
    // Set before the signal, as the dialog's title and the price limits both read it. The flag is
    // written directly because stateChanged must go out for a new plan even when the dialog is
    // already open.
    m_selected = plan;
    m_showMethods = true;
    emit stateChanged();
}

void AccountSection::chooseMethod(int index)
{
    // Taken before the dialog closes, since closing emits stateChanged; the index has to be
    // resolved against the rows that were on show.
    const QList<QJsonObject> methods = availablePaymentMethods();
    setShowMethods(false);
    // An index outside the list closes the dialog and places no order.
    if (index < 0 || index >= methods.size())
        return;
    const QString method = jsonString(idKey, methods.at(index));
    QPointer<AccountSection> self(this);
    spawn([self, method]() -> QCoro::Task<void> {
        if (self)
            co_await self->placeOrder(method);
    });
}

void AccountSection::checkPendingOrder()
{
    QPointer<AccountSection> self(this);
    spawn([self]() -> QCoro::Task<void> {
        // Nothing pending needs no test here: checkPayment() returns at once for an empty number.
        if (self)
            co_await self->checkPayment(self->pending());
    });
}

void AccountSection::openOrder(const QString &orderNo)
{
    QPointer<AccountSection> self(this);
    spawn([self, orderNo]() -> QCoro::Task<void> {
        if (self)
            co_await self->checkPayment(orderNo);
    });
}

// ---- Tasks --------------------------------------------------------------------

QCoro::Task<void> AccountSection::load(CancelToken cancel)
{
    QPointer<AccountSection> self(this);
    if (diamondsMode()) {
        // Both start at once; the diamonds reply is awaited first.
        auto diamondsTask = replyOrNone(diamondsPath, cancel);
        auto agentTask = replyOrNone(agentPath, cancel);
        const std::optional<QJsonObject> diamonds = co_await std::move(diamondsTask);
        const std::optional<QJsonObject> agent = co_await std::move(agentTask);
        // replyOrNone() turns a cancelled request into nullopt, so without this test a cancelled
        // load would wipe both objects and report two failures.
        if (!self || cancel.isCancelled())
            co_return;
        // Each half stands alone: a failed one is emptied, the other still shows.
        m_data = diamonds.value_or(QJsonObject());
        m_agent = agent.value_or(QJsonObject());
        QStringList lines;
        if (!diamonds)
            lines.append(diamondsFailed);
        // A reply without the policy counts as failed too, because showsAgent() has nothing to
        // show without it.
        if (!agent || !agent->contains(agentPolicyKey))
            lines.append(agentFailed);
        // With both replies in order the joined text is empty and clears an older message.
        // contentWritten() emits stateChanged, so setMessage() is not needed.
        m_message = lines.join(QLatin1Char('\n'));
        contentWritten();
        co_return;
    }
    if (!purchaseMode() && !ordersMode())
        co_return;

    try {
        const QJsonObject first = co_await API::request(purchaseMode() ? plansPath : ordersPath, API::defaultQuery,
                                                        API::defaultMethod, std::nullopt, cancel);
        if (!self || cancel.isCancelled())
            co_return;
        m_data = first;
        // In orders mode this one reply is the whole page.
        if (ordersMode()) {
            contentWritten();
            co_return;
        }
        // Keep the chosen plan while the list still holds it.
        const QList<QJsonObject> plans = offers();
        bool kept = false;
        for (const QJsonObject &plan : plans)
            kept = kept || jsonInt(idKey, plan) == m_chosenID;
        // With ID 7 chosen, plans 3, 7, 9 keep it, plans 3, 9 fall back to 3, and an empty list
        // gives 0. This has to come before contentWritten(), which hands the ID to the shelf.
        if (!kept)
            m_chosenID = plans.isEmpty() ? 0 : jsonInt(idKey, plans.first());
        // Shown now, so a slow or failed request further down cannot hold the plans back.
        contentWritten();

        // The page's look: a failure keeps what it had and says nothing.
        try {
            const QJsonObject page = co_await API::request(pagePath, API::defaultQuery, API::defaultMethod,
                                                           std::nullopt, cancel);
            if (self && !cancel.isCancelled()) {
                m_pageConfig = page;
                contentWritten();
            }
        } catch (...) {
        }
        // The remaining requests concern the user, so a visitor stops here with the plans and the
        // page's look.
        if (!self || !signedIn())
            co_return;
        const QJsonObject me = co_await API::request(mePath, API::defaultQuery, API::defaultMethod, std::nullopt, cancel);
        if (!self)
            co_return;
        // A reply without a user object empties m_user, which hides the user line rather than
        // leaving old values in it.
        m_user = me.value(userKey).isObject() ? me.value(userKey).toObject() : QJsonObject();
        contentWritten();
        if (m_segment != 1)
            co_return;
        const QJsonObject records = co_await API::request(ordersPath, API::defaultQuery, API::defaultMethod,
                                                          std::nullopt, cancel);
        if (!self)
            co_return;
        m_orders.clear();
        const QString current = kind();
        for (const QJsonObject &order : jsonArray(itemsKey, records)) {
            // The request does not name a kind, so the others are dropped here: a coin order does
            // not appear among the vip records.
            if (jsonString(kindKey, order) == current)
                m_orders.append(order);
        }
        contentWritten();
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        // A cancelled load stays silent, as it was stopped or replaced and its failure says
        // nothing about the page now showing.
        if (self && !cancel.isCancelled() && !isCancellation(error))
            self->setMessage(describeFailure(error));
    }
}

QCoro::Task<void> AccountSection::placeOrder(QString paymentMethod)
{
    if (m_working)
        co_return;
    // Raised before the first wait, so a second call finds it set. The tail of the function lowers
    // it after success, an unusable address and an exception alike.
    m_working = true;
    emit stateChanged();
    QPointer<AccountSection> self(this);
    // Built before the wait, so a plan or kind chosen later does not alter this order.
    const QJsonObject body = orderBody(kind(), jsonInt(idKey, m_selected), paymentMethod);
    try {
        // No cancel token is passed: leaving the page does not call back an order already on its
        // way.
        const QJsonObject reply = co_await API::request(orderPath, API::defaultQuery, postMethod, body);
        const std::optional<QUrl> url = resolveMediaURL(jsonString(payUrlKey, reply));
        if (!url) {
            if (self)
                self->setMessage(cashierUnusable);
        } else {
            // Kept for the device, so the check runs even if this screen is gone.
            defaults().setValue(pendingKey, jsonString(orderNoKey, reply));
            // Fully encoded, so spaces and non-ASCII characters are handed over percent-encoded.
            UrlOpener::open(url->toString(QUrl::FullyEncoded));
        }
    } catch (...) {
        if (self)
            self->setMessage(describeFailure(std::current_exception()));
    }
    if (self) {
        self->m_working = false;
        emit self->stateChanged();
    }
}

QCoro::Task<void> AccountSection::checkPayment(QString orderNo)
{
    // One check at a time: if the app's return and a tap ask together, the later call is dropped,
    // not queued.
    if (m_checking || orderNo.isEmpty() || !signedIn())
        co_return;
    m_checking = true;
    emit stateChanged();
    QPointer<AccountSection> self(this);
    QString status;
    std::exception_ptr failure;
    try {
        // One path segment, whatever the number holds.
        const QJsonObject reply = co_await API::request(orderPrefix + API::pathSegment(orderNo));
        status = jsonString(statusKey, reply);
        // For an unpaid order on this channel the second reply decides: pending from the order and
        // paid from the query end as paid. An order already paid skips the query.
        if (status != paidStatus && jsonString(channelKey, reply) == xmChannel) {
            const QJsonObject query = co_await API::request(xmQueryPath, xmQuery(orderNo));
            status = jsonString(orderStatusKey, query);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // The stored number is left alone on failure, so the next return to the app checks the order
    // again.
    if (failure) {
        if (self) {
            self->setMessage(describeFailure(failure));
            self->m_checking = false;
            emit self->stateChanged();
        }
        co_return;
    }
    if (self)
        self->setMessage(status == paidStatus ? paidText : status == pendingStatus ? pendingText : status);
    // Only the order just checked is cleared: if B was placed while A was being checked, a paid A
    // leaves B stored. This comes before the test of self because the number belongs to the
    // device, not to the screen.
    if (status == paidStatus && defaults().stringValue(pendingKey) == orderNo)
        defaults().setValue(pendingKey, QString());
    if (!self)
        co_return;
    // Fetches the new membership or balance outside m_loader, so leaving the page does not stop
    // it. In purchase mode a successful load writes no message, so the payment result stays
    // readable. m_checking stays set until the reload is done.
    co_await self->load();
    if (self) {
        self->m_checking = false;
        emit self->stateChanged();
    }
}
