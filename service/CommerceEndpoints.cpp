/*
 * Answers the shop and invitation requests of the service and serves the pages on which an order
 * is paid. commerceEndpoints() and commerceCashier() each return no reply for a path outside their
 * own, so the caller can tell that it is not theirs. placeOrder() stores a pending order and hands
 * out its cashier path; commerceCashier() finds the order by the number in that path, and pay()
 * marks it paid and grants the purchase. Order state is kept in the database alone, where the
 * later queries read it.
 */
#include "ServiceCore.h"

// Plans, orders and the cashier page, diamonds and the agent programme,
// invitations. The cashier is a plain HTML page outside "/api": a person can
// pay a demo order in any browser, which grants the coins or the membership.

namespace {

// `kind` is "vip" or "coin" and decides which of `total` and `days` counts; the other is 0. Orders
// store the id and pay() looks the plan up by it, so an id must keep its meaning once it has been
// used.
struct Plan {
    qint64 id;
    QString kind;
    QString name;
    qint64 price;   // cents
    qint64 total;   // coins of a coin pack
    qint64 days;    // days of a membership
    QString desc;
};

// Both bounds are in cents and belong to the range, so a price equal to either is accepted.
struct Method {
    QString id;
    QString name;
    qint64 min;
    qint64 max;
};

// The plan's name and price are copied in when the order is placed, so later changes to plans() do
// not alter them. What a payment grants is looked up again by kind and plan id.
struct Order {
    QString number;
    QString username;
    QString kind;
    qint64 planId = 0;
    QString planName;
    qint64 amount = 0;
    QString status = QStringLiteral("pending");
    QString channel;
    QString createdAt;
};

const QList<Plan> &plans()
{
    // 1990 stands for ¥19.90. membershipPage() refers to plans 1, 2 and 3 by number, so it has to
    // follow changes made here.
    static const QList<Plan> list{
        {1, QStringLiteral("vip"), QStringLiteral("月度会员"), 1990, 0, 30, QStringLiteral("30 天畅看全站会员剧")},
        {2, QStringLiteral("vip"), QStringLiteral("季度会员"), 4990, 0, 90, QStringLiteral("90 天畅看，平均每月 ¥16.63")},
        {3, QStringLiteral("vip"), QStringLiteral("年度会员"), 16800, 0, 365, QStringLiteral("365 天畅看，另赠 600 金币")},
        {11, QStringLiteral("coin"), QStringLiteral("600 金币"), 600, 600, 0, QString()},
        {12, QStringLiteral("coin"), QStringLiteral("1300 金币"), 1200, 1300, 0, QStringLiteral("多送 100 金币")},
        {13, QStringLiteral("coin"), QStringLiteral("3500 金币"), 3000, 3500, 0, QStringLiteral("多送 500 金币")},
    };
    return list;
}

const QList<Method> &methods()
{
    static const QList<Method> list{
        {QStringLiteral("site"), QStringLiteral("站点收银台"), 100, 200000},
        {QStringLiteral("xm"), QStringLiteral("XM 钱包"), 600, 10000},
    };
    return list;
}

const Plan *findPlan(const QString &kind, qint64 id)
{
    for (const Plan &plan : plans()) {
        // Kind and id must both match, so asking for id 1 as "coin" finds nothing.
        if (plan.kind == kind && plan.id == id)
            return &plan;
    }
    return nullptr;
}

QJsonObject planJson(const Plan &plan)
{
    QJsonObject json{{QStringLiteral("id"), plan.id}, {QStringLiteral("name"), plan.name},
                     {QStringLiteral("price"), plan.price}, {QStringLiteral("desc"), plan.desc}};
    if (plan.kind == QLatin1String("coin"))
        json.insert(QStringLiteral("total"), plan.total);
    else
        json.insert(QStringLiteral("days"), plan.days);
    return json;
}

QJsonObject orderJson(const Order &order)
{
    return QJsonObject{
        {QStringLiteral("order_no"), order.number}, {QStringLiteral("plan_name"), order.planName},
        {QStringLiteral("amount"), order.amount},   {QStringLiteral("status"), order.status},
        {QStringLiteral("created_at"), order.createdAt}, {QStringLiteral("kind"), order.kind},
        {QStringLiteral("channel"), order.channel},
    };
}

// The prefix serves for the address given out, for recognising the path and for the form's target.
// The suffix is cut off the end to get the order number, which works because numbers consist of
// "PO" and digits.
const QString cashierPrefix = QStringLiteral("/cashier/");
const QString paySuffix = QStringLiteral("/pay");
const QString inviteHost = QStringLiteral("https://pomelaro.example/r/");

// The title is escaped here but the body is inserted as it is, so callers must escape the values
// they put into it. One arg() call fills both places in a single pass, so a "%1" inside the title
// or body is left alone.
QString html(const QString &title, const QString &body)
{
    return QStringLiteral("<!DOCTYPE html>\n<html lang=\"zh-CN\"><head><meta charset=\"utf-8\">"
                          "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
                          "<title>%1</title><style>body{font-family:sans-serif;background:#111;color:#eee;"
                          "max-width:28em;margin:2em auto;padding:0 1em}h1{font-size:1.3em}"
                          "button{font-size:1.1em;padding:.6em 2em;background:#ffd130;border:0;border-radius:8px}"
                          "dt{color:#999}dd{margin:0 0 .8em}</style></head><body>%2</body></html>\n")
        .arg(title.toHtmlEscaped(), body);
}

Reply htmlReply(const QString &text, int status = 200)
{
    return Reply{status, text.toUtf8(), "text/html; charset=utf-8"};
}

QString money(qint64 cents)
{
    // 1990 gives 19.90. Amounts stay in whole cents up to this point, and the floating-point value
    // serves for display only.
    return QStringLiteral("¥") + QString::number(double(cents) / 100.0, 'f', 2);
}
}

