/*
 * Keeps the state behind a form that serves one of two tools, poster or motion. Edits to the
 * prompt, ratio, duration and photo are checked, stored and announced by a change signal, and a
 * new duration is also passed to the quote. Suggestions and the example prompt come from the
 * shared FormsDisplay when it has them, otherwise from built-in text. Loading the photo and
 * refreshing the display are coroutines held in two keyed tasks, started when the screen appears
 * and stopped when it disappears or is destroyed.
 */
#include "CreativeStudioForm.h"

#include "Errors.h"
#include "LimitedImage.h"
#include "Navigation.h"
#include "OffMain.h"

#include <QCoro/QCoroFuture>
#include "PhotoDecode.h"
#include "Route.h"
#include "TextRules.h"

#include <QPointer>
#include <QSignalBlocker>

namespace {
// Thrown by loadPick for a pick with an empty path, so it reaches the user through the same catch
// block as a read or decode failure.
const QString notProvided = QStringLiteral("相册未提供这张照片");
}

CreativeStudioForm::CreativeStudioForm(Session *session, StudioTool tool, QObject *parent)
    : Screen(QStringLiteral("CreativeStudioForm"),
             QUrl(QStringLiteral("qrc:/Pomelaro/StudioForms/CreativeStudioFormPage.qml")), parent),
      m_tool(tool), m_quote(new StudioQuote(session, QString(), std::nullopt, this)), m_picker(new PhotoPicker(1, this)),
      m_suggestions(new StudioTemplateModel(this))
{
    // An empty list from the picker means no photo; otherwise only the first entry is used. Both
    // cases go through setPick, as pickFile does.
    connect(m_picker, &PhotoPicker::picked, this, [this] {
        const QList<PhotoPick> picks = m_picker->picks();
        setPick(picks.isEmpty() ? std::nullopt : std::optional<PickedItem>(PickedItem::fromFile(picks.first().path)));
    });
    // toolKey and quoteVariant read m_tool and m_seconds, which are set by now. A motion form
    // starts with no variant because no duration has been chosen; a poster starts with "default".
    m_quote->setTool(toolKey());
    m_quote->setVariant(quoteVariant());
    m_suggestions->setTemplates(suggestions());
    // Passing `this` as the context ends the connection when the form is destroyed, so the shared
    // display cannot call into a dead form. The model is refilled before displayChanged goes out,
    // so listeners find the new templates in place.
    connect(&FormsDisplay::shared(), &FormsDisplay::changed, this, [this] {
        m_suggestions->setTemplates(suggestions());
        emit displayChanged();
    });
}

CreativeStudioForm::~CreativeStudioForm()
{
    m_pickTask.stop();
    m_refreshTask.stop();
}

const QStringList &CreativeStudioForm::ratioOptions()
{
    static const QStringList list{QStringLiteral("正方形"), QStringLiteral("横版"), QStringLiteral("竖版")};
    return list;
}

const QList<int> &CreativeStudioForm::durationOptions()
{
    static const QList<int> list{5, 10, 15};
    return list;
}

QStringList CreativeStudioForm::notesLines(StudioTool tool)
{
    if (tool == StudioTool::motion) {
        return {
            QStringLiteral("上传图片需清晰，主体明确，避免严重模糊或遮挡。"),
            QStringLiteral("描述人物动作、场景变化或镜头效果。"),
            QStringLiteral("AI 生成结果可能存在差异，以实际效果为准。"),
            QStringLiteral("请确保素材具有合法使用权并符合平台规范。"),
            QStringLiteral("本站生成服务待开通，当前不会扣除金币。"),
            QStringLiteral("请勿使用名人或公众人物肖像。"),
        };
    }
    return {
        QStringLiteral("请尽量详细描述人物、场景、动作及画面风格，描述越清晰，生成效果越符合预期。"),
        QStringLiteral("参考图片请使用清晰、符合平台规范且有权使用的图片。"),
        QStringLiteral("AI 生成结果具有一定随机性，实际画面可能与描述存在差异。"),
        QStringLiteral("本站生成服务待开通，当前不会扣除金币。"),
        QStringLiteral("请勿使用名人或公众人物肖像。"),
    };
}

QString CreativeStudioForm::toolKey() const
{
    return poster() ? QStringLiteral("poster") : QStringLiteral("motion");
}

void CreativeStudioForm::setPrompt(const QString &value)
{
    // The one place that writes m_prompt, so typing, suggestions, the example and clearing all
    // obey the limit. The cut counts Unicode scalars, so an emoji stored as two QChars counts
    // once.
    m_prompt = TextRules::scalarPrefix(promptLimit, value);
    emit promptChanged();
}

