/*
 * Holds the inputs of the novel form and joins them into a manuscript that is opened as local
 * text. Typed text passes through setters that cut it to its limit and always notify, so the page
 * shows what was kept; a new length also selects the quote's variant. m_template names the field
 * whose template panel is open, and none means closed: it decides the panel's title, its list and
 * the field an insertion goes to. The template model is refilled when that field or the display
 * configuration changes.
 */
#include "NovelStudioForm.h"

#include "Navigation.h"
#include "Route.h"
#include "Session.h"
#include "TextRules.h"


QString NovelStudioForm::rawValue(PromptField field)
{
    return field == PromptField::characters ? QStringLiteral("人物设定") : QStringLiteral("故事描述");
}

int NovelStudioForm::limit(PromptField field)
{
    // The limits count graphemes, not QChars. The two counters spell out "/200" and "/300"
    // themselves, so they must change together with these numbers.
    return field == PromptField::characters ? 200 : 300;
}

QString NovelStudioForm::placeholder(PromptField field)
{
    return field == PromptField::characters ? QStringLiteral("例如：勇敢善良的少年，和一位神秘的旅行者")
                                            : QStringLiteral("例如：一个平凡少年意外获得预知未来的能力，却为现状所困……");
}

QString NovelStudioForm::builtInTemplate(PromptField field)
{
    return field == PromptField::characters ? QStringLiteral("身份：\n目标：\n人物关系：")
                                            : QStringLiteral("开场：\n转折：\n结局：");
}

NovelStudioForm::NovelStudioForm(Session *session, QObject *parent)
    : Screen(QStringLiteral("NovelStudioForm"), QUrl(QStringLiteral("qrc:/Pomelaro/StudioForms/NovelStudioFormPage.qml")),
             parent),
      m_session(session), m_quote(new StudioQuote(session, QStringLiteral("story"), std::nullopt, this)),
      m_templates(new StudioTemplateModel(this))
{
    m_quote->setVariant(lengthTier());
    // Shared by both triggers: another field may need another built-in template, and a new
    // configuration may bring its own list.
    const auto syncTemplates = [this] { m_templates->setTemplates(templates()); };
    connect(this, &NovelStudioForm::templateChanged, this, syncTemplates);
    connect(&FormsDisplay::shared(), &FormsDisplay::changed, this, [this, syncTemplates] {
        // The model is refilled first, so a listener of displayChanged already finds the new rows.
        syncTemplates();
        emit displayChanged();
    });
}

NovelStudioForm::~NovelStudioForm()
{
    // The refresh lambda captures this form, so the task ends before the members do.
    m_refreshTask.stop();
}

const QStringList &NovelStudioForm::genres()
{
    static const QStringList list{QStringLiteral("都市"), QStringLiteral("玄幻"), QStringLiteral("古风"),
                                  QStringLiteral("悬疑"), QStringLiteral("校园"), QStringLiteral("科幻")};
    return list;
}

QStringList NovelStudioForm::notes()
{
    return {
        QStringLiteral("1. 请描述小说题材、人物设定和剧情梗概。"),
        QStringLiteral("2. 请使用拥有相应使用权的参考文本。"),
        QStringLiteral("3. 实际情节、文风和篇幅可能与创作要求存在差异。"),
    };
}

// Maps a target length to a quote variant: "800" and "1000" give "default", "1001" and "10000"
// give "long". Empty text, "0", "10001" and anything that is not a whole number give none.
std::optional<QString> NovelStudioForm::lengthTier(const QString &length)
{
    if (length.isEmpty())
        return std::nullopt;
    qsizetype start = 0;
    if (length.at(0) == QLatin1Char('+') || length.at(0) == QLatin1Char('-'))
        start = 1;
    // A sign with no digits after it is not a number.
    if (start == length.size())
        return std::nullopt;
    // Checked by hand because toLongLong() would also accept spaces around the number.
    for (qsizetype i = start; i < length.size(); ++i) {
        if (length.at(i) < QLatin1Char('0') || length.at(i) > QLatin1Char('9'))
            return std::nullopt;
    }
    bool ok = false;
    const qint64 value = length.toLongLong(&ok);
    // Digits alone can still overflow 64 bits; that counts as no tier.
    if (!ok)
        return std::nullopt;
    if (value >= 1 && value <= 1000)
        return QStringLiteral("default");
    if (value >= 1001 && value <= 10000)
        return QStringLiteral("long");
    return std::nullopt;
}

