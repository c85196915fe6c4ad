#pragma once
#include <QString>

class QFileDevice;
#include <exception>

// Every failure that reaches a screen is one of these. Screens show
// localizedDescription(); a cancellation is never shown.
class Failure : public std::exception {
public:
    enum class Kind { Api, Transport, Platform, Cancelled };
    virtual Kind kind() const noexcept = 0;
    virtual QString localizedDescription() const = 0;
    const char *what() const noexcept override;

private:
    mutable QByteArray m_what;
};

// The app's own error: its message is the text shown to the user.
class APIError final : public Failure {
public:
    explicit APIError(QString message) : m_message(std::move(message)) {}
    Kind kind() const noexcept override { return Kind::Api; }
    QString localizedDescription() const override { return m_message; }
    const QString &message() const noexcept { return m_message; }

private:
    QString m_message;
};

// A failure of the transfer itself (no network, TLS, time-out), carrying the
// network layer's own description.
class TransportError final : public Failure {
public:
    TransportError(int code, QString description) : m_code(code), m_description(std::move(description)) {}
    Kind kind() const noexcept override { return Kind::Transport; }
    QString localizedDescription() const override { return m_description; }
    int code() const noexcept { return m_code; }

private:
    int m_code;
    QString m_description;
};

// A failure of a local facility (files, encoders, audio files), carrying
// a Chinese description (see fileFailureText): the system's own are English.
class PlatformError final : public Failure {
public:
    explicit PlatformError(QString description) : m_description(std::move(description)) {}
    Kind kind() const noexcept override { return Kind::Platform; }
    QString localizedDescription() const override { return m_description; }

private:
    QString m_description;
};

class CancelledError final : public Failure {
public:
    Kind kind() const noexcept override { return Kind::Cancelled; }
    QString localizedDescription() const override;
};

// The Chinese text for a failed file operation from the system's error
// number (errno right after the call; 0 when there is none): strerror() and
// QFileDevice::errorString() follow the system's language, not the app's.
QString fileFailureText(int code);
// The same for a file device that failed, `code` being errno taken right
// after the failing call; without one the device's error kind decides.
QString fileFailureText(const QFileDevice &file, int code);

// Helpers for catch (...) blocks.
bool isCancellation(std::exception_ptr error);
QString describeFailure(std::exception_ptr error);