int CreativeStudioForm::typePrompt(const QString &text, int cursor)
{
    // Fitting around the cursor comes first, so setPrompt receives text that is already cut to the
    // limit and the returned cursor belongs to the text that was kept.
    const TextRules::Fitted fitted = TextRules::fitAtCursor(text, cursor, promptLimit, false);
    setPrompt(fitted.text);
    return int(fitted.cursor);
}

QString CreativeStudioForm::counter() const
{
    // The limit is spelled out in this text, so a change to promptLimit has to be made here as
    // well.
    return QString::number(TextRules::scalarCount(m_prompt)) + QStringLiteral("/200");
}

void CreativeStudioForm::setShowExamples(bool show)
{
    if (show == m_showExamples)
        return;
    m_showExamples = show;
    emit showExamplesChanged();
}

void CreativeStudioForm::setShowTutorial(bool show)
{
    if (show == m_showTutorial)
        return;
    m_showTutorial = show;
    emit showTutorialChanged();
}

void CreativeStudioForm::setShowSuggestions(bool show)
{
    if (show == m_showSuggestions)
        return;
    m_showSuggestions = show;
    emit showSuggestionsChanged();
}

QVariantList CreativeStudioForm::durationOptionValues() const
{
    QVariantList list;
    for (int option : durationOptions())
        list.append(option);
    return list;
}

QList<FormsPrompt> CreativeStudioForm::suggestions() const
{
    // The tile's templates replace the built-in list as a whole; the two are not mixed. An absent
    // tile and a tile with an empty list both lead to the built-in texts.
    if (const std::optional<FormsTile> current = tile(); current && !current->promptTemplates.isEmpty())
        return current->promptTemplates;
    const QStringList builtIn = m_tool == StudioTool::motion
                                    ? QStringList{QStringLiteral("镜头缓慢向前推进，画面平稳。"),
                                                  QStringLiteral("镜头跟随主体移动，保持主体清晰。"),
                                                  QStringLiteral("镜头逐渐拉远，展现周围环境。")}
                                    : QStringList{QStringLiteral("柔和的自然光，明暗层次分明。"),
                                                  QStringLiteral("电影感色调，主体突出，背景柔和。"),
                                                  QStringLiteral("细腻的纹理与清晰的画面细节。")};
    QList<FormsPrompt> list;
    // A built-in suggestion has no separate title, so both fields get the same text.
    for (const QString &text : builtIn)
        list.append(FormsPrompt{text, text});
    return list;
}

QString CreativeStudioForm::examplePrompt() const
{
    if (const std::optional<FormsTile> current = tile(); current && !current->examplePrompt.isEmpty())
        return current->examplePrompt;
    return m_tool == StudioTool::motion ? QStringLiteral("镜头缓慢向人物推进，保持面部清晰，背景平稳。")
                                        : QStringLiteral("保留人物和构图，增加暖色自然光，柔化暗部阴影。");
}

QUrl CreativeStudioForm::tutorialImage() const
{
    const std::optional<FormsTile> current = tile();
    return FormsDisplay::mediaURL(current ? current->tutorialImage : QString());
}

QUrl CreativeStudioForm::exampleImage() const
{
    const std::optional<FormsTile> current = tile();
    return FormsDisplay::mediaURL(current ? current->exampleImage : QString());
}

QString CreativeStudioForm::tutorialArt() const
{
    return poster() ? QStringLiteral("ai_image_tutorial") : QStringLiteral("ai_video_tutorial");
}

QString CreativeStudioForm::exampleInputArt() const
{
    return poster() ? QStringLiteral("ai_example_clear") : QStringLiteral("tech_example_still");
}

QString CreativeStudioForm::exampleInputCaption() const
{
    return poster() ? QStringLiteral("上传参考") : QStringLiteral("输入图");
}

std::optional<QString> CreativeStudioForm::quoteVariant() const
{
    if (poster())
        return QStringLiteral("default");
    // Motion is quoted by duration: 10 seconds gives the variant "10".
    if (m_seconds)
        return QString::number(*m_seconds);
    return std::nullopt;
}

void CreativeStudioForm::appendSuggestion(const QString &text)
{
    // The joined text passes through the limit too: a prompt of 195 scalars plus a space and a
    // 14-scalar suggestion makes 210, so the last 10 are dropped.
    setPrompt(m_prompt.isEmpty() ? text : m_prompt + QLatin1Char(' ') + text);
}

void CreativeStudioForm::clearPrompt()
{
    setPrompt(QString());
}

void CreativeStudioForm::openSuggestions()
{
    setShowSuggestions(true);
}

void CreativeStudioForm::pickFile(const QString &pathOrUrl)
{
    const QUrl url(pathOrUrl);
    const QString path = url.isLocalFile() ? url.toLocalFile() : pathOrUrl;
    setPick(path.isEmpty() ? std::nullopt : std::optional<PickedItem>(PickedItem::fromFile(path)));
}