QString NovelStudioForm::manuscript(const QString &genre, const QString &characters, const QString &plot,
                                    const QString &length)
{
    // An empty input leaves out its whole paragraph, label included, so the join never produces a
    // blank section. With only a genre and a length, the result is two paragraphs with one empty
    // line between them.
    QStringList parts;
    if (!genre.isEmpty())
        parts << QStringLiteral("题材：") + genre;
    if (!characters.isEmpty())
        parts << QStringLiteral("人物设定：") + characters;
    if (!plot.isEmpty())
        parts << QStringLiteral("故事描述：") + plot;
    if (!length.isEmpty())
        parts << QStringLiteral("目标字数：") + length;
    return parts.join(QStringLiteral("\n\n"));
}

QString NovelStudioForm::filterLength(const QString &text)
{
    // The filter runs before the cut, so characters it drops do not use up any of the six places.
    return TextRules::graphemePrefix(6, TextRules::digitsOnly(text));
}

void NovelStudioForm::setCharacters(const QString &value)
{
    // Always notifies: a field holding more than was kept must be put back.
    m_characters = TextRules::graphemePrefix(limit(PromptField::characters), value);
    emit charactersChanged();
}

QString NovelStudioForm::charactersCounter() const
{
    return QString::number(TextRules::graphemeCount(m_characters)) + QStringLiteral("/200");
}

void NovelStudioForm::setPlot(const QString &value)
{
    // Notifies even when the kept text is unchanged, for the same reason as setCharacters().
    m_plot = TextRules::graphemePrefix(limit(PromptField::plot), value);
    emit plotChanged();
}

int NovelStudioForm::typeCharacters(const QString &text, int cursor)
{
    // Fits the edit around the cursor first, so the plain cut in the setter is not what decides
    // which text is lost. The returned cursor lets the field restore its position after the text
    // is put back.
    const TextRules::Fitted fitted = TextRules::fitAtCursor(text, cursor, limit(PromptField::characters), true);
    setCharacters(fitted.text);
    return int(fitted.cursor);
}

int NovelStudioForm::typePlot(const QString &text, int cursor)
{
    const TextRules::Fitted fitted = TextRules::fitAtCursor(text, cursor, limit(PromptField::plot), true);
    setPlot(fitted.text);
    return int(fitted.cursor);
}

QString NovelStudioForm::plotCounter() const
{
    return QString::number(TextRules::graphemeCount(m_plot)) + QStringLiteral("/300");
}

void NovelStudioForm::setLength(const QString &value)
{
    m_length = filterLength(value);
    emit lengthChanged();
    // Only the panel's choice changes; it loads nothing again.
    m_quote->setVariant(lengthTier());
}

QVariant NovelStudioForm::lengthTierValue() const
{
    const std::optional<QString> tier = lengthTier();
    return tier ? QVariant(*tier) : QVariant();
}

void NovelStudioForm::setShowNotes(bool show)
{
    if (show == m_showNotes)
        return;
    m_showNotes = show;
    emit showNotesChanged();
}

QString NovelStudioForm::templateTitle() const
{
    // Empty while the panel is closed; for the characters field it reads "人物设定写作模板".
    return m_template ? rawValue(*m_template) + QStringLiteral("写作模板") : QString();
}

QList<FormsPrompt> NovelStudioForm::templates() const
{
    if (!m_template)
        return {};
    // A configured list replaces the built-in template entirely. The built-in one is used when
    // there is no tile or its list is empty, so an open panel always has at least one row.
    if (const std::optional<FormsTile> current = tile(); current && !current->promptTemplates.isEmpty())
        return current->promptTemplates;
    return {FormsPrompt{QStringLiteral("插入模板"), builtInTemplate(*m_template)}};
}

