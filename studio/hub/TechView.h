#pragma once
#include "ProfileCampaign.h"
#include "Screen.h"
#include "StudioTool.h"
#include "Tasks.h"

#include <QCoro/QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

class Session;
class StudioDisplay;

// One card of the hub; a card list never holds two cards of one tool.
struct StudioCard {
    StudioTool tool = StudioTool::poster;
    QString title;
    QString subtitle;
    friend bool operator==(const StudioCard &, const StudioCard &) = default;
};

// How a card draws itself: which app art, whether "tech_poster" hangs over
// its top, and which of its texts are drawn over the art.
struct CardFace {
    QString art;
    QString overlayArt; // "" for none
    bool drawsTitle = false;
    bool drawsSubtitle = false;
    int subtitleLines = 2;
    friend bool operator==(const CardFace &, const CardFace &) = default;
};

// The studio tab's root: a header with the works button, the tool cards
// (the first poster card wide, the others in a grid of two) and the
// promotion badge. Cards and promotion come from "/profile/links", the art
// from the display configuration with the app's own art as fallback. The
// loader runs only while the studio tab is selected, the app is active and
// the hub is at the root of its stack, and restarts whenever one of these
// changes.
class TechView : public Screen {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Screens are made by the shell")
    Q_PROPERTY(QVariantMap wideCard READ wideCard NOTIFY cardsChanged)
    Q_PROPERTY(bool hasWideCard READ hasWideCard NOTIFY cardsChanged)
    Q_PROPERTY(QVariantList gridCards READ gridCards NOTIFY cardsChanged)
    Q_PROPERTY(bool showsPromo READ showsPromo NOTIFY promoChanged)
    Q_PROPERTY(QString promoTitle READ promoTitle NOTIFY promoChanged)
    Q_PROPERTY(QUrl headerImageUrl READ headerImageUrl NOTIFY displayChanged)
    Q_PROPERTY(int displayRevision READ displayRevision NOTIFY displayChanged)
public:
    static constexpr int tabIndex = 3;
    static QUrl pageUrl() { return QUrl(QStringLiteral("qrc:/Pomelaro/Studio/hub/TechPage.qml")); }

    // `display` defaults to the shared configuration.
    explicit TechView(Session *session, StudioDisplay *display = nullptr, QObject *parent = nullptr);
    ~TechView() override;

    // The default list: poster, motion, face, story with their own texts.
    static QList<StudioCard> defaultCards();
    // The items in order: disabled ones, unknown keys and repeated tools skipped.
    static QList<StudioCard> parseCards(const QJsonArray &items);
    // The cards of a links reply; the defaults unless "tools" is an array of objects.
    static QList<StudioCard> cards(const QJsonObject &config);
    // The face of a card, by its tool and texts and whether remote art arrived.
    static CardFace cardFace(const StudioCard &card, bool remoteArtLoaded);
    // The promotion of a links reply.
    static ProfileCampaign campaign(const QJsonObject &config);
    // "3-active-0": what restarts the loader.
    static QString loaderKey(int tab, int phase, int depth);

    const QJsonObject &config() const noexcept { return m_config; }
    QList<StudioCard> cards() const { return cards(m_config); }
    ProfileCampaign campaign() const { return campaign(m_config); }
    bool badge() const noexcept { return m_badge; }

    QVariantMap wideCard() const;
    bool hasWideCard() const;
    QVariantList gridCards() const;
    bool showsPromo() const;
    QString promoTitle() const { return campaign().title; }
    QUrl headerImageUrl() const;
    int displayRevision() const;

    // The loader's body, public for tests.
    QCoro::Task<void> load(CancelToken token);
    QString currentLoaderKey() const;

    // For the card's QML: its face as a map (art, overlayArt, drawsTitle...).
    Q_INVOKABLE QVariantMap faceOf(const QString &toolKey, const QString &title, const QString &subtitle,
                                   bool remoteArtLoaded) const;
    Q_INVOKABLE QUrl cardImageUrl(const QString &toolKey) const;
    Q_INVOKABLE void openCard(const QString &toolKey, const QString &title);
    Q_INVOKABLE void openWorks();
    Q_INVOKABLE void openPromo();
    Q_INVOKABLE void closePromo();

signals:
    void cardsChanged();
    void promoChanged();
    void displayChanged();

protected:
    void onAppear() override;
    void onDisappear() override;

private:
    void restartLoader();
    void setConfig(const QJsonObject &config);

    QPointer<Session> m_session;
    StudioDisplay *m_display;
    bool m_badge = true;
    QJsonObject m_config;
    KeyedTask m_loader;
};
