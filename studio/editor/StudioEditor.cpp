/*
 * Runs the form that makes one studio work: what each tool offers, the field values, the photo
 * import and the making itself. Picks from the photo picker are decoded by importPhotos() into
 * m_images; make() checks the trimmed fields and those images, then runMake() awaits
 * StudioMedia::make() and pushes the finished work's page. m_busy allows one making at a time, and
 * leaving the page cancels both the making and the import.
 */
#include "StudioEditor.h"

#include "Errors.h"
#include "MotionSink.h"
#include "Navigation.h"
#include "Route.h"
#include "StudioMedia.h"
#include "StudioSpeech.h"

#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>

namespace {
// Spelled outside the coroutines: GCC 12 cannot build QStringLiteral inside one.
const QString noBytesText = QStringLiteral("相册未提供这张照片");

bool isPictureTool(StudioTool tool)
{
    return tool != StudioTool::voice && tool != StudioTool::story;
}
}

// pickerLimit() reads m_tool while m_picker is being initialised, so m_tool must stay declared
// ahead of m_picker in the class. The starting style and layout must be among the texts that
// styleOptions() and layoutOptions() offer for the tool.
StudioEditor::StudioEditor(StudioTool tool, const QString &story, Session *session, QObject *parent)
    : Screen(QStringLiteral("StudioEditor"), QUrl(QStringLiteral("qrc:/Pomelaro/Studio/editor/EditorPage.qml")), parent),
      m_tool(tool), m_picker(new PhotoPicker(pickerLimit(), this)), m_story(story),
      m_style(tool == StudioTool::style ? QStringLiteral("暖调") : QStringLiteral("原色")),
      m_layout(tool == StudioTool::collage  ? QStringLiteral("并排")
               : tool == StudioTool::motion ? QStringLiteral("推进")
                                            : QStringLiteral("竖幅"))
{
    Q_UNUSED(session);
    connect(m_picker, &PhotoPicker::picked, this, [this] {
        m_picks = m_picker->picks();
        // While the page is not showing, the picks are only stored; onAppear() imports them later.
        if (appeared())
            startImport();
    });
}

StudioEditor::~StudioEditor()
{
    m_import.stop();
    if (m_job)
        m_job->cancel();
}

// ---- Per tool ------------------------------------------------------------------

QString StudioEditor::photoHeader() const
{
    switch (m_tool) {
    case StudioTool::poster:
        return QStringLiteral("背景照片（选填）");
    case StudioTool::voice:
    case StudioTool::story:
        return {};
    default:
        return QStringLiteral("素材");
    }
}

QString StudioEditor::pickerLabel() const
{
    return m_tool == StudioTool::collage ? QStringLiteral("选择两张照片") : QStringLiteral("选择照片");
}

int StudioEditor::pickerLimit() const
{
    // These limits match the counts check() demands: two photos for a collage, one for the other
    // tools that need a photo.
    return m_tool == StudioTool::collage ? 2 : 1;
}

QString StudioEditor::titlePlaceholder() const
{
    return m_tool == StudioTool::poster ? QStringLiteral("海报标题") : QStringLiteral("作品名称");
}

bool StudioEditor::showsStory() const
{
    return !isPictureTool(m_tool);
}

bool StudioEditor::showsStyle() const
{
    return m_tool == StudioTool::poster || m_tool == StudioTool::style || m_tool == StudioTool::edit;
}

// The texts are values as well as captions: the chosen one is handed unchanged to
// StudioMedia::make(), so rewording one here also changes what that call receives.
QStringList StudioEditor::styleOptions() const
{
    return {QStringLiteral("原色"), QStringLiteral("暖调"), QStringLiteral("黑白"), QStringLiteral("鲜明")};
}

QString StudioEditor::layoutLabel() const
{
    switch (m_tool) {
    case StudioTool::motion:
        return QStringLiteral("运镜");
    case StudioTool::poster:
    case StudioTool::style:
    case StudioTool::edit:
    case StudioTool::collage:
        return QStringLiteral("构图");
    default:
        return {};
    }
}

// The first entry of each list is the layout the constructor selects for that tool.
QStringList StudioEditor::layoutOptions() const
{
    switch (m_tool) {
    case StudioTool::collage:
        return {QStringLiteral("并排"), QStringLiteral("上下")};
    case StudioTool::motion:
        return {QStringLiteral("推进"), QStringLiteral("拉远")};
    case StudioTool::poster:
    case StudioTool::style:
    case StudioTool::edit:
        return {QStringLiteral("竖幅"), QStringLiteral("横幅"), QStringLiteral("方形")};
    default:
        return {};
    }
}

bool StudioEditor::showsSeconds() const
{
    return m_tool == StudioTool::motion;
}