void NovelStudioForm::setShowTutorial(bool show)
{
    if (show == m_showTutorial)
        return;
    m_showTutorial = show;
    emit showTutorialChanged();
}

void NovelStudioForm::setShowExample(bool show)
{
    if (show == m_showExample)
        return;
    m_showExample = show;
    emit showExampleChanged();
}

bool NovelStudioForm::hasTutorial() const
{
    return !tutorialImage().isEmpty();
}

bool NovelStudioForm::hasExample() const
{
    // Either part is enough for an example, whereas a tutorial consists of its image alone.
    return !exampleImage().isEmpty() || !examplePrompt().isEmpty();
}

QUrl NovelStudioForm::tutorialImage() const
{
    const std::optional<FormsTile> current = tile();
    return FormsDisplay::mediaURL(current ? current->tutorialImage : QString());
}

QUrl NovelStudioForm::exampleImage() const
{
    const std::optional<FormsTile> current = tile();
    return FormsDisplay::mediaURL(current ? current->exampleImage : QString());
}

QString NovelStudioForm::examplePrompt() const
{
    const std::optional<FormsTile> current = tile();
    return current ? current->examplePrompt : QString();
}

void NovelStudioForm::toggleGenre(const QString &genre)
{
    // Choosing the selected genre again clears it, and the manuscript then leaves out its
    // paragraph.
    m_genre = genre == m_genre ? QString() : genre;
    emit genreChanged();
}

void NovelStudioForm::openTemplates(const QString &field)
{
    // Fields arrive from QML by their raw value; an unknown name opens nothing.
    if (field == rawValue(PromptField::characters))
        openTemplates(PromptField::characters);
    else if (field == rawValue(PromptField::plot))
        openTemplates(PromptField::plot);
}

void NovelStudioForm::openTemplates(PromptField field)
{
    m_template = field;
    emit templateChanged();
}

void NovelStudioForm::closeTemplates()
{
    if (!m_template)
        return;
    m_template.reset();
    emit templateChanged();
}

void NovelStudioForm::insertTemplate(int index)
{
    // The index is checked against the same list the text is taken from, so a change of
    // configuration cannot come between the two.
    const QList<FormsPrompt> list = templates();
    if (!m_template || index < 0 || index >= list.size())
        return;
    const PromptField field = *m_template;
    const QString old = field == PromptField::characters ? m_characters : m_plot;
    // The template goes on a new line after existing text, and an empty field gets no leading line
    // break: "abc" plus "开场：" gives "abc", a line break, then "开场：".
    const QString joined = old + (old.isEmpty() ? QString() : QStringLiteral("\n")) + list.at(index).text;
    // Goes through the setters, so the joined text is cut from its end: what was already typed
    // stays, and the template loses its tail when it does not fit.
    if (field == PromptField::characters)
        setCharacters(joined);
    else
        setPlot(joined);
    // Comes last, because closing resets m_template, which picks both the list and the target
    // field.
    closeTemplates();
}

void NovelStudioForm::applyExample()
{
    // Replaces the plot instead of appending to it as insertTemplate() does; the setter's limit of
    // 300 applies here too.
    setPlot(examplePrompt());
    setShowExample(false);
}

void NovelStudioForm::showWorks()
{
    if (navigation())
        navigation()->push(Route::job(QString()));
}

void NovelStudioForm::openManuscript()
{
    if (!navigation())
        return;
    // Hands over the manuscript text as it is now; later edits in the form need another call.
    navigation()->pushLocal(
        {StudioTools::rawValue(StudioTool::story), manuscript(), QStringLiteral("本机故事手稿")});
}

void NovelStudioForm::onAppear()
{
    m_refreshTask.start(QStringLiteral("refresh"), [this](CancelToken cancel) { return refreshDisplay(cancel); });
    m_quote->appear();
}

void NovelStudioForm::onDisappear()
{
    // Only the refresh and the quote stop here; the typed inputs stay for the next time the form
    // is shown.
    m_refreshTask.stop();
    m_quote->disappear();
}

QCoro::Task<void> NovelStudioForm::refreshDisplay(CancelToken cancel)
{
    co_await FormsDisplay::shared().refresh(cancel);
}
