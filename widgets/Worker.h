#pragma once
// The one way a window runs a long computation (hashes, scans, searches,
// comparisons, signature checks): on a thread of its own, with progress in a
// bar, stopped when the window closes, its results handed to the GUI thread,
// and an exception shown as one line instead of ending the program. The GUI
// thread never waits on a whole-file pass.

#include <QObject>
#include <QPointer>
#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

class QProgressBar;

namespace vellumark {

class Worker final : public QObject {
    Q_OBJECT
public:
    // What the work sees on its thread. It reads only what it was given (a
    // shared layout, copies): never the window.
    class Task {
    public:
        // False once the window asked the work to stop; the work then returns soon.
        bool running() const;
        // Reports done of total; false once stopped. Cheap enough to call
        // every block: only a change of the percentage reaches the GUI.
        bool progress(std::uint64_t done, std::uint64_t total);
        // Runs fn on the GUI thread, in the order delivered, unless the work
        // was stopped before it gets there.
        void deliver(std::function<void()> fn);

    private:
        friend class Worker;
        struct State;
        Task(Worker* owner, std::shared_ptr<State> state) : m_owner(owner), m_state(std::move(state)) {}
        Worker* m_owner;
        std::shared_ptr<State> m_state;
    };

    explicit Worker(QObject* parent = nullptr);
    // Stops the work and waits for its thread: hold the worker as the
    // window's last member, so that it goes first.
    ~Worker() override;

    // The bar that shows the progress: reset when work starts, hidden when
    // it ends.
    void setProgressBar(QProgressBar* bar);
    // Starts `work` on a new thread; work still running is stopped first.
    void start(std::function<void(Task&)> work);
    // Asks the work to stop and waits for it; what it delivers after that is dropped.
    void stop();
    // Work has started and has not yet finished or failed.
    bool busy() const { return m_busy; }
    // Waits for the work and runs what it delivered, for callers that cannot
    // run an event loop until then (tests, a window closing).
    void waitUntilFinished();

signals:
    void progressChanged(int percent);
    // The work threw: one line saying what.
    void failed(const QString& what);
    // After everything the work delivered, whether it failed or not; not
    // after a stop.
    void finished();

private:
    void post(const std::shared_ptr<Task::State>& state, std::function<void()> fn);
    void end();

    std::shared_ptr<Task::State> m_state;
    std::thread m_thread;
    QPointer<QProgressBar> m_bar;
    bool m_busy = false;
};

} // namespace vellumark
