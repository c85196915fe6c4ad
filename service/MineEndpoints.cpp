/*
 * Answers a request by path first and method second: mineEndpoints picks the handler and returns
 * no value for a path it does not own. The site, chat and sign-out paths are served without an
 * account, while the invite, redeem and binding paths first resolve the request to an existing
 * account. Handlers that change several rows do so inside a ServiceDatabase::Transaction and
 * report success only after its commit, so an early return undoes their writes. The chat keeps a
 * count of open questions between requests: a send raises it, and the next poll answers and clears
 * it.
 */
#include "ServiceCore.h"

#include <QTime>

// The Mine tab's side of the service: the site's notices and release, the
// invite and redeem codes, the support desk, the bindings and sign-out. The
// chat (by visitor id, with the questions the desk answers on a later poll)
// and the codes used live in the database.

namespace {
// Counted in UTF-16 units by QString::size(), unlike questionLimit, which counts what a reader
// sees as characters: an emoji made of two units takes two here but one there.
constexpr qsizetype visitorLimit = 64;
constexpr qsizetype questionLimit = 500;

struct RedeemCode {
    const char *code;
    int coins;
    int vipDays;
    const char16_t *message;
};
// Codes must be written in upper case, because redeem() upper-cases the typed text before
// comparing: "pmvip7" finds PMVIP7, but an entry in lower case would never match.
constexpr RedeemCode redeemCodes[] = {
    {"PMWELCOME", 100, 0, u"兑换成功，获得 100 金币"},
    {"PMVIP7", 0, 7, u"兑换成功，获得 7 天会员"},
};

// Adds a message to the visitor's conversation; its id orders every conversation.
QJsonObject message(LocalService::Private &d, const QString &visitor, const QString &sender, const QString &content)
{
    // Local wall-clock time for display only; it has no date, so ordering has to rely on the id.
    const QString time = QTime::currentTime().toString(QStringLiteral("HH:mm"));
    if (!d.db.exec(QStringLiteral("INSERT INTO chat_messages (visitor, sender, content, time) VALUES (?, ?, ?, ?)"),
                   {visitor, sender, content, time}))
        return {};
    // SQLite keeps last_insert_rowid() per connection, so an insert by another service cannot
    // change it, but another insert on this connection would. It has to be read right after the
    // INSERT above.
    return QJsonObject{{QStringLiteral("id"), d.db.value(QStringLiteral("SELECT last_insert_rowid()")).toLongLong()},
                       {QStringLiteral("sender"), sender},
                       {QStringLiteral("content"), content},
                       {QStringLiteral("time"), time}};
}

// The visitor's messages with an id above `id`, oldest first.
QJsonArray after(LocalService::Private &d, const QString &visitor, qint64 id)
{
    QJsonArray list;
    // The bound is exclusive: 7 returns ids from 8 up, and 0 returns the whole conversation
    // because the generated ids start at 1. The row indexes below follow the column order of this
    // SELECT.
    for (const QVariantList &row : d.db.rows(QStringLiteral("SELECT id, sender, content, time FROM chat_messages"
                                                            " WHERE visitor = ? AND id > ? ORDER BY id"),
                                             {visitor, id}))
        list.append(QJsonObject{{QStringLiteral("id"), row[0].toLongLong()},
                                {QStringLiteral("sender"), row[1].toString()},
                                {QStringLiteral("content"), row[2].toString()},
                                {QStringLiteral("time"), row[3].toString()}});
    return list;
}

// The visitor id of a chat request: text, not empty, of a sane length.
std::optional<QString> visitorOf(const QJsonObject &body)
{
    const QJsonValue visitor = body.value(QStringLiteral("visitor"));
    // Trimming only serves the test for blank text. The length is that of the untrimmed id, so 64
    // units pass and 65 do not.
    if (!visitor.isString() || visitor.toString().trimmed().isEmpty() || visitor.toString().size() > visitorLimit)
        return std::nullopt;
    // Returned as sent, with any white space around it, so " a" and "a" are two separate
    // conversations.
    return visitor.toString();
}

// The tests run in order and the first match wins: a question that mentions both 金币 and 会员 gets
// the coin answer. Text without a known word gets the general acknowledgement.
QString deskAnswer(const QString &question)
{
    if (question.contains(QStringLiteral("金币")) || question.contains(QStringLiteral("充值")))
        return QStringLiteral("金币充值后会立即到账；如未到账，请把订单号发给我们。");
    if (question.contains(QStringLiteral("会员")))
        return QStringLiteral("会员权益在开通后立即生效，可在“会员中心”查看到期时间。");
    return QStringLiteral("收到您的问题，客服正在处理，请稍候。");
}

// Serves the three chat paths with the same checks of body and visitor up front. Whatever is
// neither open nor poll is handled as a send, so the caller must pass no other path.
Reply chat(LocalService::Private &d, const QString &path, const LocalService::RecordedRequest &recorded)
{
    const std::optional<QJsonObject> body = jsonBody(recorded.body);
    if (!body)
        return Reply::error(400, badRequest);
    const std::optional<QString> visitor = visitorOf(*body);
    if (!visitor)
        return Reply::error(400, QStringLiteral("访客标识无效"));
    ServiceDatabase::Transaction transaction(d.db);
    // The reply is built before the commit, which works because the same connection sees its own
    // uncommitted rows. If the commit fails, that reply is dropped for a 503 and the rows are
    // rolled back.
    const auto done = [&transaction](QJsonObject reply) {
        return transaction.commit() ? Reply::json(reply) : Reply::error(503, storeBusy);
    };

    if (path == QLatin1String("/chat/open")) {
        // Only an empty conversation is greeted, so opening the chat again returns the history
        // without a second greeting.
        if (after(d, *visitor, 0).isEmpty())
            message(d, *visitor, QStringLiteral("support"), QStringLiteral("您好，这里是柚岚短剧客服，请问有什么可以帮您？"));
        return done(QJsonObject{{QStringLiteral("messages"), after(d, *visitor, 0)}});
    }
    if (path == QLatin1String("/chat/poll")) {
        // Required, with 0 allowed for everything. A missing value, a string such as "3" or a
        // fraction such as 1.5 yields no integer and is refused.
        const std::optional<qint64> since = jsonInteger(body->value(QStringLiteral("after")));
        if (!since || *since < 0)
            return Reply::error(400, badRequest);
        // The desk answers what was asked since the last poll.
        const int unanswered = d.db.value(QStringLiteral("SELECT unanswered FROM chat_visitors WHERE visitor = ?"),
                                          {*visitor}, 0).toInt();
        if (unanswered > 0) {
            const QString question = d.db.value(QStringLiteral("SELECT content FROM chat_messages WHERE visitor = ?"
                                                               " AND sender = 'user' ORDER BY id DESC LIMIT 1"),
                                                {*visitor}).toString();
            // The answers get ids above the questions already stored, so the after() call below
            // delivers them in this same poll: a question with id 5 polled with 5 brings back
            // answer 6.
            for (int i = 0; i < unanswered; ++i)
                message(d, *visitor, QStringLiteral("support"), deskAnswer(question));
            // Reset in the same transaction as the answers. If the commit fails, both are undone
            // and the next poll answers again; a reset outside it could lose the answers or repeat
            // them.
            d.db.exec(QStringLiteral("UPDATE chat_visitors SET unanswered = 0 WHERE visitor = ?"), {*visitor});
        }
        return done(QJsonObject{{QStringLiteral("messages"), after(d, *visitor, *since)}});
    }
    // "/chat/send"
    const QJsonValue content = body->value(QStringLiteral("content"));
    // Content that is not a string becomes empty text and so gets the same refusal as a blank
    // question.
    const QString text = content.isString() ? content.toString().trimmed() : QString();
    if (text.isEmpty())
        return Reply::error(400, QStringLiteral("请输入您的问题"));
    // Measured after trimming and in graphemes, so 500 visible characters pass even when they take
    // more UTF-16 units.
    if (perceivedLength(text) > questionLimit)
        return Reply::error(400, QStringLiteral("请输入 500 字以内的问题"));
    const QJsonObject sent = message(d, *visitor, QStringLiteral("user"), text);
    // The visitor's first question creates the row with 1 and later ones add to it: three sends
    // before a poll leave 3, and that poll then writes three answers.
    d.db.exec(QStringLiteral("INSERT INTO chat_visitors (visitor, unanswered) VALUES (?, 1)"
                             " ON CONFLICT (visitor) DO UPDATE SET unanswered = unanswered + 1"),
              {*visitor});
    return done(QJsonObject{{QStringLiteral("messages"), QJsonArray{sent}}});
}

QJsonObject siteConfig()
{
    return QJsonObject{{QStringLiteral("site"), QJsonObject{
        {QStringLiteral("notice_items"), QJsonArray{
            QJsonObject{{QStringLiteral("title"), QStringLiteral("新剧上线")},
                        {QStringLiteral("text"), QStringLiteral("本周新增 3 部独家短剧，前三集免费观看。")}},
            QJsonObject{{QStringLiteral("title"), QStringLiteral("会员福利")},
                        {QStringLiteral("text"), QString()},
                        {QStringLiteral("content"), QStringLiteral("开通会员即可畅看全部付费剧集。")}},
        }},
        {QStringLiteral("notice"), QJsonObject{{QStringLiteral("text"), QStringLiteral("欢迎来到柚岚短剧")}}},
        // No iOS package is published yet.
        {QStringLiteral("download"), QJsonObject{{QStringLiteral("ios"), QString()}}},
    }}};
}

// Reads the trimmed code into *code. The returned Reply is a verdict for the caller rather than
// something to send, unless its status differs from 200.
Reply codeTextOf(const LocalService::RecordedRequest &recorded, QString *code)
{
    const std::optional<QJsonObject> body = jsonBody(recorded.body);
    if (!body || !body->value(QStringLiteral("code")).isString())
        return Reply::error(400, badRequest);
    *code = body->value(QStringLiteral("code")).toString().trimmed();
    if (code->isEmpty())
        return Reply::error(400, QStringLiteral("请输入兑换码"));
    // A default Reply has status 200, which the callers test for as "the code is usable".
    return Reply{};
}

// Checks run from the account's own state to the typed code, and nothing is written until all have
// passed.
Reply bindInviter(LocalService::Private &d, const QString &username, const LocalService::RecordedRequest &recorded)
{
    QString code;
    if (Reply invalid = codeTextOf(recorded, &code); invalid.status != 200)
        return invalid;
    // An empty invite code means no inviter yet, whether the account registered without one or
    // never bound one; once it is set, it cannot be changed here.
    if (!d.account(username).value_or(Account()).inviteCode.isEmpty())
        return Reply::error(400, QStringLiteral("已绑定邀请人"));
    const std::optional<LocalService::Private::Inviter> inviter = d.inviterByCode(code);
    if (!inviter)
        return Reply::error(400, QStringLiteral("邀请码不存在"));
    // Compares account names, so the spelling or case of the typed code makes no difference.
    if (inviter->username == username)
        return Reply::error(400, QStringLiteral("不能绑定自己的邀请码"));
    // Bound as if given at registration: the inviter counts it and is rewarded.
    ServiceDatabase::Transaction transaction(d.db);
    // Stores the code as it was issued, not as typed, and passes that same form to rewardInviter.
    // Both changes share the transaction, so a failed commit leaves neither the binding nor the
    // reward.
    d.db.exec(QStringLiteral("UPDATE accounts SET invite_code = ? WHERE username = ?"), {inviter->code, username});
    d.rewardInviter(username, inviter->code);
    if (!transaction.commit())
        return Reply::error(503, storeBusy);
    return Reply::json(QJsonObject{{QStringLiteral("msg"), QStringLiteral("绑定成功")}});
}

Reply redeem(LocalService::Private &d, const QString &username, const LocalService::RecordedRequest &recorded)
{
    QString code;
    if (Reply invalid = codeTextOf(recorded, &code); invalid.status != 200)
        return invalid;
    code = code.toUpper();
    for (const RedeemCode &known : redeemCodes) {
        if (code != QLatin1String(known.code))
            continue;
        // Used once: the code's row and what it grants go in together.
        ServiceDatabase::Transaction transaction(d.db);
        int added = 0;
        // The primary key (username, code) decides whether the code was used: a first use adds one
        // row, while a repeat is ignored without an error and leaves `added` at 0. The limit is
        // per account, so another account can still redeem the same code.
        if (!d.db.exec(QStringLiteral("INSERT OR IGNORE INTO redeemed (username, code) VALUES (?, ?)"), {username, code},
                       &added))
            return Reply::error(503, storeBusy);
        if (added != 1)
            return Reply::error(400, QStringLiteral("兑换码已使用"));
        // Runs for membership codes too, where the amount is 0: PMVIP7 adds no coins and then
        // seven days.
        d.addCoins(username, known.coins);
        if (known.vipDays > 0)
            d.extendMembership(username, known.vipDays);
        if (!transaction.commit())
            return Reply::error(503, storeBusy);
        return Reply::json(QJsonObject{{QStringLiteral("msg"), QString::fromUtf16(known.message)}});
    }
    return Reply::error(400, QStringLiteral("兑换码无效"));
}

// Only the demo account's phone counts as bound; its email, and both kinds for other accounts,
// come back unbound with an empty mask.
Reply binding(const QString &kind, const QString &username)
{
    // Phone numbers are shown masked; neither kind can be verified yet.
    if (kind == QLatin1String("phone") && username == LocalService::demoUsername)
        return Reply::json(QJsonObject{{QStringLiteral("bound"), true},
                                       {QStringLiteral("masked"), QStringLiteral("138****8000")},
                                       {QStringLiteral("enabled"), false}});
    return Reply::json(QJsonObject{{QStringLiteral("bound"), false}, {QStringLiteral("masked"), QString()},
                                   {QStringLiteral("enabled"), false}});
}
}

