#pragma once
#include "PhotoPicker.h"
#include "Screen.h"
#include "StudioTool.h"
#include "Tasks.h"

#include <QCoro/QCoroTask>
#include <QImage>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <memory>

class Session;

// The on-device studio's editor for one tool: photos from the picker, a
// title, a story and the tool's options; `make` checks them in a fixed order
// and renders the work with the engine, then opens its detail. The render is
// cancelled whenever the editor disappears; the photo import reruns each
// time it appears and whenever the picks change.
//
// The face tool has no controls of its own here: it is a single-photo
// picture tool ("素材", one photo, "作品名称").
class StudioEditor : public Screen {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Screens are made by the shell")
    Q_PROPERTY(QString toolRawValue READ toolRawValue CONSTANT)
    Q_PROPERTY(QString photoHeader READ photoHeader CONSTANT)
    Q_PROPERTY(bool showsPhotos READ showsPhotos CONSTANT)
    Q_PROPERTY(QString pickerLabel READ pickerLabel CONSTANT)
    Q_PROPERTY(int pickerLimit READ pickerLimit CONSTANT)
    Q_PROPERTY(QString titlePlaceholder READ titlePlaceholder CONSTANT)
    Q_PROPERTY(bool showsStory READ showsStory CONSTANT)
    Q_PROPERTY(bool showsStyle READ showsStyle CONSTANT)
    Q_PROPERTY(QStringList styleOptions READ styleOptions CONSTANT)
    Q_PROPERTY(QString layoutLabel READ layoutLabel CONSTANT)
    Q_PROPERTY(QStringList layoutOptions READ layoutOptions CONSTANT)
    Q_PROPERTY(bool showsSeconds READ showsSeconds CONSTANT)
    Q_PROPERTY(QStringList secondsOptions READ secondsOptions CONSTANT)
    Q_PROPERTY(bool showsRate READ showsRate CONSTANT)
    Q_PROPERTY(double rateFrom READ rateFrom CONSTANT)
    Q_PROPERTY(double rateTo READ rateTo CONSTANT)
    Q_PROPERTY(PhotoPicker *picker READ picker CONSTANT)
    Q_PROPERTY(QString workTitle READ fieldTitle WRITE setFieldTitle NOTIFY fieldTitleChanged)
    Q_PROPERTY(QString story READ story WRITE setStory NOTIFY storyChanged)
    Q_PROPERTY(QString style READ style WRITE setStyle NOTIFY styleChanged)
    Q_PROPERTY(QString layout READ layout WRITE setLayout NOTIFY layoutChanged)
    Q_PROPERTY(int seconds READ seconds WRITE setSeconds NOTIFY secondsChanged)
    Q_PROPERTY(double rate READ rate WRITE setRate NOTIFY rateChanged)
    Q_PROPERTY(QString rateCaption READ rateCaption NOTIFY rateChanged)
    Q_PROPERTY(QStringList imageSources READ imageSources NOTIFY imagesChanged)
    Q_PROPERTY(bool importing READ importing NOTIFY importingChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(QString message READ message NOTIFY messageChanged)
    Q_PROPERTY(QString makeLabel READ makeLabel NOTIFY busyChanged)
    Q_PROPERTY(bool canMake READ canMake NOTIFY canMakeChanged)
public:
    static constexpr double minimumRate = 0.32;
    static constexpr double maximumRate = 0.62;
    // The speech rate the platform starts from.
    static constexpr double defaultRate = 0.5;
    static constexpr qsizetype voiceLimit = 1000;

    StudioEditor(StudioTool tool, const QString &story, Session *session, QObject *parent = nullptr);
    ~StudioEditor() override;

    StudioTool tool() const noexcept { return m_tool; }
    QString toolRawValue() const { return StudioTools::rawValue(m_tool); }
    QString photoHeader() const;
    bool showsPhotos() const { return !photoHeader().isEmpty(); }
    QString pickerLabel() const;
    int pickerLimit() const;
    QString titlePlaceholder() const;
    bool showsStory() const;
    bool showsStyle() const;
    QStringList styleOptions() const;
    QString layoutLabel() const;
    QStringList layoutOptions() const;
    bool showsSeconds() const;
    QStringList secondsOptions() const;
    bool showsRate() const;
    double rateFrom() const { return minimumRate; }
    double rateTo() const { return maximumRate; }
    PhotoPicker *picker() const { return m_picker; }

    QString fieldTitle() const { return m_title; }
    void setFieldTitle(const QString &title);
    QString story() const { return m_story; }
    void setStory(const QString &story);
    QString style() const { return m_style; }
    void setStyle(const QString &style);
    QString layout() const { return m_layout; }
    void setLayout(const QString &layout);
    int seconds() const noexcept { return m_seconds; }
    void setSeconds(int seconds);
    double rate() const noexcept { return m_rate; }
    void setRate(double rate);
    // "语速 N%", N the rate × 200 cut toward zero.
    QString rateCaption() const { return rateCaption(m_rate); }
    static QString rateCaption(double rate);

    const QList<PhotoPick> &picks() const noexcept { return m_picks; }
    const QList<QImage> &images() const noexcept { return m_images; }
    QStringList imageSources() const;
    bool importing() const noexcept { return m_importing; }
    bool busy() const noexcept { return m_busy; }
    QString message() const { return m_message; }
    QString makeLabel() const;
    bool canMake() const noexcept { return !m_importing && !m_busy; }

    // User-perceived characters, an emoji sequence or a combined character counting once.
    static qsizetype perceivedLength(const QString &text);
    // The first failing check's text, or "" when the inputs may be made.
    static QString check(StudioTool tool, const QString &trimmedTitle, const QString &trimmedStory, qsizetype images);

    // The make button: checks, then the render in a task of its own.
    Q_INVOKABLE void make();
    // "我的作品": the account's job list.
    Q_INVOKABLE void openJobs();

    // The bodies of the two tasks, public for tests.
    QCoro::Task<void> importPhotos(CancelToken token);
    QCoro::Task<void> runMake(StudioTool tool, QString title, QString story, QList<QImage> images, CancelToken token);

    // The running render's cancel handle (tests); null before the first make.
    bool hasJob() const { return m_job != nullptr; }

signals:
    void fieldTitleChanged();
    void storyChanged();
    void styleChanged();
    void layoutChanged();
    void secondsChanged();
    void rateChanged();
    void imagesChanged();
    void importingChanged();
    void busyChanged();
    void messageChanged();
    void canMakeChanged();

protected:
    void onAppear() override;
    void onDisappear() override;

private:
    void startImport();
    void setImages(const QList<QImage> &images);
    void setImporting(bool importing);
    void setBusy(bool busy);
    void setMessage(const QString &message);

    StudioTool m_tool;
    PhotoPicker *m_picker;
    QList<PhotoPick> m_picks;
    QList<QImage> m_images;
    QString m_title;
    QString m_story;
    QString m_style;
    QString m_layout;
    int m_seconds = 3;
    double m_rate = defaultRate;
    bool m_importing = false;
    bool m_busy = false;
    QString m_message;
    std::unique_ptr<CancelSource> m_job;
    KeyedTask m_import;
    quint64 m_importRun = 0;
};