QStringList StudioEditor::secondsOptions() const
{
    return {QStringLiteral("3"), QStringLiteral("5"), QStringLiteral("8")};
}

bool StudioEditor::showsRate() const
{
    return m_tool == StudioTool::voice;
}

// ---- Fields ----------------------------------------------------------------------

void StudioEditor::setFieldTitle(const QString &title)
{
    if (title == m_title)
        return;
    m_title = title;
    emit fieldTitleChanged();
}

void StudioEditor::setStory(const QString &story)
{
    if (story == m_story)
        return;
    m_story = story;
    emit storyChanged();
}

void StudioEditor::setStyle(const QString &style)
{
    if (style == m_style)
        return;
    m_style = style;
    emit styleChanged();
}

void StudioEditor::setLayout(const QString &layout)
{
    if (layout == m_layout)
        return;
    m_layout = layout;
    emit layoutChanged();
}

void StudioEditor::setSeconds(int seconds)
{
    if (seconds == m_seconds)
        return;
    m_seconds = seconds;
    emit secondsChanged();
}

void StudioEditor::setRate(double rate)
{
    // Clamped before the comparison, so pushing past a limit that is already reached emits no
    // signal.
    rate = std::clamp(rate, minimumRate, maximumRate);
    if (rate == m_rate)
        return;
    m_rate = rate;
    emit rateChanged();
}

QString StudioEditor::rateCaption(double rate)
{
    // The rate is doubled and shown as a percentage with the fraction cut off: 0.5 reads 100%, and
    // 0.333 gives 66.6 and reads 66%.
    return QStringLiteral("语速 ") + QString::number(qint64(std::trunc(rate * 200))) + QStringLiteral("%");
}

QStringList StudioEditor::imageSources() const
{
    // The decoded pictures are those of the picks, in order; the page shows
    // the files themselves, turned upright.
    QStringList sources;
    // The counts differ while an import runs and after one fails, so the page gets no sources
    // rather than files whose pictures were not decoded.
    if (m_images.size() != m_picks.size())
        return sources;
    for (const PhotoPick &pick : m_picks)
        sources.append(QUrl::fromLocalFile(pick.path).toString());
    return sources;
}

QString StudioEditor::makeLabel() const
{
    return m_busy ? QStringLiteral("制作中…") : QStringLiteral("制作并保存");
}

void StudioEditor::setImages(const QList<QImage> &images)
{
    // Only going from empty to empty is silent. Two non-empty lists count as changed even at equal
    // size, since the pictures themselves are not compared.
    const bool changed = images.size() != m_images.size() || !images.isEmpty() || !m_images.isEmpty();
    m_images = images;
    if (changed)
        emit imagesChanged();
}

void StudioEditor::setImporting(bool importing)
{
    if (importing == m_importing)
        return;
    m_importing = importing;
    emit importingChanged();
    emit canMakeChanged();
}

void StudioEditor::setBusy(bool busy)
{
    if (busy == m_busy)
        return;
    m_busy = busy;
    emit busyChanged();
    emit canMakeChanged();
}

void StudioEditor::setMessage(const QString &message)
{
    if (message == m_message)
        return;
    m_message = message;
    emit messageChanged();
}

// ---- Checks ----------------------------------------------------------------------

qsizetype StudioEditor::perceivedLength(const QString &text)
{
    // Counts grapheme clusters, not UTF-16 units, so a letter followed by a combining accent
    // counts once. toNextBoundary() returns -1 past the end, which stops the loop and gives 0 for
    // an empty text.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() > 0)
        ++count;
    return count;
}

// Returns the message of the first rule that fails, or an empty string when the work can be made.
// Title and story must arrive trimmed, or blanks alone would pass. A poster may have any number of
// images, as its photo is optional.
QString StudioEditor::check(StudioTool tool, const QString &trimmedTitle, const QString &trimmedStory,
                            qsizetype images)
{
    if (tool == StudioTool::poster && trimmedTitle.isEmpty())
        return QStringLiteral("请输入海报标题");
    if ((tool == StudioTool::voice || tool == StudioTool::story) && trimmedStory.isEmpty())
        return QStringLiteral("请输入故事正文");
    if (tool == StudioTool::voice && perceivedLength(trimmedStory) > voiceLimit)
        return QStringLiteral("单次配音最多 1000 字");
    if (tool != StudioTool::poster && tool != StudioTool::voice && tool != StudioTool::story) {
        const qsizetype needed = tool == StudioTool::collage ? 2 : 1;
        if (images != needed)
            return tool == StudioTool::collage ? QStringLiteral("请选择两张照片") : QStringLiteral("请选择一张照片");
    }
    return {};
}

