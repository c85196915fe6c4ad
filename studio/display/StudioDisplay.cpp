/*
 * Holds the newest accepted display settings for the studio and answers look-ups per tool from
 * them. The constructor fills m_envelope from the cached text, and refresh() fetches a reply and
 * hands it to apply(). Both sources go through the same strict decode(), but only apply() compares
 * revisions, signals the change and writes the cache. The getters read m_envelope alone, so they
 * return nothing useful until a cache or a reply has been accepted.
 */
#include "StudioDisplay.h"

#include "API.h"
#include "Defaults.h"
#include "Json.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QPointer>
#include <QQmlEngine>

#include <cmath>

namespace {
// Spelled outside the coroutine: GCC 12 cannot build QStringLiteral inside one.
const QString displayPath = QStringLiteral("/ai/display");

// A missing key yields an undefined value, which is not a string, so missing, null and wrongly
// typed fields all come back as none. An empty string counts as present.
std::optional<QString> stringField(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

std::optional<StudioPrompt> decodePrompt(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    const auto label = stringField(object, QStringLiteral("label"));
    const auto text = stringField(object, QStringLiteral("text"));
    if (!label || !text)
        return std::nullopt;
    return StudioPrompt{*label, *text};
}

// All or nothing: one malformed template rejects the tile, and decode() then rejects the whole
// document. An empty prompt_templates array is accepted.
std::optional<StudioTileDisplay> decodeTile(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    StudioTileDisplay tile;
    const auto card = stringField(object, QStringLiteral("card_image"));
    const auto tutorial = stringField(object, QStringLiteral("tutorial_image"));
    const auto example = stringField(object, QStringLiteral("example_image"));
    const auto prompt = stringField(object, QStringLiteral("example_prompt"));
    const QJsonValue templates = object.value(QStringLiteral("prompt_templates"));
    if (!card || !tutorial || !example || !prompt || !templates.isArray())
        return std::nullopt;
    tile.card_image = *card;
    tile.tutorial_image = *tutorial;
    tile.example_image = *example;
    tile.example_prompt = *prompt;
    for (const QJsonValue &element : templates.toArray()) {
        const auto decoded = decodePrompt(element);
        if (!decoded)
            return std::nullopt;
        tile.prompt_templates.append(*decoded);
    }
    return tile;
}

// A JSON whole number that fits 64 bits.
std::optional<qint64> wholeNumber(const QJsonValue &value)
{
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    // The bounds are -2^63, which fits a qint64, and 2^63, which does not, hence "<" on one side
    // and ">=" on the other. The test must precede the cast, because converting a double out of
    // range is undefined. For example 3.0 gives 3, while 3.5 differs from its truncation and gives
    // none.
    if (!std::isfinite(number) || number != std::trunc(number) || number < -9.2233720368547758e18
        || number >= 9.2233720368547758e18)
        return std::nullopt;
    return qint64(number);
}

QUrl urlOrEmpty(const QString &text)
{
    return resolveMediaURL(text).value_or(QUrl());
}
}

StudioDisplay &StudioDisplay::shared()
{
    // The instance is never deleted, so references to it stay valid during static destruction at
    // exit.
    static StudioDisplay *instance = new StudioDisplay(Defaults::standard());
    return *instance;
}

StudioDisplay *StudioDisplay::create(QQmlEngine *, QJSEngine *)
{
    StudioDisplay *display = &shared();
    // An engine takes ownership of what a singleton's create() returns. Without this line it would
    // delete the shared instance on its own shutdown, while C++ code may still hold a reference to
    // it.
    QQmlEngine::setObjectOwnership(display, QQmlEngine::CppOwnership);
    return display;
}

StudioDisplay::StudioDisplay(Defaults &defaults, QObject *parent) : QObject(parent), m_defaults(defaults)
{
    // Whatever the cache holds is used, whatever its revision; an unreadable
    // cache stays where it is until an accepted reply replaces it.
    const QJsonValue cached = m_defaults.value(cacheKey);
    // When there is no cache, or it does not decode, m_envelope stays empty and apply() then takes
    // a reply of any revision from 0 up.
    if (cached.isString())
        m_envelope = decode(cached.toString().toUtf8());
}

std::optional<StudioDisplay::Envelope> StudioDisplay::decode(const QByteArray &json)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject root = document.object();
    const auto revision = wholeNumber(root.value(QStringLiteral("revision")));
    const QJsonValue settingsValue = root.value(QStringLiteral("settings"));
    if (!revision || !settingsValue.isObject())
        return std::nullopt;
    const QJsonObject settings = settingsValue.toObject();
    const auto header = stringField(settings, QStringLiteral("header_image"));
    const QJsonValue tools = settings.value(QStringLiteral("tools"));
    if (!header || !tools.isObject())
        return std::nullopt;

