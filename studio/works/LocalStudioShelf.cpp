/*
 * Lists the works stored on this device and opens them or the local editors. Each appearance
 * starts load(), which hands the disk work to the thread pool and returns to this object to store
 * the rows or the error. Leaving the screen stops the load through its token.
 */
#include "LocalStudioShelf.h"

#include "Errors.h"
#include "Navigation.h"
#include "OffMain.h"
#include "Route.h"
#include "StudioMedia.h"
#include "StudioTool.h"

#include <QLocale>
#include <QPointer>

#include <atomic>
#include <memory>

LocalStudioShelf::LocalStudioShelf(QObject *parent)
    : Screen(QStringLiteral("LocalStudioShelf"), QUrl(QStringLiteral("qrc:/Pomelaro/Studio/works/ShelfPage.qml")), parent)
{
    setTitle(QStringLiteral("本机作品"));
    setHidesTabBar(true);
}

QString LocalStudioShelf::statusLine() const
{
    if (!m_error.isEmpty())
        return m_error;
    // Needs m_listed, so the empty text does not show before a first listing has succeeded.
    return m_listed && m_items.isEmpty() ? QStringLiteral("暂无本机作品") : QString();
}

QString LocalStudioShelf::caption(const StudioWork &work)
{
    return work.tool + QStringLiteral(" · ") + QLocale().toString(work.dateTime().toLocalTime(), QLocale::ShortFormat);
}

QVariantList LocalStudioShelf::rows() const
{
    QVariantList list;
    for (const StudioWork &work : m_items)
        list.append(QVariantMap{{QStringLiteral("id"), work.idText()},
                                {QStringLiteral("title"), work.title},
                                {QStringLiteral("caption"), caption(work)}});
    return list;
}

QCoro::Task<void> LocalStudioShelf::load(CancelToken token)
{
    QPointer<LocalStudioShelf> self(this);
    // Seeded with the token's present state, since a cancellation before the connection below
    // would send no further signal.
    setLoading(true);
    // The worker polls a flag of its own: the token's state belongs to this thread.
    auto stop = std::make_shared<std::atomic_bool>(token.isCancelled());
    if (CancelState *notifier = token.notifier())
        QObject::connect(notifier, &CancelState::cancelled, notifier, [stop] { stop->store(true); });
    // Captures only the shared flag, not the shelf, so the worker may outlive the screen.
    auto work = [stop]() {
        const auto stopped = [stop] { return stop->load(); };
        // Makes a killed process left behind go with the listing, off the main thread.
        StudioMedia::removeHalfMade(stopped);
        return StudioWork::list(stopped);
    };
    QFuture<OffMainOutcome<QList<StudioWork>>> future = runOffMain<QList<StudioWork>>(std::move(work));
    OffMainOutcome<QList<StudioWork>> outcome = co_await future;
    // The shelf may be gone or have left the screen during the wait. A cancelled load touches
    // nothing, loading included; onDisappear() resets that.
    if (!self || token.isCancelled())
        co_return;
    try {
        self->m_items = valueOf(std::move(outcome));
        self->m_error.clear();
        self->m_listed = true;
        emit self->itemsChanged();
    } catch (...) {
        // m_items and m_listed keep their values, so earlier rows stay visible under the error.
        self->m_error = describeFailure(std::current_exception());
    }
    self->setLoading(false);
}

void LocalStudioShelf::setLoading(bool loading)
{
    // Emits even when the flag is unchanged, because statusChanged also announces the error and
    // the status line.
    m_loading = loading;
    emit statusChanged();
}

void LocalStudioShelf::onAppear()
{
    // The counter gives each appearance a new key, "1", then "2", so that every one lists afresh.
    m_load.start(QString::number(++m_appearances), [this](CancelToken token) { return load(token); });
}

void LocalStudioShelf::onDisappear()
{
    m_load.stop();
    if (m_loading)
        setLoading(false);
}

void LocalStudioShelf::openPosterEditor()
{
    // Goes by the job route, which opens the local editor; StudioDestination would send poster to
    // its server form.
    if (Navigation *nav = navigation())
        nav->push(Route::job(StudioTools::rawValue(StudioTool::poster)));
}

void LocalStudioShelf::openMotionEditor()
{
    if (Navigation *nav = navigation())
        nav->push(Route::job(StudioTools::rawValue(StudioTool::motion)));
}

void LocalStudioShelf::openWork(int row)
{
    // The row comes from the page, so it is checked against the current list.
    if (row < 0 || row >= m_items.size())
        return;
    if (Navigation *nav = navigation())
        nav->push(Route::work(m_items.at(row)));
}