// ---- Actions ---------------------------------------------------------------------

void StudioEditor::make()
{
    // Also keeps m_job from being replaced while the running making still depends on it for
    // cancellation.
    if (m_busy)
        return;
    const QString title = m_title.trimmed();
    const QString story = m_story.trimmed();
    const QString failed = check(m_tool, title, story, m_images.size());
    if (!failed.isEmpty()) {
        setMessage(failed);
        return;
    }
    // An untitled work takes the tool's raw value as its title. A poster never does, because
    // check() has already demanded one.
    const QString finalTitle = title.isEmpty() ? StudioTools::rawValue(m_tool) : title;
    setBusy(true);
    setMessage(QString());
    m_job = std::make_unique<CancelSource>();
    const CancelToken token = m_job->token();
    QPointer<StudioEditor> self(this);
    const StudioTool tool = m_tool;
    const QList<QImage> images = m_images;
    // The inputs are captured as copies, so typing in the form or a new import does not alter a
    // making under way.
    spawn([self, tool, finalTitle, story, images, token]() -> QCoro::Task<void> {
        if (self)
            co_await self->runMake(tool, finalTitle, story, images, token);
    });
}

QCoro::Task<void> StudioEditor::runMake(StudioTool tool, QString title, QString story, QList<QImage> images,
                                        CancelToken token)
{
    QPointer<StudioEditor> self(this);
    // These fields are copied before the first co_await; afterwards the editor may be gone or its
    // fields edited.
    const QString style = m_style;
    const QString layout = m_layout;
    const int seconds = m_seconds;
    const float rate = float(m_rate);
    try {
        const StudioWork work = co_await StudioMedia::make(tool, title, story, images, style, layout, seconds, rate, token);
        // If the making finished although it was cancelled meanwhile, this throws, so the user is
        // not taken to the work after leaving the page.
        token.throwIfCancelled();
        if (self && self->navigation())
            self->navigation()->push(Route::work(work));
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        // A cancellation shows no message; other failures are described to the user while the
        // editor still exists.
        if (self && !token.isCancelled() && !isCancellation(error))
            self->setMessage(describeFailure(error));
    }
    // Reached after success, failure and cancellation alike. If it were skipped, make() and
    // openJobs() would stay blocked.
    if (self)
        self->setBusy(false);
}

void StudioEditor::openJobs()
{
    // Leaving the page during a making would cancel it through onDisappear().
    if (m_busy)
        return;
    if (Navigation *nav = navigation())
        nav->push(Route::job(QString()));
}

// ---- Import ----------------------------------------------------------------------

void StudioEditor::onAppear()
{
    // The voice takes a while to load: it starts now, while the text is typed.
    if (m_tool == StudioTool::voice)
        prepareSpeech();
    // So does the video encoder, while the photo is imported.
    if (m_tool == StudioTool::motion)
        prepareMotion();
    // Every appearance decodes the picks afresh, which also makes up for an import that
    // onDisappear() stopped.
    startImport();
}

void StudioEditor::onDisappear()
{
    // Cancelling does not clear m_busy itself; runMake() does so when it winds up.
    if (m_job)
        m_job->cancel();
    m_import.stop();
}

void StudioEditor::startImport()
{
    // The counter gives each run a key of its own, even when the picks are the same as before.
    m_import.start(QString::number(++m_importRun), [this](CancelToken token) { return importPhotos(token); });
}

QCoro::Task<void> StudioEditor::importPhotos(CancelToken token)
{
    QPointer<StudioEditor> self(this);
    // The old pictures go first, so make() cannot use them for the new picks while those are still
    // loading.
    setImages({});
    setMessage(QString());
    setImporting(true);
    // The loop walks a copy, because a new pick can replace m_picks during an await.
    const QList<PhotoPick> picks = m_picks;
    QList<QImage> decoded;
    try {
        for (const PhotoPick &pick : picks) {
            const std::optional<QByteArray> bytes = co_await PhotoSource::loadBytes(pick);
            ensureAlive(self, token);
            // A photo without bytes fails the whole import: if the second of two collage photos is
            // missing, the first is dropped too and m_images stays empty.
            if (!bytes)
                throw APIError(noBytesText);
            decoded.append(StudioMedia::loadImage(*bytes));
        }
        if (!self || token.isCancelled())
            co_return;
        self->setImages(decoded);
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        // A cancelled run leaves the message and the importing flag alone, as a newer run may
        // already have set them for itself.
        if (!self || token.isCancelled())
            co_return;
        self->setMessage(describeFailure(error));
    }
    // Both paths above have checked self and nothing is awaited since, so the pointer is still
    // valid here.
    self->setImporting(false);
}
