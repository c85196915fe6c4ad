#pragma once
#include "PhotoPicker.h"
#include "Tasks.h"

#include <QCoro/QCoroTask>
#include <QImage>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <atomic>
#include <memory>
#include <optional>

// A picked file as the slots see it: where it is and what its content is.
struct PickedItem {
    QString path;
    bool image = false;
    bool movie = false;
    // MPEG-4 or QuickTime: the only movies the slot imports.
    bool mp4OrMov = false;
    quint64 id = 0;

    static PickedItem fromFile(const QString &path);
};

// One media slot of the face-swap form: the source slot takes a photo or a
// short video, the target slot a photo. Its loader is keyed by the pick.
class FaceSlot : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by its form")
    Q_PROPERTY(bool source READ source CONSTANT)
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString hint READ hint CONSTANT)
    Q_PROPERTY(QString placeholderIcon READ placeholderIcon CONSTANT)
    Q_PROPERTY(QImage preview READ preview NOTIFY previewChanged)
    Q_PROPERTY(bool hasPreview READ hasPreview NOTIFY previewChanged)
    Q_PROPERTY(QVariant duration READ durationValue NOTIFY previewChanged)
    Q_PROPERTY(QString durationCaption READ durationCaption NOTIFY previewChanged)
    Q_PROPERTY(QString message READ message NOTIFY messageChanged)
    // The photos picker bound to `item`: images, or images and videos for the source.
    Q_PROPERTY(PhotoPicker *picker READ picker CONSTANT)
public:
    FaceSlot(bool source, QObject *parent = nullptr);
    ~FaceSlot() override;

    bool source() const noexcept { return m_source; }
    QString title() const;
    QString hint() const;
    QString placeholderIcon() const;
    QImage preview() const { return m_preview.value_or(QImage()); }
    bool hasPreview() const noexcept { return m_preview.has_value(); }
    const std::optional<double> &duration() const noexcept { return m_duration; }
    QVariant durationValue() const { return m_duration ? QVariant(*m_duration) : QVariant(); }
    // "视频首帧 · 12.3 秒", one decimal in the user's locale; "" without a video.
    QString durationCaption() const;
    QString message() const { return m_message; }
    PhotoPicker *picker() const noexcept { return m_picker; }
    const std::optional<PickedItem> &item() const noexcept { return m_item; }

    // Whether this slot imports the item as a video.
    bool importsAsVideo(const PickedItem &item) const;

    Q_INVOKABLE void pickFile(const QString &pathOrUrl);
    void pick(const std::optional<PickedItem> &item);
    Q_INVOKABLE void reset();

    void appear();
    void disappear();

    QCoro::Task<void> load(CancelToken cancel = {});

signals:
    void previewChanged();
    void messageChanged();

private:
    QString itemKey() const;
    void startLoad();
    void setMessage(const QString &message);

    bool m_source;
    PhotoPicker *m_picker;
    std::optional<PickedItem> m_item;
    std::optional<QImage> m_preview;
    std::optional<double> m_duration;
    QString m_message;
    bool m_appeared = false;
    KeyedTask m_loadTask;
    // Tells a running import on the thread pool to stop.
    std::shared_ptr<std::atomic_bool> m_importCancel;
};
