#pragma once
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

#include <functional>
#include <optional>

class Session;

// The story tool's form: characters (200 characters), plot (300), genre and
// target length, with templates, an example, a tutorial and the quote. It
// submits nothing; its link opens the local editor with the manuscript.
// Every limit here counts characters as the user sees them (graphemes).
class NovelStudioForm : public Screen {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Screens are made by the shell")
    Q_PROPERTY(QString characters READ characters WRITE setCharacters NOTIFY charactersChanged)
    Q_PROPERTY(QString charactersCounter READ charactersCounter NOTIFY charactersChanged)
    Q_PROPERTY(QString plot READ plot WRITE setPlot NOTIFY plotChanged)
    Q_PROPERTY(QString plotCounter READ plotCounter NOTIFY plotChanged)
    Q_PROPERTY(QString genre READ genre NOTIFY genreChanged)
    Q_PROPERTY(QStringList genres READ genres CONSTANT)
    Q_PROPERTY(QString length READ length WRITE setLength NOTIFY lengthChanged)
    Q_PROPERTY(QVariant lengthTier READ lengthTierValue NOTIFY lengthChanged)
    Q_PROPERTY(bool showNotes READ showNotes WRITE setShowNotes NOTIFY showNotesChanged)
    Q_PROPERTY(QStringList notes READ notes CONSTANT)
    // The raw value of the field whose template sheet is open; "" for none.
    Q_PROPERTY(QString templateField READ templateField NOTIFY templateChanged)
    Q_PROPERTY(QString templateTitle READ templateTitle NOTIFY templateChanged)
    // The open sheet's templates; only the rows on screen get items, as the
    // service's list may be very long.
    Q_PROPERTY(StudioTemplateModel *templates READ templateModel CONSTANT)
    Q_PROPERTY(bool showTutorial READ showTutorial WRITE setShowTutorial NOTIFY showTutorialChanged)
    Q_PROPERTY(bool showExample READ showExample WRITE setShowExample NOTIFY showExampleChanged)
    Q_PROPERTY(bool hasTutorial READ hasTutorial NOTIFY displayChanged)
    Q_PROPERTY(bool hasExample READ hasExample NOTIFY displayChanged)
    Q_PROPERTY(QUrl tutorialImage READ tutorialImage NOTIFY displayChanged)
    Q_PROPERTY(QUrl exampleImage READ exampleImage NOTIFY displayChanged)
    Q_PROPERTY(QString examplePrompt READ examplePrompt NOTIFY displayChanged)
    Q_PROPERTY(StudioQuote *quote READ quote CONSTANT)
public:
    // The two text fields; the raw value is also the label.
    enum class PromptField { characters, plot };
    static QString rawValue(PromptField field);
    static int limit(PromptField field);
    static QString placeholder(PromptField field);
    static QString builtInTemplate(PromptField field);

    NovelStudioForm(Session *session, QObject *parent = nullptr);
    ~NovelStudioForm() override;

    static const QStringList &genres();
    static QStringList notes();
    // "default" for 1..1000, "long" for 1001..10000, none otherwise; the
    // text must read as an ASCII decimal with an optional sign.
    static std::optional<QString> lengthTier(const QString &length);
    static QString manuscript(const QString &genre, const QString &characters, const QString &plot, const QString &length);
    // The first six number characters of the text.
    static QString filterLength(const QString &text);

    QString characters() const { return m_characters; }
    void setCharacters(const QString &value);
    QString charactersCounter() const;
    QString plot() const { return m_plot; }
    void setPlot(const QString &value);
    QString plotCounter() const;
    QString genre() const { return m_genre; }
    QString length() const { return m_length; }
    void setLength(const QString &value);
    std::optional<QString> lengthTier() const { return lengthTier(m_length); }
    QVariant lengthTierValue() const;
    bool showNotes() const noexcept { return m_showNotes; }
    void setShowNotes(bool show);
    const std::optional<PromptField> &templateSheet() const noexcept { return m_template; }
    QString templateField() const { return m_template ? rawValue(*m_template) : QString(); }
    QString templateTitle() const;
    QList<FormsPrompt> templates() const;
    StudioTemplateModel *templateModel() const noexcept { return m_templates; }
    bool showTutorial() const noexcept { return m_showTutorial; }
    void setShowTutorial(bool show);
    bool showExample() const noexcept { return m_showExample; }
    void setShowExample(bool show);
    bool hasTutorial() const;
    bool hasExample() const;
    QUrl tutorialImage() const;
    QUrl exampleImage() const;
    QString examplePrompt() const;
    StudioQuote *quote() const noexcept { return m_quote; }
    QString manuscript() const { return manuscript(m_genre, m_characters, m_plot, m_length); }

    // Typing in the two fields: each keeps what fits with the cursor where
    // the user typed, and returns that cursor.
    Q_INVOKABLE int typeCharacters(const QString &text, int cursor);
    Q_INVOKABLE int typePlot(const QString &text, int cursor);
    Q_INVOKABLE void toggleGenre(const QString &genre);
    // Opens the template sheet of the field with this raw value.
    Q_INVOKABLE void openTemplates(const QString &field);
    void openTemplates(PromptField field);
    Q_INVOKABLE void closeTemplates();
    Q_INVOKABLE void insertTemplate(int index);
    Q_INVOKABLE void applyExample();
    Q_INVOKABLE void showWorks();
    // "本机故事手稿": the local editor with the manuscript as it is now, as a
    // private stack entry (no route) with its own title.
    Q_INVOKABLE void openManuscript();
    Q_INVOKABLE void start() {}

    QCoro::Task<void> refreshDisplay(CancelToken cancel = {});

signals:
    void charactersChanged();
    void plotChanged();
    void genreChanged();
    void lengthChanged();
    void showNotesChanged();
    void templateChanged();
    void showTutorialChanged();
    void showExampleChanged();
    void displayChanged();

protected:
    void onAppear() override;
    void onDisappear() override;

private:
    std::optional<FormsTile> tile() const { return FormsDisplay::shared().tile(StudioTool::story); }

    QPointer<Session> m_session;
    QString m_characters;
    QString m_plot;
    QString m_genre;
    QString m_length = QStringLiteral("1000");
    bool m_showNotes = false;
    std::optional<PromptField> m_template;
    bool m_showTutorial = false;
    bool m_showExample = false;
    StudioQuote *m_quote;
    StudioTemplateModel *m_templates;
    KeyedTask m_refreshTask;
};
