/*
 * Backs the face-swap page: it holds two media slots, a quote and a template model, and passes the
 * page's appearing and disappearing on to the slots and the quote. The getters for images and
 * example text read FormsDisplay's tile afresh on each call. When FormsDisplay reports a change,
 * the template model is refilled first and displayChanged then tells the page to read those
 * getters again. What is picked and how it loads stays inside the slots.
 */
#include "FaceStudioForm.h"

#include "Navigation.h"
#include "Route.h"

FaceStudioForm::FaceStudioForm(Session *session, QObject *parent)
    : Screen(QStringLiteral("FaceStudioForm"), QUrl(QStringLiteral("qrc:/Pomelaro/StudioForms/FaceStudioFormPage.qml")),
             parent),
      m_sourceSlot(new FaceSlot(true, this)), m_targetSlot(new FaceSlot(false, this)),
      m_quote(new StudioQuote(session, QStringLiteral("face"), QStringLiteral("default"), this)),
      m_templates(new StudioTemplateModel(this))
{
    // Fills the model with what is already configured, since the signal below reports later
    // changes only.
    m_templates->setTemplates(templates());
    connect(&FormsDisplay::shared(), &FormsDisplay::changed, this, [this] {
        m_templates->setTemplates(templates());
        emit displayChanged();
    });
}

FaceStudioForm::~FaceStudioForm()
{
    // The task's lambda captures this form, so the refresh is stopped before the members go away.
    m_refreshTask.stop();
}

QStringList FaceStudioForm::guidelines()
{
    return {
        QStringLiteral("请使用主体清晰、无遮挡的素材。"),
        QStringLiteral("视频支持 MP4、MOV，单个不超过50MB且时长不超过30秒；图片支持 JPG、PNG，单张不超过10MB。"),
        QStringLiteral("多人脸素材可能无法识别，建议使用单人素材。"),
        QStringLiteral("所选素材可在当前设备上预览。"),
        QStringLiteral("请确保拥有素材与肖像使用授权，禁止冒充、欺骗或侵犯他人权益。"),
        QStringLiteral("本站生成服务暂未开放，预览素材不会扣除金币。"),
        QStringLiteral("请勿使用名人或公众人物肖像。"),
    };
}

QString FaceStudioForm::notesAccessibleName() const
{
    // Names what the toggle will do next, not the present state: open notes read as "收起注意事项".
    return m_showNotes ? QStringLiteral("收起注意事项") : QStringLiteral("展开注意事项");
}

void FaceStudioForm::setShowExample(bool show)
{
    if (show == m_showExample)
        return;
    m_showExample = show;
    emit showExampleChanged();
}

void FaceStudioForm::setShowTutorial(bool show)
{
    if (show == m_showTutorial)
        return;
    m_showTutorial = show;
    emit showTutorialChanged();
}

QString FaceStudioForm::steps() const
{
    return QStringLiteral("① 选择原始视频或图片\u3000② 选择目标人脸图片\u3000③ 查看预览");
}

QUrl FaceStudioForm::tutorialImage() const
{
    const std::optional<FormsTile> current = tile();
    // Without a tile the path is empty, which mediaURL() is given just like a configured one.
    return FormsDisplay::mediaURL(current ? current->tutorialImage : QString());
}

QUrl FaceStudioForm::exampleImage() const
{
    const std::optional<FormsTile> current = tile();
    return FormsDisplay::mediaURL(current ? current->exampleImage : QString());
}

QString FaceStudioForm::examplePrompt() const
{
    const std::optional<FormsTile> current = tile();
    return current ? current->examplePrompt : QString();
}

QList<FormsPrompt> FaceStudioForm::templates() const
{
    const std::optional<FormsTile> current = tile();
    return current ? current->promptTemplates : QList<FormsPrompt>();
}

void FaceStudioForm::toggleNotes()
{
    m_showNotes = !m_showNotes;
    emit showNotesChanged();
}

void FaceStudioForm::showWorks()
{
    // A form that has no navigation ignores the request.
    if (navigation())
        navigation()->push(Route::job(QString()));
}

void FaceStudioForm::onAppear()
{
    // The key is fixed because there is just one kind of refresh; unlike the slots' loads, it does
    // not depend on a pick.
    m_refreshTask.start(QStringLiteral("refresh"), [this](CancelToken cancel) { return refreshDisplay(cancel); });
    m_sourceSlot->appear();
    m_targetSlot->appear();
    m_quote->appear();
}

void FaceStudioForm::onDisappear()
{
    m_refreshTask.stop();
    m_sourceSlot->disappear();
    m_targetSlot->disappear();
    m_quote->disappear();
}

QCoro::Task<void> FaceStudioForm::refreshDisplay(CancelToken cancel)
{
    co_await FormsDisplay::shared().refresh(cancel);
}
