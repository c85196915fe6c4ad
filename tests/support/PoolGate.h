#pragma once
#include <QCoreApplication>
#include <QSemaphore>
#include <QTest>
#include <QThreadPool>

#include <memory>

// Holds the thread pool from its making: while the gate is shut nothing
// started off the main thread runs; once it opens they run one at a time in
// the order they were started.
class PoolGate {
public:
    PoolGate() : m_pool(QThreadPool::globalInstance()), m_threads(m_pool->maxThreadCount())
    {
        m_pool->setMaxThreadCount(1);
        m_pool->start([open = m_open] { open->acquire(); });
    }
    ~PoolGate()
    {
        open();
        m_pool->waitForDone();
        m_pool->setMaxThreadCount(m_threads);
    }
    PoolGate(const PoolGate &) = delete;
    PoolGate &operator=(const PoolGate &) = delete;

    // Runs what waits so far and blocks the main thread until it has run:
    // its results are posted but not yet delivered.
    bool runQueued()
    {
        open();
        auto done = std::make_shared<QSemaphore>(0);
        m_pool->start([done] { done->release(); });
        return done->tryAcquire(1, 60000);
    }

    // Runs what waits so far and returns once its results have reached the
    // main thread: a marker behind them in the pool posts behind their results.
    bool settle()
    {
        open();
        auto arrived = std::make_shared<bool>(false);
        m_pool->start([arrived] {
            QMetaObject::invokeMethod(QCoreApplication::instance(), [arrived] { *arrived = true; }, Qt::QueuedConnection);
        });
        return QTest::qWaitFor([&] { return *arrived; }, 60000);
    }

    void open()
    {
        if (!m_opened) {
            m_opened = true;
            m_open->release();
        }
    }

private:
    QThreadPool *m_pool;
    int m_threads;
    std::shared_ptr<QSemaphore> m_open = std::make_shared<QSemaphore>(0);
    bool m_opened = false;
};
