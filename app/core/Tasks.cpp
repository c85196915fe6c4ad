#include "Tasks.h"

#include <QCoro/QCoroSignal>
#include <QTimer>

void CancelState::cancel()
{
    if (m_cancelled.exchange(true, std::memory_order_acq_rel))
        return;
    emit cancelled();
}

ChildCancel::ChildCancel(const CancelToken &parent)
{
    if (parent.isCancelled()) {
        m_source.cancel();
        return;
    }
    if (CancelState *notifier = parent.notifier()) {
        // The child's own state is the context: the link goes with it.
        QObject::connect(notifier, &CancelState::cancelled, m_source.token().notifier(), &CancelState::cancel);
    }
}

namespace {
// One signal that fires for whichever comes first: the timer or the cancel.
class Wakeup : public QObject {
    Q_OBJECT
signals:
    void fired();
};
}

QCoro::Task<void> sleepFor(std::chrono::milliseconds duration, CancelToken token)
{
    token.throwIfCancelled();
    Wakeup wakeup;
    QTimer timer;
    timer.setSingleShot(true);
    // Waits are short and some are mandated to the millisecond (the feed's
    // pause): a coarse timer would end them up to 5% late.
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, &wakeup, &Wakeup::fired);
    if (auto *notifier = token.notifier())
        QObject::connect(notifier, &CancelState::cancelled, &wakeup, &Wakeup::fired);
    timer.start(duration);
    co_await qCoro(&wakeup, &Wakeup::fired);
    token.throwIfCancelled();
}

void spawn(std::function<QCoro::Task<void>()> body)
{
    [](std::function<QCoro::Task<void>()> run) -> QCoro::Task<void> {
        try {
            co_await run();
        } catch (...) {
        }
    }(std::move(body));
}

KeyedTask::~KeyedTask()
{
    stop();
}

void KeyedTask::start(const QString &key, Body body)
{
    if (m_running && key == m_key)
        return;
    stop();
    m_key = key;
    m_source = std::make_unique<CancelSource>();
    m_running = true;
    const quint64 mine = ++*m_generation;
    auto generation = m_generation;
    bool *running = &m_running;
    CancelToken token = m_source->token();
    [](Body run, CancelToken token, std::shared_ptr<quint64> generation, quint64 mine, bool *running) -> QCoro::Task<void> {
        try {
            co_await run(token);
        } catch (...) {
        }
        // The KeyedTask may be gone; the generation counter outlives it and
        // tells whether this run is still the current one.
        if (*generation == mine && !token.isCancelled())
            *running = false;
    }(std::move(body), token, generation, mine, running);
}

void KeyedTask::stop()
{
    if (m_source)
        m_source->cancel();
    m_source.reset();
    m_running = false;
    ++*m_generation;
}

#include "Tasks.moc"
