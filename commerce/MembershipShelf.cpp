/*
 * Turns the plans, configuration, kind and chosen plan handed to setInputs() into three row models
 * and a countdown text. The models read from copies taken at each reset, so setInputs() first
 * stores the new values, then resets the models, then emits changed(). showsMembershipBlock()
 * decides whether the member count, countdown and benefits appear, and together with setActive()
 * whether the timer runs. A page turn does not alter the selection here: it is sent out by signal
 * and takes effect when it comes back through setInputs().
 */
#include "MembershipShelf.h"

#include "Assets.h"
#include "Json.h"
#include "Money.h"

#include <QJsonArray>
#include <QHash>

#include <algorithm>
#include <cmath>

namespace {
// Built on first use and shared by all shelves, so replacing the clock also affects shelves that
// already exist.
MembershipShelf::Clock &clockSlot()
{
    static MembershipShelf::Clock clock;
    return clock;
}

// Read again whenever a stopped timer starts; a timer that is already running keeps its old
// period.
int &tickSlot()
{
    static int interval = 1000;
    return interval;
}

const QString vipKind = QStringLiteral("vip");

// Whether a benefit is shown for the chosen plan: for every plan when
// "plan_ids" is missing, not a list of whole numbers, or empty; otherwise when
// it holds the plan. A whole number beyond 64 bits still counts as an id but
// names no plan (cast unchecked it would be undefined).
bool benefitApplies(const QJsonObject &benefit, qint64 selection)
{
    // A missing key yields an undefined value, which is not an array, so the benefit applies to
    // every plan.
    const QJsonValue value = benefit.value(QStringLiteral("plan_ids"));
    if (!value.isArray())
        return true;
    const QJsonArray ids = value.toArray();
    bool chosen = false;
    // For selection 3, [1, 3] gives true and [1, 2] gives false, while [1, 2.5] gives true at its
    // second element: one malformed entry opens the benefit to every plan.
    for (const QJsonValue &element : ids) {
        if (!element.isDouble())
            return true;
        const double number = element.toDouble();
        if (number != std::trunc(number))
            return true;
        const std::optional<qint64> id = jsonWholeNumber(element);
        chosen = chosen || (id && *id == selection);
    }
    return ids.isEmpty() || chosen;
}
}

// The order of the card roles sets the numbers that the switch in resetCards() answers to, from 0
// for "id" to 6 for "poster", so the two have to change together.
MembershipShelf::MembershipShelf(QObject *parent)
    : QObject(parent),
      m_cards(new RowModel({QByteArrayLiteral("id"), QByteArrayLiteral("badge"), QByteArrayLiteral("title"),
                            QByteArrayLiteral("art"), QByteArrayLiteral("price"), QByteArrayLiteral("desc"),
                            QByteArrayLiteral("poster")},
                           this)),
      m_dots(new RowModel({QByteArrayLiteral("chosen")}, this)),
      m_benefitRows(new RowModel({QByteArrayLiteral("cells")}, this))
{
    m_timer.setInterval(tickSlot());
    connect(&m_timer, &QTimer::timeout, this, &MembershipShelf::tick);
}

void MembershipShelf::setClock(Clock clock)
{
    clockSlot() = std::move(clock);
}

QDateTime MembershipShelf::now()
{
    return clockSlot() ? clockSlot()() : QDateTime::currentDateTimeUtc();
}

void MembershipShelf::setTickInterval(int milliseconds)
{
    tickSlot() = milliseconds;
}

void MembershipShelf::setInputs(const QList<QJsonObject> &offers, const QJsonObject &config, const QString &kind,
                                qint64 selection)
{
    // Equal inputs leave the models alone and send no signal, so the owner can call this freely.
    if (offers == m_offers && config == m_config && kind == m_kind && selection == m_selection)
        return;
    // Taken before the members are overwritten, because showsMembershipBlock() reads them.
    const bool blockBefore = showsMembershipBlock();
    // A new choice alone keeps the cards, and the pager its place.
    const bool newCards = offers != m_offers || config != m_config || kind != m_kind;
    m_offers = offers;
    m_config = config;
    m_kind = kind;
    m_selection = selection;
    if (newCards)
        resetCards();
    resetDots();
    resetBenefits();
    // Sent after the resets because showsBenefits() counts the rows of m_benefitRows, and
    // listeners read it on this signal.
    emit changed();
    // The block is built anew: its countdown draws at once.
    if (!blockBefore || showsMembershipBlock())
        tick();
    updateTimer();
}