namespace {
// orderOf() reads these nine columns by position and placeOrder() binds its values in the same
// order. Change all three together, along with the number of question marks in the insert.
const QString orderColumns = QStringLiteral("number, username, kind, plan_id, plan_name, amount, status, channel, created_at");

Order orderOf(const QVariantList &row)
{
    Order order;
    order.number = row[0].toString();
    order.username = row[1].toString();
    order.kind = row[2].toString();
    order.planId = row[3].toLongLong();
    order.planName = row[4].toString();
    order.amount = row[5].toLongLong();
    order.status = row[6].toString();
    order.channel = row[7].toString();
    order.createdAt = row[8].toString();
    return order;
}

std::optional<Order> findOrder(LocalService::Private &d, const QString &number)
{
    const QList<QVariantList> found =
        d.db.rows(QStringLiteral("SELECT %1 FROM orders WHERE number = ?").arg(orderColumns), {number});
    return found.isEmpty() ? std::nullopt : std::optional<Order>(orderOf(found.first()));
}

enum class Payment { Granted, AlreadyPaid, Failed };

// Marks the order paid and grants what it bought, in one transaction: of two
// payments of one order, even at once or from two services on one folder,
// only the one that changed its status grants.
Payment pay(LocalService::Private &d, const Order &order)
{
    ServiceDatabase::Transaction transaction(d.db);
    int changed = 0;
    // The condition on the status makes the update the test as well: `changed` is 1 for the
    // payment that flips the row and 0 when it was already paid. The status inside `order` is not
    // consulted, since it may be out of date by now.
    if (!d.db.exec(QStringLiteral("UPDATE orders SET status = 'paid' WHERE number = ? AND status <> 'paid'"),
                   {order.number}, &changed))
        return Payment::Failed;
    if (changed != 1)
        return Payment::AlreadyPaid;
    // Coin pack 12 adds its 1300 coins and plan 2 its 90 days. Granted is returned only after the
    // commit, so success is not reported before it is stored.
    if (const Plan *plan = findPlan(order.kind, order.planId)) {
        if (plan->kind == QLatin1String("coin"))
            d.addCoins(order.username, plan->total);
        else
            d.extendMembership(order.username, plan->days);
    }
    return transaction.commit() ? Payment::Granted : Payment::Failed;
}

Reply plansReply()
{
    QJsonArray vip, coin, payment;
    // A kind other than "vip" lands in the coin list, so a third kind would need its own case
    // here, in planJson() and in pay().
    for (const Plan &plan : plans())
        (plan.kind == QLatin1String("vip") ? vip : coin).append(planJson(plan));
    for (const Method &method : methods())
        payment.append(QJsonObject{{QStringLiteral("id"), method.id}, {QStringLiteral("name"), method.name},
                                   {QStringLiteral("min_amount"), method.min}, {QStringLiteral("max_amount"), method.max}});
    return Reply::json(QJsonObject{{QStringLiteral("vip"), vip}, {QStringLiteral("coin"), coin},
                                   {QStringLiteral("payment_methods"), payment}});
}

Reply membershipPage(LocalService::Private &d)
{
    const auto benefit = [](const QString &icon, const QString &title, const QString &subtitle, QJsonArray ids = {}) {
        QJsonObject json{{QStringLiteral("icon"), icon}, {QStringLiteral("title"), title}, {QStringLiteral("subtitle"), subtitle}};
        if (!ids.isEmpty())
            json.insert(QStringLiteral("plan_ids"), ids);
        return json;
    };
    // The figure shown is a fixed 12860 plus the accounts whose membership has not run out.
    // vip_until is compared in milliseconds, while countdown_end below is in seconds.
    const qint64 members = 12860
                           + d.db.value(QStringLiteral("SELECT COUNT(*) FROM accounts WHERE vip_until > ?"),
                                        {QDateTime::currentMSecsSinceEpoch()}).toLongLong();
    // The countdown ends 3 * 86400 + 5 * 3600 = 277200 seconds after this request, three days and
    // five hours, and moves on with each new request.
    return Reply::json(QJsonObject{
        {QStringLiteral("cards"), QJsonArray{
            QJsonObject{{QStringLiteral("plan_id"), 1}, {QStringLiteral("badge"), QStringLiteral("新人首选")}, {QStringLiteral("poster"), QString()}},
            QJsonObject{{QStringLiteral("plan_id"), 3}, {QStringLiteral("badge"), QStringLiteral("最划算")}, {QStringLiteral("poster"), QString()}},
        }},
        {QStringLiteral("show_member_count"), true},
        {QStringLiteral("member_count"), members},
        // A few days ahead of now, so the countdown always runs.
        {QStringLiteral("countdown_end"), QDateTime::currentSecsSinceEpoch() + 3 * 86400 + 5 * 3600},
        {QStringLiteral("countdown_label"), QStringLiteral("限时特惠剩余")},
        {QStringLiteral("title"), QStringLiteral("会员专属权益")},
        {QStringLiteral("benefits"), QJsonArray{
            benefit(QStringLiteral("play"), QStringLiteral("全站畅看"), QStringLiteral("会员剧免费看")),
            benefit(QStringLiteral("ad"), QStringLiteral("免广告"), QStringLiteral("纯净观看")),
            benefit(QStringLiteral("speed"), QStringLiteral("抢先看"), QStringLiteral("新剧提前更新")),
            benefit(QStringLiteral("crown"), QStringLiteral("尊贵标识"), QStringLiteral("专属会员徽章")),
            benefit(QStringLiteral("coin"), QStringLiteral("赠送金币"), QStringLiteral("年卡送 600 金币"), QJsonArray{3}),
            benefit(QStringLiteral("gift"), QStringLiteral("季度礼包"), QStringLiteral("每季一份好礼"), QJsonArray{2, 3}),
        }},
        {QStringLiteral("support_label"), QStringLiteral("支付遇到问题？联系客服")},
    });
}

Reply placeOrder(LocalService::Private &d, const QString &username, const QByteArray &raw)
{
    const std::optional<QJsonObject> body = jsonBody(raw);
    if (!body)
        return Reply::error(400, badRequest);
    const QJsonValue kind = body->value(QStringLiteral("kind"));
    const std::optional<qint64> planId = jsonInteger(body->value(QStringLiteral("plan_id")));
    const QJsonValue method = body->value(QStringLiteral("payment_method"));
    // The method may be absent, but one that is present must be a string: a JSON null is neither
    // undefined nor a string and gets 400. An empty string passes and later counts as no method.
    if (!kind.isString() || !planId || (!method.isUndefined() && !method.isString()))
        return Reply::error(400, badRequest);
    const Plan *plan = findPlan(kind.toString(), *planId);
    if (!plan)
        return Reply::error(404, QStringLiteral("套餐不存在"));
    // No method: the site's own cashier.
    const QString methodId = method.toString().isEmpty() ? QStringLiteral("site") : method.toString();
    const Method *chosen = nullptr;
    for (const Method &candidate : methods()) {
        if (candidate.id == methodId)
            chosen = &candidate;
    }
    if (!chosen)
        return Reply::error(400, QStringLiteral("支付方式不可用"));
    // The amount comes from the plan, and one sent in the request is ignored. "xm" takes the
    // 600-coin pack at exactly its lower bound of 600 but refuses the yearly membership, because
    // 16800 is above 10000.
    if (plan->price < chosen->min || plan->price > chosen->max)
        return Reply::error(400, QStringLiteral("当前金额暂无通道"));

    Order order;
    const QDateTime now = QDateTime::currentDateTime();
    // One past the highest seq, or 1 for an empty table, where MAX gives NULL. In the number,
    // sequence 42 becomes 00042 and a random tail of 1234 becomes 00001234; the sequence part
    // grows longer past 99999.
    const qint64 sequence = d.db.value(QStringLiteral("SELECT IFNULL(MAX(seq), 0) + 1 FROM orders")).toLongLong();
    // The number is also the cashier's address: a random tail keeps it unguessable.
    order.number = QStringLiteral("PO%1%2%3")
                       .arg(now.toString(QStringLiteral("yyyyMMdd")))
                       .arg(sequence, 5, 10, QLatin1Char('0'))
                       .arg(QRandomGenerator::system()->bounded(100000000u), 8, 10, QLatin1Char('0'));
    order.username = username;
    order.kind = plan->kind;
    order.planId = plan->id;
    order.planName = plan->name;
    order.amount = plan->price;
    order.channel = chosen->id;
    order.createdAt = now.toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    if (!d.db.exec(QStringLiteral("INSERT INTO orders (%1) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)").arg(orderColumns),
                   {order.number, order.username, order.kind, order.planId, order.planName, order.amount,
                    order.status, order.channel, order.createdAt}))
        return Reply::error(503, storeBusy);
    // pay_url is a path without scheme or host, to be resolved against the service's address.
    return Reply::json(QJsonObject{{QStringLiteral("order_no"), order.number},
                                   {QStringLiteral("pay_url"), cashierPrefix + order.number}});
}

qint64 paidTotal(LocalService::Private &d, const QString &username)
{
    // SUM over no rows is NULL, which IFNULL turns into 0. The total is in cents and counts
    // memberships and coin packs alike.
    return d.db.value(QStringLiteral("SELECT IFNULL(SUM(amount), 0) FROM orders WHERE username = ? AND status = 'paid'"),
                      {username}).toLongLong();
}

// The accounts that registered with (or bound) the account's own code, by name: (username, nickname).
QList<std::pair<QString, QString>> invitees(LocalService::Private &d, const QString &username)
{
    QList<std::pair<QString, QString>> found;
    // The accounts table is joined to itself: one side is the inviter, found by name, the other
    // the accounts whose invite_code equals the inviter's own code.
    for (const QVariantList &row : d.db.rows(QStringLiteral("SELECT invitee.username, invitee.nickname FROM accounts invitee"
                                                            " JOIN accounts inviter ON invitee.invite_code = inviter.own_invite_code"
                                                            " WHERE inviter.username = ? ORDER BY invitee.username"),
                                             {username}))
        found.append({row[0].toString(), row[1].toString()});
    return found;
}
}

