#pragma once
#include "SessionKey.h"

#include <QSemaphore>
#include <QStringList>

#include <memory>

// A token store in memory that records what is asked of it.
class MemoryTokenBackend : public TokenBackend {
public:
    explicit MemoryTokenBackend(QStringList *log = nullptr) : m_log(log) {}
    std::optional<QByteArray> find() override { return m_data; }
    void remove() override
    {
        if (m_log)
            m_log->append("store.remove");
        m_data.reset();
    }
    bool add(const QByteArray &data) override
    {
        if (m_log)
            m_log->append("store.add " + QString::fromUtf8(data));
        m_data = data;
        return true;
    }

private:
    QStringList *m_log;
    std::optional<QByteArray> m_data;
};

// A store whose reads answer only once the test opens the gate (or never,
// as a keychain waiting on a prompt nobody answers).
class GatedTokenBackend : public TokenBackend {
public:
    explicit GatedTokenBackend(std::optional<QByteArray> data, std::shared_ptr<QSemaphore> gate)
        : m_data(std::move(data)), m_gate(std::move(gate))
    {
    }
    std::optional<QByteArray> find() override
    {
        m_gate->acquire();
        m_gate->release();
        return m_data;
    }
    void remove() override { m_data.reset(); }
    bool add(const QByteArray &data) override
    {
        m_data = data;
        return true;
    }

private:
    std::optional<QByteArray> m_data;
    std::shared_ptr<QSemaphore> m_gate;
};