void MembershipShelf::setActive(bool active)
{
    m_active = active;
    updateTimer();
}

void MembershipShelf::updateTimer()
{
    const bool run = m_active && showsMembershipBlock();
    // A running timer is left alone: starting it again on each input change would push the next
    // redraw back by a full period.
    if (run && !m_timer.isActive()) {
        m_timer.setInterval(tickSlot());
        m_timer.start();
    } else if (!run) {
        m_timer.stop();
    }
}

void MembershipShelf::tick()
{
    QString text;
    if (showsMembershipBlock()) {
        // Seconds far beyond any calendar are clamped before the millisecond product.
        const qint64 end = std::clamp<qint64>(jsonInt(QStringLiteral("countdown_end"), m_config), -(qint64(1) << 40),
                                              qint64(1) << 40);
        // The clamp keeps the product near 1.1e15 at most, far inside 64 bits. With 1 or 1000 ms
        // left the text is "0:01", with 1001 ms it is "0:02"; at zero or below it stays empty,
        // which hides the countdown.
        const qint64 leftMs = end * 1000 - now().toMSecsSinceEpoch();
        // Whole seconds left, rounded up: the timer reads 0:00 only at the end.
        if (leftMs > 0)
            text = timerText((leftMs + 999) / 1000);
    }
    // Several ticks can give the same text, and only a real change is announced.
    if (text == m_countdownText)
        return;
    m_countdownText = text;
    emit countdownChanged();
}

QJsonObject MembershipShelf::cardEntry(const QJsonObject &config, const QString &kind, qint64 planID)
{
    if (kind != vipKind)
        return {};
    for (const QJsonObject &card : jsonArray(QStringLiteral("cards"), config)) {
        if (jsonInt(QStringLiteral("plan_id"), card) == planID)
            return card;
    }
    return {};
}

QString MembershipShelf::cardTitle(const QJsonObject &plan, const QString &kind)
{
    if (kind == vipKind)
        return jsonString(QStringLiteral("name"), plan);
    return QString::number(jsonInt(QStringLiteral("total"), plan)) + QStringLiteral(" 金币");
}

void MembershipShelf::resetCards()
{
    const QList<QJsonObject> offers = m_offers;
    const QJsonObject config = m_config;
    const QString kind = m_kind;
    // One picture serves all cards of a kind: "vip" asks for "profile_vip_art".
    const QString art = Assets::url(QStringLiteral("profile_") + m_kind + QStringLiteral("_art")).toString();
    m_cards->reset(int(offers.size()), [offers, config, kind, art](int row, int role) -> QVariant {
        const QJsonObject &plan = offers.at(row);
        const qint64 id = jsonInt(QStringLiteral("id"), plan);
        switch (role) {
        case 0:
            return id;
        case 1:
            return jsonString(QStringLiteral("badge"), cardEntry(config, kind, id));
        case 2:
            return cardTitle(plan, kind);
        case 3:
            return art;
        case 4:
            return formatMoney(jsonInt(QStringLiteral("price"), plan));
        case 5:
            return jsonString(QStringLiteral("desc"), plan);
        default: {
            // A plan without a card entry, or with a poster address that does not resolve, gets an
            // empty string.
            const QJsonObject entry = cardEntry(config, kind, id);
            const std::optional<QUrl> poster = entry.isEmpty()
                                                   ? std::nullopt
                                                   : resolveMediaURL(jsonString(QStringLiteral("poster"), entry));
            return poster ? poster->toString() : QString();
        }
        }
    });
}

int MembershipShelf::currentIndex() const
{
    for (int i = 0; i < m_offers.size(); ++i) {
        if (jsonInt(QStringLiteral("id"), m_offers.at(i)) == m_selection)
            return i;
    }
    // A selection that is not among the offers gives -1, which also hides the membership block.
    return -1;
}

void MembershipShelf::resetDots()
{
    // Unlike the cards, the dots depend on the selection, so they are reset for a new choice too.
    const QList<QJsonObject> offers = m_offers;
    const qint64 selection = m_selection;
    m_dots->reset(int(offers.size()), [offers, selection](int row, int) -> QVariant {
        return jsonInt(QStringLiteral("id"), offers.at(row)) == selection;
    });
}

bool MembershipShelf::showsMembershipBlock() const
{
    return m_kind == vipKind && currentIndex() >= 0;
}

bool MembershipShelf::showsMemberCount() const
{
    return showsMembershipBlock() && jsonBool(QStringLiteral("show_member_count"), m_config);
}