std::optional<Reply> commerceEndpoints(LocalService::Private &d, const QString &method, const QString &path,
                                       const LocalService::RecordedRequest &recorded)
{
    // A path listed here is claimed whatever happens next, so a wrong method or a missing sign-in
    // is answered here. A new endpoint must be added to this list and needs its own branch before
    // the final one, which takes whatever is left.
    static const QStringList owned{QStringLiteral("/plans"), QStringLiteral("/membership-page"), QStringLiteral("/orders"),
                                   QStringLiteral("/order"), QStringLiteral("/pay/xm/query"), QStringLiteral("/diamonds"),
                                   QStringLiteral("/agent"), QStringLiteral("/invite"), QStringLiteral("/invite/records")};
    const bool orderPath = path.startsWith(QLatin1String("/orders/"));
    if (!owned.contains(path) && !orderPath)
        return std::nullopt;

    const bool post = path == QLatin1String("/order");
    // Only "/order" takes POST; "/orders" is the list and takes GET. This comes before the sign-in
    // check, so a guest using the wrong method gets 405, not 401.
    if (method != (post ? QLatin1String("POST") : QLatin1String("GET")))
        return Reply::error(405, wrongMethodText);
    // This reply and the next do not depend on who asks, so they come before the sign-in check and
    // guests get them too.
    if (path == QLatin1String("/plans"))
        return plansReply();
    if (path == QLatin1String("/membership-page"))
        return membershipPage(d);

    // Everything else belongs to an account.
    const QString username = d.owner(recorded);
    // A name alone is not enough: it must belong to an existing account, because orders are stored
    // and looked up under it.
    if (username.isEmpty() || !d.hasAccount(username))
        return Reply::error(401, signInFirst);

    if (post)
        return placeOrder(d, username, recorded.body);
    if (path == QLatin1String("/orders")) {
        QJsonArray items;
        // Sorted by seq because created_at goes down to the minute only and could not order two
        // purchases made within one minute.
        for (const QVariantList &row : d.db.rows(
                 QStringLiteral("SELECT %1 FROM orders WHERE username = ? ORDER BY seq DESC").arg(orderColumns), {username}))
            items.append(orderJson(orderOf(row)));
        return Reply::json(QJsonObject{{QStringLiteral("items"), items}});
    }
    // mid(8) drops "/orders/", which is eight characters long, so the two have to change together.
    if (orderPath) {
        // The whole rest is the number, whatever it holds.
        const std::optional<Order> order = findOrder(d, path.mid(8));
        // Another user's order gets the same 404 as a number that does not exist, so the reply
        // does not reveal which it was.
        if (!order || order->username != username)
            return Reply::error(404, QStringLiteral("订单不存在"));
        return Reply::json(orderJson(*order));
    }
    if (path == QLatin1String("/pay/xm/query")) {
        const QString number = formDecode(recorded.rawQuery).value(QStringLiteral("order_no"));
        const std::optional<Order> order = findOrder(d, number);
        if (!order || order->username != username)
            return Reply::error(404, QStringLiteral("订单不存在"));
        return Reply::json(QJsonObject{{QStringLiteral("order_no"), order->number},
                                       {QStringLiteral("order_status"), order->status}});
    }

    const qint64 paid = paidTotal(d, username);
    const QList<std::pair<QString, QString>> invited = invitees(d, username);
    if (path == QLatin1String("/diamonds")) {
        // A rebate from each invitee's purchases, at the first generation's rate.
        QJsonArray logs;
        qint64 balance = 0;
        for (const auto &[name, nickname] : invited) {
            // The rate 500 counts in ten-thousandths, so it is 5 percent. Dividing by 10000 gives
            // cents and by 100 whole units, each step dropping the remainder: 16800 paid gives
            // 840, then 8, while 1990 gives 99, then 0, and is skipped. The invitee's purchases
            // are summed before rounding, so two of 1990 give 199, then 1.
            const qint64 amount = paidTotal(d, name) * 500 / 10000 / 100;
            if (amount <= 0)
                continue;
            balance += amount;
            logs.append(QJsonObject{{QStringLiteral("level"), 1}, {QStringLiteral("amount"), amount},
                                    {QStringLiteral("rate"), 500}, {QStringLiteral("time"), QStringLiteral("今日")}});
        }
        if (username == LocalService::demoUsername) {
            // The demo account shows a history of its own.
            const QJsonArray demo{
                QJsonObject{{QStringLiteral("level"), 1}, {QStringLiteral("amount"), 25}, {QStringLiteral("rate"), 500}, {QStringLiteral("time"), QStringLiteral("2026-12-01 10:20")}},
                QJsonObject{{QStringLiteral("level"), 2}, {QStringLiteral("amount"), 12}, {QStringLiteral("rate"), 300}, {QStringLiteral("time"), QStringLiteral("2026-11-28 21:05")}},
                QJsonObject{{QStringLiteral("level"), 0}, {QStringLiteral("amount"), -10}, {QStringLiteral("rate"), 0}, {QStringLiteral("time"), QStringLiteral("2026-11-20 09:00")}},
            };
            // The three entries add 25 + 12 - 10 = 27, which keeps the balance equal to the sum of
            // the logs.
            for (const QJsonValue &entry : demo) {
                logs.append(entry);
                balance += entry.toObject().value(QStringLiteral("amount")).toInteger();
            }
        }
        return Reply::json(QJsonObject{{QStringLiteral("balance"), balance}, {QStringLiteral("logs"), logs}});
    }
    if (path == QLatin1String("/agent")) {
        // In cents, like the paid total, so ¥1000.00. With 16800 paid, 83200 remain; past the
        // threshold std::max holds the remainder at 0 where the subtraction would go negative.
        constexpr qint64 threshold = 100000;
        return Reply::json(QJsonObject{
            {QStringLiteral("qualified"), paid >= threshold},
            {QStringLiteral("paid_amount"), paid},
            {QStringLiteral("remaining_amount"), std::max<qint64>(threshold - paid, 0)},
            {QStringLiteral("agent_policy"), QJsonObject{{QStringLiteral("threshold_amount"), threshold},
                                                         {QStringLiteral("rates"), QJsonArray{500, 300, 150, 5}},
                                                         {QStringLiteral("enabled"), true}}},
        });
    }
    // An account that cannot be read gives an empty code here instead of an error.
    const QString code = d.account(username).value_or(Account()).ownInviteCode;
    if (path == QLatin1String("/invite")) {
        QJsonArray agents;
        for (const auto &[name, nickname] : invited)
            agents.append(QJsonObject{{QStringLiteral("name"), nickname},
                                      {QStringLiteral("time"), QStringLiteral("已注册")}});
        return Reply::json(QJsonObject{{QStringLiteral("code"), code}, {QStringLiteral("link"), inviteHost + code},
                                       {QStringLiteral("direct_count"), qint64(invited.size())},
                                       {QStringLiteral("agents"), agents}});
    }
    // "/invite/records": the rewards credited to this account, one per invitee, latest first.
    QJsonArray items;
    qint64 coins = 0, days = 0;
    // The totals are summed from the same rows as the list, so the two agree. The inner join
    // leaves out a reward whose invitee has no account row, from the list and the totals alike.
    for (const QVariantList &row : d.db.rows(QStringLiteral("SELECT reward.created_at, invitee.nickname, reward.coins, reward.vip_days"
                                                            " FROM invite_rewards reward JOIN accounts invitee ON invitee.username = reward.invitee"
                                                            " WHERE reward.inviter = ? ORDER BY reward.rowid DESC"),
                                             {username})) {
        coins += row[2].toLongLong();
        days += row[3].toLongLong();
        items.append(QJsonObject{{QStringLiteral("time"), row[0].toString()},
                                 {QStringLiteral("note"), QStringLiteral("邀请 %1 获得 %2 金币 + %3 天会员")
                                                              .arg(row[1].toString()).arg(row[2].toLongLong()).arg(row[3].toLongLong())}});
    }
    return Reply::json(QJsonObject{{QStringLiteral("total_coins"), coins},
                                   {QStringLiteral("total_vip_days"), days},
                                   {QStringLiteral("items"), items}});
}

