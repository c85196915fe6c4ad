/*
 * Declares the screen object that QML binds to for the poster and motion tools. QML reads state
 * through properties and changes it through a few writable properties and the invokable methods,
 * which answer with change signals. Properties drawn from the same state share a signal: the
 * counter follows the prompt, hasImage follows the image, and the example and tutorial content
 * follows displayChanged. The CONSTANT values are fixed per form or are pointers to child objects
 * that report their own changes.
 */
#pragma once
#include "FaceSlot.h"
#include "FormsDisplay.h"
#include "PhotoPicker.h"
#include "Screen.h"
#include "StudioQuote.h"
#include "StudioTemplateModel.h"
#include "StudioTool.h"
#include "Tasks.h"

#include <QCoro/QCoroTask>
#include <QImage>
#include <QPointer>
#include <QStringList>
#include <QUrl>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <optional>

class Session;

// The poster and motion tools' form: a reference photo, a description of at
// most 200 scalars, the ratio or the duration, guidance and the quote. The
// generation service is not open: "开始生成" is disabled and sends nothing.
class CreativeStudioForm : public Screen {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Screens are made by the shell")
    Q_PROPERTY(bool poster READ poster CONSTANT)
    Q_PROPERTY(QString toolKey READ toolKey CONSTANT)
    Q_PROPERTY(QString prompt READ prompt WRITE setPrompt NOTIFY promptChanged)
    Q_PROPERTY(QString counter READ counter NOTIFY promptChanged)
    Q_PROPERTY(QImage image READ image NOTIFY imageChanged)
    Q_PROPERTY(bool hasImage READ hasImage NOTIFY imageChanged)
    Q_PROPERTY(QString uploadError READ uploadError NOTIFY uploadErrorChanged)
    Q_PROPERTY(bool notesExpanded READ notesExpanded NOTIFY notesExpandedChanged)
    Q_PROPERTY(QString ratio READ ratio NOTIFY ratioChanged)
    Q_PROPERTY(QVariant seconds READ secondsValue NOTIFY secondsChanged)
    Q_PROPERTY(bool showExamples READ showExamples WRITE setShowExamples NOTIFY showExamplesChanged)
    Q_PROPERTY(bool showTutorial READ showTutorial WRITE setShowTutorial NOTIFY showTutorialChanged)
    Q_PROPERTY(bool showSuggestions READ showSuggestions WRITE setShowSuggestions NOTIFY showSuggestionsChanged)
    Q_PROPERTY(QStringList ratioOptions READ ratioOptions CONSTANT)
    Q_PROPERTY(QVariantList durationOptions READ durationOptionValues CONSTANT)
    // Only the rows on screen get items: the service's list may be very long.
    Q_PROPERTY(StudioTemplateModel *suggestions READ suggestionModel CONSTANT)
    Q_PROPERTY(QString examplePrompt READ examplePrompt NOTIFY displayChanged)
    Q_PROPERTY(QUrl tutorialImage READ tutorialImage NOTIFY displayChanged)
    Q_PROPERTY(QUrl exampleImage READ exampleImage NOTIFY displayChanged)
    Q_PROPERTY(QString tutorialArt READ tutorialArt CONSTANT)
    Q_PROPERTY(QString exampleInputArt READ exampleInputArt CONSTANT)
    Q_PROPERTY(QString exampleInputCaption READ exampleInputCaption CONSTANT)
    Q_PROPERTY(QStringList notesLines READ notesLines CONSTANT)
    Q_PROPERTY(StudioQuote *quote READ quote CONSTANT)
    // The photos picker bound to `pick`: images only, one at a time.
    Q_PROPERTY(PhotoPicker *picker READ picker CONSTANT)
public:
    // Counted in Unicode scalars, not in QChars. The counter's text repeats this number.
    static constexpr int promptLimit = 200;
    // Passed to the image reader as the size limit before the picked photo is decoded.
    static constexpr int photoLimitMB = 5;

    // The tool is fixed for the life of the form, which is why poster, toolKey, the art names and
    // the notes can be CONSTANT properties.
    CreativeStudioForm(Session *session, StudioTool tool, QObject *parent = nullptr);
    ~CreativeStudioForm() override;

    // selectRatio accepts only entries of this list, so the strings serve as both the labels and
    // the stored values.
    static const QStringList &ratioOptions();
    // The seconds that selectSeconds accepts; durationOptionValues repacks them as a QVariantList
    // for QML.
    static const QList<int> &durationOptions();
    static QStringList notesLines(StudioTool tool);