    Envelope envelope;
    envelope.revision = *revision;
    envelope.settings.header_image = *header;
    // Every tile is decoded, also under keys no tool reads.
    const QJsonObject toolMap = tools.toObject();
    for (auto it = toolMap.constBegin(); it != toolMap.constEnd(); ++it) {
        const auto tile = decodeTile(it.value());
        // One bad tile drops the whole document, so an envelope is never a partial one with some
        // tools silently absent.
        if (!tile)
            return std::nullopt;
        envelope.settings.tools.insert(it.key(), *tile);
    }
    return envelope;
}

QCoro::Task<void> StudioDisplay::refresh(CancelToken token)
{
    // The object can be destroyed while the request is pending; after the co_await members are
    // reached only through this pointer, once it has been checked.
    QPointer<StudioDisplay> self(this);
    QJsonObject reply;
    try {
        reply = co_await API::request(displayPath, API::defaultQuery, API::defaultMethod, std::nullopt, token);
    } catch (...) {
        co_return; // silent: the configuration and its cache stay
    }
    // A reply can still arrive after the token was cancelled, so the token is checked again here
    // before anything changes.
    if (!self || token.isCancelled())
        co_return;
    self->apply(reply);
}

void StudioDisplay::apply(const QJsonObject &reply)
{
    // The reply is turned back into text so that decode() checks the very bytes that are cached.
    // Keys that decode() ignores are therefore kept in the cache too.
    const QByteArray data = QJsonDocument(reply).toJson(QJsonDocument::Compact);
    const std::optional<Envelope> fresh = decode(data);
    if (!fresh || fresh->revision < 0)
        return;
    // With revision 7 held, replies 6 and 7 are dropped and 8 is taken. Changed content under an
    // unchanged revision number is not picked up.
    if (m_envelope && m_envelope->revision >= fresh->revision)
        return;
    m_envelope = fresh;
    // The envelope is replaced before the signal, so a directly connected slot already reads the
    // new settings; the cache is written after such slots have run.
    emit envelopeChanged();
    m_defaults.setValue(cacheKey, QString::fromUtf8(data));
}

std::optional<StudioTileDisplay> StudioDisplay::tileForKey(const QString &key) const
{
    if (!m_envelope)
        return std::nullopt;
    const auto it = m_envelope->settings.tools.constFind(key);
    if (it == m_envelope->settings.tools.cend())
        return std::nullopt;
    return *it;
}

// The art name "tech_poster" becomes "poster", the kind of key the QML getters are given and the
// one used in the settings' tools map.
std::optional<StudioTileDisplay> StudioDisplay::tile(StudioTool tool) const
{
    // The art name without its first five characters, "tech_".
    return tileForKey(StudioTools::artName(tool).mid(5));
}

std::optional<QUrl> StudioDisplay::headerImageURL() const
{
    return resolveMediaURL(m_envelope ? m_envelope->settings.header_image : QString());
}

// A missing tile and an image text that does not resolve both give an empty URL, so QML cannot
// tell them apart. StudioDisplayImage shows its fallback for such a URL.
QUrl StudioDisplay::cardImageUrl(const QString &toolKey) const
{
    const auto tile = tileForKey(toolKey);
    return tile ? urlOrEmpty(tile->card_image) : QUrl();
}

QUrl StudioDisplay::tutorialImageUrl(const QString &toolKey) const
{
    const auto tile = tileForKey(toolKey);
    return tile ? urlOrEmpty(tile->tutorial_image) : QUrl();
}

QUrl StudioDisplay::exampleImageUrl(const QString &toolKey) const
{
    const auto tile = tileForKey(toolKey);
    return tile ? urlOrEmpty(tile->example_image) : QUrl();
}

QString StudioDisplay::examplePrompt(const QString &toolKey) const
{
    const auto tile = tileForKey(toolKey);
    return tile ? tile->example_prompt : QString();
}

QVariantList StudioDisplay::promptTemplates(const QString &toolKey) const
{
    QVariantList list;
    const auto tile = tileForKey(toolKey);
    if (!tile)
        return list;
    for (const StudioPrompt &prompt : tile->prompt_templates)
        list.append(QVariantMap{{QStringLiteral("label"), prompt.label}, {QStringLiteral("text"), prompt.text}});
    return list;
}