std::optional<Reply> commerceCashier(LocalService::Private &d, const QString &method, const QString &path,
                                     const LocalService::RecordedRequest &)
{
    if (!path.startsWith(cashierPrefix))
        return std::nullopt;
    QString number = path.mid(cashierPrefix.size());
    // A path ending in "/pay" is the payment and must be a POST; without the ending it is the page
    // and must be a GET. Opening the payment address as a plain link therefore gives 405 and pays
    // nothing.
    const bool paying = number.endsWith(paySuffix);
    if (paying)
        number.chop(paySuffix.size());
    if (method != (paying ? QLatin1String("POST") : QLatin1String("GET")))
        return htmlReply(html(QStringLiteral("收银台"), QStringLiteral("<p>不支持的请求方式</p>")), 405);
    // The number in the path is all that selects the order; no account is asked for, since the
    // page may be opened in a browser that is not signed in.
    const std::optional<Order> order = findOrder(d, number);
    if (!order)
        return htmlReply(html(QStringLiteral("收银台"), QStringLiteral("<h1>订单不存在</h1>")), 404);
    if (paying) {
        // pay() decides the outcome, not the status read above, which another payment may have
        // changed meanwhile. Failed leaves the switch and reaches the 503 page after it.
        switch (pay(d, *order)) {
        case Payment::Granted:
            return htmlReply(html(QStringLiteral("支付成功"),
                                  QStringLiteral("<h1>支付成功</h1><p>%1 已到账，请返回柚岚短剧查看。</p>")
                                      .arg(order->planName.toHtmlEscaped())));
        case Payment::AlreadyPaid:
            return htmlReply(html(QStringLiteral("订单已支付"),
                                  QStringLiteral("<h1>订单已支付</h1><p>这笔订单已经支付过，这次没有再到账。</p>")),
                             409);
        case Payment::Failed:
            break;
        }
        return htmlReply(html(QStringLiteral("收银台"), QStringLiteral("<h1>%1</h1>").arg(storeBusy)), 503);
    }
    // html() inserts the body unescaped, so the stored values are escaped here.
    const QString details = QStringLiteral("<dl><dt>订单号</dt><dd>%1</dd><dt>商品</dt><dd>%2</dd>"
                                           "<dt>金额</dt><dd>%3</dd></dl>")
                                .arg(order->number.toHtmlEscaped(), order->planName.toHtmlEscaped(), money(order->amount));
    // A paid order shows no button; otherwise the form posts to the order's own address plus
    // "/pay". The number is percent-encoded for the URL, and the single arg() call keeps any
    // percent signs in it from being read as placeholders.
    const QString action = order->status == QLatin1String("paid")
                               ? QStringLiteral("<p>订单已支付</p>")
                               : QStringLiteral("<form method=\"post\" action=\"%1%2%3\"><button type=\"submit\">确认支付</button></form>")
                                     .arg(cashierPrefix, QString::fromLatin1(QUrl::toPercentEncoding(order->number)), paySuffix);
    return htmlReply(html(QStringLiteral("柚岚短剧收银台"), QStringLiteral("<h1>柚岚短剧收银台</h1>") + details + action));
}