void CreativeStudioForm::setPick(const std::optional<PickedItem> &pick)
{
    m_pick = pick;
    // While the screen is hidden the pick is only stored; onAppear starts its load later.
    if (appeared())
        startPickLoad();
}

void CreativeStudioForm::removePhoto()
{
    m_pick.reset();
    {
        // Emptying the picker could emit `picked`, which would come back through setPick. Blocking
        // its signals keeps the removal a single pass through this method.
        const QSignalBlocker quiet(m_picker);
        m_picker->setPicks({});
    }
    // The picture has to be cleared here, because loadPick returns without touching m_image when
    // there is no pick.
    if (m_image) {
        m_image.reset();
        emit imageChanged();
    }
    setUploadError(QString());
    if (appeared())
        startPickLoad();
}

void CreativeStudioForm::selectRatio(const QString &ratio)
{
    if (!ratioOptions().contains(ratio) || ratio == m_ratio)
        return;
    m_ratio = ratio;
    emit ratioChanged();
}

void CreativeStudioForm::selectSeconds(int seconds)
{
    // A value outside durationOptions is ignored, and choosing the current one again neither
    // notifies nor sets the quote's variant.
    if (!durationOptions().contains(seconds) || m_seconds == seconds)
        return;
    m_seconds = seconds;
    emit secondsChanged();
    // Must follow the assignment, since quoteVariant reads m_seconds.
    m_quote->setVariant(quoteVariant());
}

void CreativeStudioForm::toggleNotes()
{
    m_notesExpanded = !m_notesExpanded;
    emit notesExpandedChanged();
}

void CreativeStudioForm::applyExample()
{
    setPrompt(examplePrompt());
    setShowExamples(false);
}

void CreativeStudioForm::closeExamples()
{
    setShowExamples(false);
}

void CreativeStudioForm::closeTutorial()
{
    setShowTutorial(false);
}

void CreativeStudioForm::showWorks()
{
    if (navigation())
        navigation()->push(Route::job(QString()));
}

void CreativeStudioForm::setUploadError(const QString &error)
{
    if (error == m_uploadError)
        return;
    m_uploadError = error;
    emit uploadErrorChanged();
}

QString CreativeStudioForm::pickKey() const
{
    // The key follows the pick's id and not its path; with no pick the key is empty.
    return m_pick ? QString::number(m_pick->id) : QString();
}

void CreativeStudioForm::startPickLoad()
{
    m_pickTask.start(pickKey(), [this](CancelToken cancel) { return loadPick(cancel); });
}

void CreativeStudioForm::onAppear()
{
    // Also picks up a photo that was set while the screen was hidden.
    startPickLoad();
    m_refreshTask.start(QStringLiteral("refresh"), [this](CancelToken cancel) { return refreshDisplay(cancel); });
    m_quote->appear();
}

void CreativeStudioForm::onDisappear()
{
    m_pickTask.stop();
    m_refreshTask.stop();
    m_quote->disappear();
}

QCoro::Task<void> CreativeStudioForm::loadPick(CancelToken cancel)
{
    if (!m_pick)
        co_return;
    // The form may be destroyed while the coroutine is suspended, so after the co_await members
    // are reached only through this guarded pointer, and only once it has been checked.
    QPointer<CreativeStudioForm> self(this);
    const PickedItem item = *m_pick;
    try {
        if (item.path.isEmpty())
            throw APIError(notProvided);
        // The job captures its own copy of the item and not `this`, so the work off the main
        // thread never touches the form or a pick that changes meanwhile.
        auto work = [item]() { return decodePickedPhoto(readLimitedImage(item.path, photoLimitMB)); };
        QFuture<OffMainOutcome<QImage>> future = runOffMain<QImage>(std::move(work));
        OffMainOutcome<QImage> outcome = co_await future;
        const QImage picture = valueOf(std::move(outcome));
        // A cancelled load must not write its result, or an old photo could replace the one picked
        // after it.
        if (!self || cancel.isCancelled())
            co_return;
        self->m_image = picture;
        emit self->imageChanged();
        // Success clears the message left by an earlier failed pick.
        self->setUploadError(QString());
    } catch (...) {
        // A failed new pick leaves the earlier picture on the tile.
        if (!self || cancel.isCancelled() || isCancellation(std::current_exception()))
            co_return;
        self->setUploadError(describeFailure(std::current_exception()));
    }
}

QCoro::Task<void> CreativeStudioForm::refreshDisplay(CancelToken cancel)
{
    co_await FormsDisplay::shared().refresh(cancel);
}
