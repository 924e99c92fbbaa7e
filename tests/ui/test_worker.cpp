// The kit's worker: progress reaches the bar, results arrive on the GUI
// thread in order, an exception becomes one line, and a window that goes
// away stops its work without waiting for the whole pass.
#include <QApplication>
#include <QProgressBar>
#include <QThread>
#include <QtTest/QSignalSpy>
#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "tests/support/UiTest.h"
#include "widgets/Worker.h"

namespace vellumark::test {
namespace {

// Each test hands a Worker a lambda that reports through its Task, then checks captured locals and
// signal counts once the work has ended. Two tests end it with waitUntilFinished, after which
// results and signals are expected to be in. The last one also ends work by destroying the worker
// and by starting new work over it.
class WorkerTest : public UiTest {};

TEST_F(WorkerTest, DeliversProgressAndResultsOnTheGuiThread)
{
    QProgressBar bar;
    Worker worker;
    worker.setProgressBar(&bar);
    QSignalSpy finished(&worker, &Worker::finished);
    QSignalSpy failed(&worker, &Worker::failed);
    std::vector<int> got;
    bool onGuiThread = true;
    worker.start([&](Worker::Task& task) {
        for (int i = 1; i <= 4; ++i) {
            EXPECT_TRUE(task.progress(static_cast<std::uint64_t>(i), 4));
            // i is captured by value because the loop may have moved on by the time the GUI thread
            // runs this; a reference could push a later number.
            task.deliver([&, i] {
                onGuiThread = onGuiThread && QThread::currentThread() == qApp->thread();
                got.push_back(i);
            });
        }
    });
    // Checked before any wait, so start itself must mark the worker busy and show the bar.
    EXPECT_TRUE(worker.busy());
    EXPECT_FALSE(bar.isHidden());
    worker.waitUntilFinished();
    EXPECT_EQ(got, (std::vector<int>{1, 2, 3, 4}));
    EXPECT_TRUE(onGuiThread);
    // The last report was 4 of 4, which is 100 percent.
    EXPECT_EQ(bar.value(), 100);
    EXPECT_TRUE(bar.isHidden());
    EXPECT_EQ(finished.count(), 1);
    EXPECT_EQ(failed.count(), 0);
    EXPECT_FALSE(worker.busy());
}

TEST_F(WorkerTest, AnExceptionIsOneLine)
{
    struct Case {
        const char* name;
        std::function<void()> thrower;
        QString line;
    };
    const Case cases[] = {
        {"standard", [] { throw std::runtime_error("表太长"); }, QStringLiteral("表太长")},
        {"bad_alloc", [] { throw std::bad_alloc(); }, QStringLiteral("std::bad_alloc")},
        {"other", [] { throw 42; }, QStringLiteral("未知错误")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Worker worker;
        QSignalSpy failed(&worker, &Worker::failed);
        QSignalSpy finished(&worker, &Worker::finished);
        worker.start([&](Worker::Task&) { c.thrower(); });
        worker.waitUntilFinished();
        ASSERT_EQ(failed.count(), 1);
        EXPECT_EQ(failed.at(0).at(0).toString(), c.line);
        // finished also comes after a failure, so it alone does not mean success.
        EXPECT_EQ(finished.count(), 1);
    }
}

TEST_F(WorkerTest, GoingAwayStopsTheWorkAndDropsItsResults)
{
    std::atomic<bool> started{false};
    std::atomic<bool> sawStop{false};
    bool delivered = false;
    {
        // The inner scope destroys the worker mid-pass, while the flags its task writes by
        // reference live on.
        Worker worker;
        worker.start([&](Worker::Task& task) {
            started = true;
            // A whole-file pass that would take far longer than the test.
            for (int i = 0; i < 100000 && task.progress(static_cast<std::uint64_t>(i), 100000); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            // True only when a stop ended the loop; running out of steps would leave the task
            // running and this false.
            sawStop = !task.running();
            task.deliver([&] { delivered = true; });
        });
        // Without this wait the worker could go away before the task had begun, and sawStop would
        // stay false.
        while (!started)
            std::this_thread::yield();
    }
    // Gives a delivery still queued its chance to run; otherwise the check on delivered would
    // prove little.
    QCoreApplication::processEvents();
    EXPECT_TRUE(sawStop);
    EXPECT_FALSE(delivered);

    // A new start stops the work before it; only the last one's results arrive.
    Worker worker;
    std::vector<int> got;
    worker.start([&](Worker::Task& task) {
        // This loop has no end of its own: only the second start stops it.
        while (task.running())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // Delivered after the stop, so the 1 must be dropped and got holds just 2.
        task.deliver([&] { got.push_back(1); });
    });
    worker.start([&](Worker::Task& task) { task.deliver([&] { got.push_back(2); }); });
    worker.waitUntilFinished();
    EXPECT_EQ(got, (std::vector<int>{2}));
}

} // namespace
} // namespace vellumark::test
