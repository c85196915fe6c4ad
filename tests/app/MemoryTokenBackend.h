/*
 * Keeps one token in a member for as long as the object lives. Removals and additions are logged
 * in call order, while reading leaves no entry.
 */
#pragma once
#include "SessionKey.h"

#include <QStringList>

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
    // Not owned and may be null, which turns logging off.
    QStringList *m_log;
    std::optional<QByteArray> m_data;
};
