#pragma once
#include "StudioTool.h"
#include "Tasks.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>

class Defaults;
class QQmlEngine;
class QJSEngine;

// One ready-made prompt text of a tool's form.
struct StudioPrompt {
    Q_GADGET
    Q_PROPERTY(QString label MEMBER label)
    Q_PROPERTY(QString text MEMBER text)
public:
    QString label;
    QString text;
    friend bool operator==(const StudioPrompt &, const StudioPrompt &) = default;
};

// What the service shows for one tool: its card art, the form's tutorial and
// example images, an example prompt and prompt templates.
struct StudioTileDisplay {
    QString card_image;
    QString tutorial_image;
    QString example_image;
    QString example_prompt;
    QList<StudioPrompt> prompt_templates;
    friend bool operator==(const StudioTileDisplay &, const StudioTileDisplay &) = default;
};

// The studio's server-driven pictures and writing aids, shared by the hub and
// the AI forms. It starts from the last accepted reply kept in the user
// defaults and moves forward only: a reply replaces it only with a higher
// revision. Main thread only.
//
// The hook for the forms: read tile(tool) (or the QML helpers below) and
// run refresh() with the form's own token when the form appears.
class StudioDisplay : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QUrl headerImageUrl READ headerImageUrlOrEmpty NOTIFY envelopeChanged)
    Q_PROPERTY(bool hasEnvelope READ hasEnvelope NOTIFY envelopeChanged)
    Q_PROPERTY(qint64 revision READ revisionOrMinusOne NOTIFY envelopeChanged)
public:
    struct Settings {
        QString header_image;
        QMap<QString, StudioTileDisplay> tools;
        friend bool operator==(const Settings &, const Settings &) = default;
    };
    struct Envelope {
        qint64 revision = 0;
        Settings settings;
        friend bool operator==(const Envelope &, const Envelope &) = default;
    };

    static inline const QString cacheKey = QStringLiteral("studio.display.v1");

    // The app's instance, made on first use from the standard defaults.
    static StudioDisplay &shared();
    static StudioDisplay *create(QQmlEngine *, QJSEngine *);

    // Loads the cache kept in `defaults` (tests pass their own store).
    explicit StudioDisplay(Defaults &defaults, QObject *parent = nullptr);

    // Strict decoding: every key of every record present with its JSON type,
    // other keys ignored. None when anything is missing or of another kind.
    static std::optional<Envelope> decode(const QByteArray &json);

    const std::optional<Envelope> &envelope() const noexcept { return m_envelope; }
    bool hasEnvelope() const noexcept { return m_envelope.has_value(); }

    // GET "/ai/display"; never fails. The reply is applied only when the token
    // is not cancelled, it decodes, and its revision is not negative and
    // higher than the one held.
    QCoro::Task<void> refresh(CancelToken token = {});

    std::optional<StudioTileDisplay> tile(StudioTool tool) const;
    std::optional<QUrl> headerImageURL() const;

    // For QML: an empty URL stands for none.
    QUrl headerImageUrlOrEmpty() const { return headerImageURL().value_or(QUrl()); }
    // The resolved card image of the tool with this key ("poster"...).
    Q_INVOKABLE QUrl cardImageUrl(const QString &toolKey) const;
    Q_INVOKABLE QUrl tutorialImageUrl(const QString &toolKey) const;
    Q_INVOKABLE QUrl exampleImageUrl(const QString &toolKey) const;
    Q_INVOKABLE QString examplePrompt(const QString &toolKey) const;
    // The tool's templates as a list of {label, text}; empty without a tile.
    Q_INVOKABLE QVariantList promptTemplates(const QString &toolKey) const;

signals:
    void envelopeChanged();

private:
    std::optional<StudioTileDisplay> tileForKey(const QString &key) const;
    // Steps after the reply arrived, on the main thread.
    void apply(const QJsonObject &reply);
    qint64 revisionOrMinusOne() const { return m_envelope ? m_envelope->revision : -1; }

    Defaults &m_defaults;
    std::optional<Envelope> m_envelope;
};

Q_DECLARE_METATYPE(StudioPrompt)
