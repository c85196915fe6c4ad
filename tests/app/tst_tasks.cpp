/*
 * Tests the app's coroutine helpers: cancellable sleeps, liveness checks, keyed tasks that replace
 * one another, detached tasks and results handed back from another thread. A CancelSource gives
 * out tokens, and cancelling it makes a sleep on such a token throw CancelledError, which unwinds
 * the coroutine. The tests follow this through local flags and counters that the coroutine bodies
 * write. Where a resumption may need the event loop, they wait with the QTRY macros or drive the
 * task with TaskRunner.
 */
#include "OffMain.h"
#include "TaskRunner.h"
#include "Tasks.h"

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QPromise>
#include <QtTest>

#include <memory>
#include <thread>

using namespace std::chrono_literals;

class TestTasks : public QObject {
    Q_OBJECT
private slots:
    void sleepEndsNormally()
    {
        bool done = false;
        // The pointer is a parameter, not a capture: parameters are copied into the coroutine
        // frame, while captures would die with this temporary lambda at the end of the statement.
        auto task = [](bool *done) -> QCoro::Task<void> {
            co_await sleepFor(5ms);
            *done = true;
        }(&done);
        QTRY_VERIFY(done);
    }

    void cancelWakesASleep()
    {
        CancelSource source;
        bool cancelled = false;
        bool finished = false;
        auto task = [](CancelToken token, bool *cancelled, bool *finished) -> QCoro::Task<void> {
            try {
                co_await sleepFor(1h, token);
            } catch (const CancelledError &) {
                *cancelled = true;
            }
            *finished = true;
        }(source.token(), &cancelled, &finished);
        // The body has already run up to its sleep here. With an hour to go, only the cancel below
        // can end it within the QTRY timeout.
        QVERIFY(!finished);
        source.cancel();
        QTRY_VERIFY(finished);
        QVERIFY(cancelled);
    }

    void sleepOnACancelledTokenFailsAtOnce()
    {
        CancelSource source;
        source.cancel();
        // The token is cancelled before the sleep begins, so the sleep has to look at the token's
        // state and not just wait for a later signal.
        QVERIFY_THROWS_EXCEPTION(CancelledError, TaskRunner::run(sleepFor(1h, source.token())));
    }

    void ensureAliveChecksOwnerAndToken()
    {
        auto *owner = new QObject;
        QPointer<QObject> weak(owner);
        CancelSource source;
        ensureAlive(weak, source.token());
        source.cancel();
        QVERIFY_THROWS_EXCEPTION(CancelledError, ensureAlive(weak, source.token()));
        delete owner;
        // No token is passed, so only the QPointer, cleared by the delete, can cause this throw.
        QVERIFY_THROWS_EXCEPTION(CancelledError, ensureAlive(weak));
    }

    void keyedTaskRestartsOnlyOnANewKey()
    {
        KeyedTask task;
        QList<CancelToken> tokens;
        int finished = 0;
        int ended = 0;
        auto body = [&](CancelToken token) -> QCoro::Task<void> {
            tokens.append(token);
            // The guard also runs when CancelledError unwinds the body, so ended counts every
            // exit, while finished counts only runs that slept to the end.
            const auto end = qScopeGuard([&ended] { ++ended; });
            co_await sleepFor(1h, token);
            ++finished;
        };
        task.start("a", body);
        task.start("a", body);
        QCOMPARE(tokens.size(), 1);
        QVERIFY(task.isRunning());
        task.start("b", body);
        QCOMPARE(tokens.size(), 2);
        QVERIFY(tokens.at(0).isCancelled());
        QVERIFY(!tokens.at(1).isCancelled());
        task.stop();
        QVERIFY(tokens.at(1).isCancelled());
        QVERIFY(!task.isRunning());
        QTRY_COMPARE(ended, 2); // both runs gave up their sleep
        QCOMPARE(finished, 0);
        // The same key starts again after a stop.
        task.start("b", body);
        QCOMPARE(tokens.size(), 3);
    }

    void keyedTaskFinishesAndCanRunAgain()
    {
        KeyedTask task;
        int runs = 0;
        auto body = [&](CancelToken token) -> QCoro::Task<void> {
            ++runs;
            co_await sleepFor(1ms, token);
        };
        task.start("k", body);
        QTRY_VERIFY(!task.isRunning());
        task.start("k", body);
        // Compared without waiting: start runs the body up to its first co_await before it
        // returns. A finished run no longer blocks its own key.
        QCOMPARE(runs, 2);
    }

    void destroyedKeyedTaskCancelsItsRun()
    {
        // These live outside the inner scope because the cancelled body may still write to them
        // after the KeyedTask is gone.
        CancelToken seen;
        bool resumed = false;
        bool ended = false;
        {
            KeyedTask task;
            task.start("k", [&](CancelToken token) -> QCoro::Task<void> {
                seen = token;
                const auto end = qScopeGuard([&ended] { ended = true; });
                co_await sleepFor(1h, token);
                resumed = true;
            });
        }
        QVERIFY(seen.isCancelled());
        QTRY_VERIFY(ended);
        QVERIFY(!resumed);
    }

    void spawnSwallowsEscapingFailures()
    {
        bool reached = false;
        spawn([&]() -> QCoro::Task<void> {
            co_await sleepFor(1ms);
            reached = true;
            // Nobody awaits this task, so the exception has no caller to reach. The test passes if
            // the process survives it.
            throw APIError("x");
        });
        QTRY_VERIFY(reached);
    }

    // A result worked out on another thread reaches its receiver on the
    // receiver's thread, and never a receiver deleted while the work ran.
    void handBackToLivingReceiversOnly_data()
    {
        QTest::addColumn<bool>("receiverLives");
        QTest::addColumn<bool>("cancelled");
        QTest::newRow("receiver alive") << true << false;
        QTest::newRow("receiver deleted meanwhile") << false << false;
        QTest::newRow("work cancelled") << true << true;
    }

    void handBackToLivingReceiversOnly()
    {
        QFETCH(bool, receiverLives);
        QFETCH(bool, cancelled);
        QPromise<int> promise;
        auto receiver = std::make_unique<QObject>();
        QList<int> values;
        QThread *deliveredOn = nullptr;
        handBackTo(receiver.get(), promise.future(), [&](int value) {
            values << value;
            deliveredOn = QThread::currentThread();
        });
        // The receiver goes before the worker starts, so the future is still unfinished when its
        // receiver dies.
        if (!receiverLives)
            receiver.reset();
        // Finished on another thread, as the thread pool's work is.
        std::thread worker([&promise, cancelled] {
            promise.start();
            if (cancelled)
                promise.future().cancel();
            else
                promise.addResult(7);
            promise.finish();
        });
        worker.join();
        // The watcher's hand-over is posted: let it through.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents();
        // Only the first row expects {7}; a dead receiver or a cancelled future must leave the
        // list empty.
        QCOMPARE(values, receiverLives && !cancelled ? QList<int>{7} : QList<int>{});
        if (!values.isEmpty())
            QCOMPARE(deliveredOn, QThread::currentThread());
    }
};

QTEST_GUILESS_MAIN(TestTasks)
#include "tst_tasks.moc"
