#pragma once
#include "RowModel.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <functional>

// The plan block of the purchase modes: paged plan cards with dots and, for
// memberships, the member count, the live countdown and the chosen plan's
// benefits. It keeps nothing of its own: the commerce screen sets its inputs
// on every change and owns the chosen plan, which paging writes back.
class MembershipShelf : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Part of the commerce screen")
    Q_PROPERTY(bool empty READ empty NOTIFY changed)
    // The service decides how many plans and benefits there are: their rows
    // are read on demand, and the cards are reset only for new plans.
    // Card roles: "id", "badge", "title", "art", "price", "desc", "poster".
    Q_PROPERTY(RowModel *cards READ cards CONSTANT)
    Q_PROPERTY(int currentIndex READ currentIndex NOTIFY changed)
    // One row per plan, role "chosen".
    Q_PROPERTY(RowModel *dots READ dots CONSTANT)
    Q_PROPERTY(bool showsMembershipBlock READ showsMembershipBlock NOTIFY changed)
    Q_PROPERTY(bool showsMemberCount READ showsMemberCount NOTIFY changed)
    Q_PROPERTY(QString memberCountText READ memberCountText NOTIFY changed)
    Q_PROPERTY(bool showsCountdown READ showsCountdown NOTIFY countdownChanged)
    Q_PROPERTY(QString countdownLabel READ countdownLabel NOTIFY changed)
    Q_PROPERTY(QString countdownText READ countdownText NOTIFY countdownChanged)
    Q_PROPERTY(bool showsBenefits READ showsBenefits NOTIFY changed)
    Q_PROPERTY(QString benefitsTitle READ benefitsTitle NOTIFY changed)
    // The chosen plan's benefits, four to a row: role "cells", a list of at
    // most four {symbol, title, subtitle}.
    Q_PROPERTY(RowModel *benefitRows READ benefitRows CONSTANT)
public:
    using Clock = std::function<QDateTime()>;

    explicit MembershipShelf(QObject *parent = nullptr);

    // Tests replace the clock of every shelf; null restores the real one.
    static void setClock(Clock clock);
    static QDateTime now();
    // The redraw period of the countdown: 1 s unless a test changes it.
    static void setTickInterval(int milliseconds);

    void setInputs(const QList<QJsonObject> &offers, const QJsonObject &config, const QString &kind, qint64 selection);
    // The countdown runs only while the screen is shown.
    void setActive(bool active);

    const QList<QJsonObject> &offers() const { return m_offers; }
    qint64 selection() const noexcept { return m_selection; }

    bool empty() const { return m_offers.isEmpty(); }
    RowModel *cards() const noexcept { return m_cards; }
    int currentIndex() const;
    RowModel *dots() const noexcept { return m_dots; }
    bool showsMembershipBlock() const;
    bool showsMemberCount() const;
    QString memberCountText() const;
    bool showsCountdown() const { return !m_countdownText.isEmpty(); }
    QString countdownLabel() const;
    QString countdownText() const { return m_countdownText; }
    bool showsBenefits() const { return m_benefitRows->count() > 0; }
    QString benefitsTitle() const;
    // The benefits shown: those of the chosen plan while the block shows.
    QList<QJsonObject> shownBenefits() const;
    RowModel *benefitRows() const noexcept { return m_benefitRows; }

    // The card entry of a "vip" plan: the first of "cards" with its "plan_id".
    static QJsonObject cardEntry(const QJsonObject &config, const QString &kind, qint64 planID);
    static QString cardTitle(const QJsonObject &plan, const QString &kind);
    // Benefits with no, empty or malformed "plan_ids", or holding the selection.
    static QList<QJsonObject> benefitsForSelection(const QJsonObject &config, qint64 selection);
    // The icon table; "star" for anything else.
    static QString symbolFor(const QString &icon);
    // "m:ss" below an hour, else "h:mm:ss" with as many hours as it takes.
    static QString timerText(qint64 secondsLeft);

    // Paging: turning to page `index` chooses its plan.
    Q_INVOKABLE void pageTo(int index);
    // One redraw of the countdown at the clock's time.
    void tick();

signals:
    void changed();
    void countdownChanged();
    // The plan a page turn chose; the commerce screen stores it.
    void selectionPaged(qint64 id);

private:
    void updateTimer();
    void resetCards();
    void resetDots();
    void resetBenefits();

    QList<QJsonObject> m_offers;
    QJsonObject m_config;
    QString m_kind;
    qint64 m_selection = 0;
    bool m_active = false;
    QString m_countdownText;
    QTimer m_timer;
    RowModel *m_cards;
    RowModel *m_dots;
    RowModel *m_benefitRows;
};