    StudioTool tool() const noexcept { return m_tool; }
    bool poster() const noexcept { return m_tool == StudioTool::poster; }
    QString toolKey() const;
    QString prompt() const { return m_prompt; }
    // Always notifies, so a field showing more than was kept is put back.
    void setPrompt(const QString &value);
    QString counter() const;
    // Gives a null QImage when there is no picture; hasImage tells the two states apart.
    QImage image() const { return m_image.value_or(QImage()); }
    bool hasImage() const noexcept { return m_image.has_value(); }
    QString uploadError() const { return m_uploadError; }
    bool notesExpanded() const noexcept { return m_notesExpanded; }
    QString ratio() const { return m_ratio; }
    const std::optional<int> &seconds() const noexcept { return m_seconds; }
    // An invalid QVariant, undefined in QML, stands for "nothing chosen yet", so no real number
    // has to be set aside for it.
    QVariant secondsValue() const { return m_seconds ? QVariant(*m_seconds) : QVariant(); }
    bool showExamples() const noexcept { return m_showExamples; }
    void setShowExamples(bool show);
    bool showTutorial() const noexcept { return m_showTutorial; }
    void setShowTutorial(bool show);
    bool showSuggestions() const noexcept { return m_showSuggestions; }
    void setShowSuggestions(bool show);
    QVariantList durationOptionValues() const;
    // Builds the list afresh on each call. QML sees it through suggestionModel, which the
    // constructor fills and refills whenever the display changes.
    QList<FormsPrompt> suggestions() const;
    StudioTemplateModel *suggestionModel() const noexcept { return m_suggestions; }
    QString examplePrompt() const;
    QUrl tutorialImage() const;
    QUrl exampleImage() const;
    QString tutorialArt() const;
    QString exampleInputArt() const;
    QString exampleInputCaption() const;
    QStringList notesLines() const { return notesLines(m_tool); }
    StudioQuote *quote() const noexcept { return m_quote; }
    PhotoPicker *picker() const noexcept { return m_picker; }
    // "default" for the poster; the chosen seconds for motion, none before a choice.
    std::optional<QString> quoteVariant() const;
    const std::optional<PickedItem> &pick() const noexcept { return m_pick; }

    // Typing in the prompt field: keeps what fits with the cursor where the
    // user typed; returns that cursor.
    Q_INVOKABLE int typePrompt(const QString &text, int cursor);
    Q_INVOKABLE void appendSuggestion(const QString &text);
    Q_INVOKABLE void clearPrompt();
    Q_INVOKABLE void openSuggestions();
    Q_INVOKABLE void pickFile(const QString &pathOrUrl);
    // Stores the pick and, if the screen is showing, starts its load. The picture changes only
    // when that load succeeds.
    void setPick(const std::optional<PickedItem> &pick);
    Q_INVOKABLE void removePhoto();
    Q_INVOKABLE void selectRatio(const QString &ratio);
    Q_INVOKABLE void selectSeconds(int seconds);
    Q_INVOKABLE void toggleNotes();
    // Replaces the whole prompt with the example and closes the examples panel, unlike
    // appendSuggestion, which adds to what is there.
    Q_INVOKABLE void applyExample();
    Q_INVOKABLE void closeExamples();
    Q_INVOKABLE void closeTutorial();
    Q_INVOKABLE void showWorks();
    // "开始生成": the service is not open, so it does nothing.
    Q_INVOKABLE void start() {}

    // Reads and decodes the current pick off the main thread, then sets either the image or the
    // upload error. Does nothing without a pick, and a cancelled run leaves both as they were.
    QCoro::Task<void> loadPick(CancelToken cancel = {});
    QCoro::Task<void> refreshDisplay(CancelToken cancel = {});

signals:
    void promptChanged();
    void imageChanged();
    void uploadErrorChanged();
    void notesExpandedChanged();
    void ratioChanged();
    void secondsChanged();
    void showExamplesChanged();
    void showTutorialChanged();
    void showSuggestionsChanged();
    void displayChanged();

protected:
    void onAppear() override;
    void onDisappear() override;

private:
    // Looks the tile up in the shared display each time instead of caching it, so a getter called
    // after displayChanged sees the refreshed content. Empty when the display has no tile for this
    // tool.
    std::optional<FormsTile> tile() const { return FormsDisplay::shared().tile(m_tool); }
    void setUploadError(const QString &error);
    void startPickLoad();
    QString pickKey() const;

    StudioTool m_tool;
    QString m_prompt;
    // The pick and the picture are kept apart: the pick is what the user chose last, the picture
    // is what last decoded, and they differ while a load runs or after one fails.
    std::optional<PickedItem> m_pick;
    std::optional<QImage> m_image;
    QString m_uploadError;
    bool m_notesExpanded = true;
    // Must be one of ratioOptions, or the form would open with no option selected.
    QString m_ratio = QStringLiteral("竖版");
    // Empty until the user chooses; for motion the quote then has no variant.
    std::optional<int> m_seconds;
    bool m_showExamples = false;
    bool m_showTutorial = false;
    bool m_showSuggestions = false;
    // The quote, picker and model are created with this form as their parent, so Qt deletes them
    // with it and the destructor does not.
    StudioQuote *m_quote;
    PhotoPicker *m_picker;
    StudioTemplateModel *m_suggestions;
    // Two separate tasks, so that starting a new photo load does not disturb a display refresh.
    KeyedTask m_pickTask;
    KeyedTask m_refreshTask;
};