std::optional<Reply> mineEndpoints(LocalService::Private &d, const QString &method, const QString &path,
                                   const LocalService::RecordedRequest &recorded)
{
    const auto expect = [&method](const char *allowed) { return method == QLatin1String(allowed); };
    const Reply wrongMethod = Reply::error(405, wrongMethodText);

    if (path == QLatin1String("/site/config"))
        return expect("GET") ? Reply::json(siteConfig()) : wrongMethod;
    if (path == QLatin1String("/site/home")) {
        if (!expect("GET"))
            return wrongMethod;
        Reply page{200, QStringLiteral("<!doctype html><meta charset=\"utf-8\"><title>柚岚短剧</title>"
                                       "<h1>柚岚短剧</h1><p>本机演示服务的官网页。</p>").toUtf8(),
                   "text/html; charset=utf-8"};
        return page;
    }
    // Listed one by one because chat() takes an unknown path for a send; a new chat path needs a
    // branch there as well as an entry here.
    if (path == QLatin1String("/chat/open") || path == QLatin1String("/chat/poll") || path == QLatin1String("/chat/send"))
        return expect("POST") ? chat(d, path, recorded) : wrongMethod;
    if (path == QLatin1String("/auth/logout")) {
        if (!expect("POST"))
            return wrongMethod;
        // The token stops working; signing out of a token that is already gone is fine too.
        const QByteArray header = recorded.headers.value("authorization");
        // The token is what follows the first seven bytes, trimmed. A missing or shorter header
        // deletes nothing and still gets the ok reply.
        if (header.size() > 7)
            d.db.exec(QStringLiteral("DELETE FROM tokens WHERE token = ?"), {QString::fromUtf8(header.mid(7).trimmed())});
        return Reply::json(QJsonObject{{QStringLiteral("ok"), true}});
    }

    // Tested before the sign-in check so that a path of another subsystem gets no value here
    // instead of a 401.
    const bool accountPath = path == QLatin1String("/invite/bind") || path == QLatin1String("/redeem")
                             || path == QLatin1String("/account/bindings/phone")
                             || path == QLatin1String("/account/bindings/email");
    if (!accountPath)
        return std::nullopt;
    // This comes before the method checks, so a signed-out request with the wrong method gets 401,
    // not 405. The account is looked up as well, since a name alone does not prove that its row
    // exists.
    const QString username = d.owner(recorded);
    if (username.isEmpty() || !d.hasAccount(username))
        return Reply::error(401, signInFirst);
    if (path == QLatin1String("/invite/bind"))
        return expect("POST") ? bindInviter(d, username, recorded) : wrongMethod;
    if (path == QLatin1String("/redeem"))
        return expect("POST") ? redeem(d, username, recorded) : wrongMethod;
    // Only the two binding paths are left at this point, so the last segment is either "phone" or
    // "email".
    return expect("GET") ? binding(path.section(QLatin1Char('/'), -1), username) : wrongMethod;
}

void addMineLinks(const LocalService::Private &d, QJsonObject &links)
{
    // Uses the port held at the time of the call, so the server must already be listening for the
    // link to work. The path carries the "/api" prefix that mineEndpoints compares without.
    links.insert(QStringLiteral("website"), QStringLiteral("https://localhost:%1/api/site/home").arg(d.port));
    // Not configured on this service: the app says so, and support stays in the app.
    links.insert(QStringLiteral("telegram"), QString());
    links.insert(QStringLiteral("x"), QString());
    links.insert(QStringLiteral("customer_service"), QString());
}
