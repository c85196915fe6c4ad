/*
 * Presents the face-swap form to QML. The constant object properties hand out children that live
 * as long as the form, so the page can bind to them once and follow the slots' own signals. Values
 * taken from the display configuration share displayChanged because they come from the same tile.
 * Panel flags are kept here rather than in the page, and a derived text such as
 * notesAccessibleName is announced by the signal of the flag it depends on.
 */
#pragma once
#include "FaceSlot.h"
#include "FormsDisplay.h"
#include "Screen.h"
#include "StudioQuote.h"
#include "StudioTemplateModel.h"
#include "Tasks.h"

#include <QCoro/QCoroTask>
#include <QStringList>
#include <QUrl>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

class Session;

// The face-swap tool's form: a source (photo or short video) and a target
// face photo, guidance and the quote. Nothing picked leaves the device and
// "开始生成" is disabled.
class FaceStudioForm : public Screen {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Screens are made by the shell")
    Q_PROPERTY(bool showNotes READ showNotes NOTIFY showNotesChanged)
    Q_PROPERTY(QString notesAccessibleName READ notesAccessibleName NOTIFY showNotesChanged)
    Q_PROPERTY(bool showExample READ showExample WRITE setShowExample NOTIFY showExampleChanged)
    Q_PROPERTY(bool showTutorial READ showTutorial WRITE setShowTutorial NOTIFY showTutorialChanged)
    Q_PROPERTY(QString steps READ steps CONSTANT)
    Q_PROPERTY(QStringList guidelines READ guidelines CONSTANT)
    Q_PROPERTY(FaceSlot *sourceSlot READ sourceSlot CONSTANT)
    Q_PROPERTY(FaceSlot *targetSlot READ targetSlot CONSTANT)
    Q_PROPERTY(StudioQuote *quote READ quote CONSTANT)
    Q_PROPERTY(QUrl tutorialImage READ tutorialImage NOTIFY displayChanged)
    Q_PROPERTY(QUrl exampleImage READ exampleImage NOTIFY displayChanged)
    // "" unless the tile exists and its prompt is not empty.
    Q_PROPERTY(QString examplePrompt READ examplePrompt NOTIFY displayChanged)
    // Only the rows on screen get items: the service's list may be very long.
    Q_PROPERTY(StudioTemplateModel *templates READ templateModel CONSTANT)
public:
    FaceStudioForm(Session *session, QObject *parent = nullptr);
    ~FaceStudioForm() override;

    // Static, as the list depends on no form state; that is also why its property can be CONSTANT.
    static QStringList guidelines();

    bool showNotes() const noexcept { return m_showNotes; }
    QString notesAccessibleName() const;
    bool showExample() const noexcept { return m_showExample; }
    void setShowExample(bool show);
    bool showTutorial() const noexcept { return m_showTutorial; }
    void setShowTutorial(bool show);
    QString steps() const;
    FaceSlot *sourceSlot() const noexcept { return m_sourceSlot; }
    FaceSlot *targetSlot() const noexcept { return m_targetSlot; }
    StudioQuote *quote() const noexcept { return m_quote; }
    QUrl tutorialImage() const;
    QUrl exampleImage() const;
    QString examplePrompt() const;
    // The plain list behind the QML property of the same name. That property hands out the model
    // instead, which the form fills from this list.
    QList<FormsPrompt> templates() const;
    StudioTemplateModel *templateModel() const noexcept { return m_templates; }

    Q_INVOKABLE void toggleNotes();
    Q_INVOKABLE void showWorks();
    Q_INVOKABLE void start() {}

    // The default token lets a caller await a refresh directly, outside m_refreshTask and its
    // cancellation.
    QCoro::Task<void> refreshDisplay(CancelToken cancel = {});

signals:
    void showNotesChanged();
    void showExampleChanged();
    void showTutorialChanged();
    void displayChanged();

protected:
    void onAppear() override;
    void onDisappear() override;

private:
    // Looked up on each call and not stored, so no copy here can fall behind the published
    // configuration. It is none when there is no tile for the tool.
    std::optional<FormsTile> tile() const { return FormsDisplay::shared().tile(StudioTool::face); }

    // The notes start open, while the example and the tutorial start closed.
    bool m_showNotes = true;
    bool m_showExample = false;
    bool m_showTutorial = false;
    // Created with the form as parent, so Qt deletes the slots with it and these pointers need no
    // delete.
    FaceSlot *m_sourceSlot;
    FaceSlot *m_targetSlot;
    StudioQuote *m_quote;
    StudioTemplateModel *m_templates;
    KeyedTask m_refreshTask;
};
