#pragma once
#include <QObject>
#include <QSizeF>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <limits>
#include <utility>

class Player;

// One playable address: a new object for each episode started. Its identity
// is the object itself, so whoever keeps one for a later identity check holds
// it in a QPointer (a player deletes the items it no longer plays).
class PlayerItem : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the model that plays it")
    Q_PROPERTY(QUrl url READ url CONSTANT)
    Q_PROPERTY(Status status READ status NOTIFY statusChanged)
    Q_PROPERTY(double duration READ duration NOTIFY durationChanged)
    Q_PROPERTY(QSizeF presentationSize READ presentationSize NOTIFY presentationSizeChanged)
public:
    enum class Status { Unknown, ReadyToPlay, Failed };
    Q_ENUM(Status)

    explicit PlayerItem(QUrl url, QObject *parent = nullptr);

    QUrl url() const { return m_url; }
    Status status() const noexcept { return m_status; }
    // Why the item failed; empty otherwise.
    QString errorString() const { return m_error; }
    // Seconds; NaN while unknown.
    double duration() const noexcept { return m_duration; }
    // The picture's size; empty while no picture is known.
    QSizeF presentationSize() const { return m_presentationSize; }

    // Ends its observation when dropped (or reset); move-only.
    class Observation {
    public:
        Observation() = default;
        explicit Observation(QMetaObject::Connection connection) : m_connection(std::move(connection)) {}
        Observation(Observation &&other) noexcept : m_connection(std::exchange(other.m_connection, {})) {}
        Observation &operator=(Observation &&other) noexcept
        {
            if (this != &other) {
                reset();
                m_connection = std::exchange(other.m_connection, {});
            }
            return *this;
        }
        Observation(const Observation &) = delete;
        Observation &operator=(const Observation &) = delete;
        ~Observation() { reset(); }
        void reset() { QObject::disconnect(m_connection); m_connection = {}; }
        bool isActive() const { return bool(m_connection); }

    private:
        QMetaObject::Connection m_connection;
    };

    // Calls `handler` with the status at once, then on every change, on the
    // main thread, for as long as the returned observation and `context` live.
    [[nodiscard]] Observation observeStatus(QObject *context, std::function<void(Status)> handler);

signals:
    void statusChanged(PlayerItem::Status status);
    void durationChanged();
    void presentationSizeChanged();

private:
    // Only the player that plays the item writes its state.
    friend class Player;
    void setStatus(Status status, const QString &error);
    void setDuration(double seconds);
    void setPresentationSize(const QSizeF &size);

    QUrl m_url;
    Status m_status = Status::Unknown;
    QString m_error;
    double m_duration = std::numeric_limits<double>::quiet_NaN();
    QSizeF m_presentationSize;
};