QString MembershipShelf::memberCountText() const
{
    return QStringLiteral("当前有效会员 ") + QString::number(jsonInt(QStringLiteral("member_count"), m_config))
           + QStringLiteral(" 人");
}

QString MembershipShelf::countdownLabel() const
{
    return jsonString(QStringLiteral("countdown_label"), m_config);
}

QString MembershipShelf::benefitsTitle() const
{
    return jsonString(QStringLiteral("title"), m_config);
}

QList<QJsonObject> MembershipShelf::benefitsForSelection(const QJsonObject &config, qint64 selection)
{
    QList<QJsonObject> kept;
    for (const QJsonObject &benefit : jsonArray(QStringLiteral("benefits"), config)) {
        if (benefitApplies(benefit, selection))
            kept.append(benefit);
    }
    return kept;
}

QList<QJsonObject> MembershipShelf::shownBenefits() const
{
    return showsMembershipBlock() ? benefitsForSelection(m_config, m_selection) : QList<QJsonObject>();
}

void MembershipShelf::resetBenefits()
{
    constexpr int perRow = 4;
    const QList<QJsonObject> benefits = shownBenefits();
    // Rounds up to whole rows: 9 benefits give (9 + 3) / 4 = 3 rows, 8 give 2, and none give 0,
    // which makes showsBenefits() false.
    m_benefitRows->reset(int((benefits.size() + perRow - 1) / perRow), [benefits](int row, int) -> QVariant {
        QVariantList cells;
        // The last row may be short: for row 2 of 9 benefits, i runs from 8 to the smaller of 9
        // and 12, giving one cell.
        for (qsizetype i = qsizetype(row) * perRow; i < qMin(benefits.size(), qsizetype(row + 1) * perRow); ++i) {
            const QJsonObject &benefit = benefits.at(i);
            cells.append(QVariantMap{
                {QStringLiteral("symbol"), symbolFor(jsonString(QStringLiteral("icon"), benefit))},
                {QStringLiteral("title"), jsonString(QStringLiteral("title"), benefit)},
                {QStringLiteral("subtitle"), jsonString(QStringLiteral("subtitle"), benefit)},
            });
        }
        return cells;
    });
}

QString MembershipShelf::symbolFor(const QString &icon)
{
    // Keys are the icon names used in the configuration, values the symbols drawn for them. A new
    // icon name needs an entry here, or it shows as the star.
    static const QHash<QString, QString> table{
        {QStringLiteral("crown"), QStringLiteral("crown")},
        {QStringLiteral("coin"), QStringLiteral("dollarsign.circle")},
        {QStringLiteral("play"), QStringLiteral("play.rectangle")},
        {QStringLiteral("library"), QStringLiteral("rectangle.stack")},
        {QStringLiteral("ad"), QStringLiteral("eye.slash")},
        {QStringLiteral("speed"), QStringLiteral("bolt")},
        {QStringLiteral("profile"), QStringLiteral("person.crop.circle")},
        {QStringLiteral("signature"), QStringLiteral("signature")},
        {QStringLiteral("ai"), QStringLiteral("sparkles")},
        {QStringLiteral("gift"), QStringLiteral("gift")},
        {QStringLiteral("film"), QStringLiteral("film")},
        {QStringLiteral("calendar"), QStringLiteral("calendar")},
    };
    return table.value(icon, QStringLiteral("star"));
}

QString MembershipShelf::timerText(qint64 secondsLeft)
{
    // For example, 125 gives "2:05", 3725 gives "1:02:05" and 90061 gives "25:01:01". The leading
    // part is not padded, and hours do not roll over into days.
    const qint64 hours = secondsLeft / 3600;
    const qint64 minutes = secondsLeft / 60 % 60;
    const qint64 seconds = secondsLeft % 60;
    const auto two = [](qint64 n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); };
    if (hours > 0)
        return QString::number(hours) + QLatin1Char(':') + two(minutes) + QLatin1Char(':') + two(seconds);
    return QString::number(minutes) + QLatin1Char(':') + two(seconds);
}

void MembershipShelf::pageTo(int index)
{
    // The index comes from the pager, so one outside the current offers is ignored.
    if (index < 0 || index >= m_offers.size())
        return;
    const qint64 id = jsonInt(QStringLiteral("id"), m_offers.at(index));
    // Settling on the plan already chosen sends nothing, so moving the pager to follow a new
    // selection does not echo back as another choice.
    if (id != m_selection)
        emit selectionPaged(id);
}
