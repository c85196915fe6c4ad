#include "ProgressSaves.h"

#include "API.h"
#include "SessionKey.h"

#include <QCoro/QCoroSignal>
#include <QObject>
#include <QQueue>

namespace {
class Drained : public QObject {
    Q_OBJECT
signals:
    void drained();
};
}

struct ProgressSaves::State {
    struct Save {
        QJsonObject body;
        QString token;
    };
    QQueue<Save> queue;
    bool running = false;
    Drained signal;
};

namespace {
// Holds the state itself, so it runs on after every ProgressSaves is gone.
QCoro::Task<void> pump(std::shared_ptr<ProgressSaves::State> state)
{
    while (!state->queue.isEmpty()) {
        const ProgressSaves::State::Save save = state->queue.dequeue();
        if (save.token.isEmpty())
            continue;
        // Compared and sent in the same turn: the request takes its header
        // from the token read here, not from a later one.
        if (SessionKey::current().value_or(QString()) != save.token)
            continue;
        try {
            co_await API::request(QStringLiteral("/progress"), API::defaultQuery, QStringLiteral("POST"), save.body);
        } catch (...) {
            // A lost save is not shown; the next one carries a newer position.
        }
    }
    state->running = false;
    emit state->signal.drained();
}
}

ProgressSaves::ProgressSaves() : m_state(std::make_shared<State>()) {}

void ProgressSaves::enqueue(QJsonObject body, QString token)
{
    m_state->queue.enqueue({std::move(body), std::move(token)});
    if (m_state->running)
        return;
    m_state->running = true;
    pump(m_state);
}

bool ProgressSaves::isIdle() const
{
    return !m_state->running;
}

QCoro::Task<void> ProgressSaves::idle() const
{
    auto state = m_state;
    while (state->running)
        co_await qCoro(&state->signal, &Drained::drained);
}

#include "ProgressSaves.moc"
