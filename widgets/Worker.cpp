/*
 * Runs one piece of work at a time on a std::thread and brings its results back through Qt's event
 * queue. start() gives each run its own State, shared by the thread and the closures it posts.
 * Progress, delivered functions and the closing signals go through post(), so they arrive in the
 * order sent.
 */
#include "widgets/Worker.h"

#include <QCoreApplication>
#include <QProgressBar>
#include <exception>
#include <utility>

namespace vellumark {

struct Worker::Task::State {
    std::atomic<bool> stop{false};
    int percent = -1; // touched by the work's thread only
};

bool Worker::Task::running() const
{
    return !m_state->stop;
}

bool Worker::Task::progress(std::uint64_t done, std::uint64_t total)
{
    if (m_state->stop)
        return false;
    if (total == 0)
        return true;
    // Capping done at total keeps the bar in range: 50 of 200 gives 25, 300 of 200 gives 100.
    const int percent = static_cast<int>((done < total ? done : total) * 100 / total);
    if (percent != m_state->percent) {
        m_state->percent = percent;
        m_owner->post(m_state, [owner = m_owner, percent] {
            if (owner->m_bar)
                owner->m_bar->setValue(percent);
            emit owner->progressChanged(percent);
        });
    }
    return true;
}

void Worker::Task::deliver(std::function<void()> fn)
{
    m_owner->post(m_state, std::move(fn));
}

Worker::Worker(QObject* parent) : QObject(parent) {}

Worker::~Worker()
{
    stop();
}

void Worker::setProgressBar(QProgressBar* bar)
{
    m_bar = bar;
    if (m_bar) {
        m_bar->setRange(0, 100);
        m_bar->setVisible(m_busy);
    }
}

void Worker::post(const std::shared_ptr<Task::State>& state, std::function<void()> fn)
{
    // Queued to this object: dropped with it, and after a stop.
    QMetaObject::invokeMethod(
        this, [state, fn = std::move(fn)] {
            // Tested when the closure runs, not when it is queued, so stop() also silences what is
            // already waiting.
            if (!state->stop)
                fn();
        },
        Qt::QueuedConnection);
}

void Worker::start(std::function<void(Task&)> work)
{
    stop();
    // Closures left from an earlier run keep that run's state, whose flag stays true, so they
    // cannot act on this one.
    auto state = std::make_shared<Task::State>();
    m_state = state;
    m_busy = true;
    if (m_bar) {
        m_bar->setValue(0);
        m_bar->show();
    }
    m_thread = std::thread([this, state, work = std::move(work)] {
        Task task(this, state);
        // Nothing may escape the thread: an exception there ends the program.
        try {
            work(task);
            post(state, [this] { end(); emit finished(); });
        } catch (const std::exception& e) {
            const QString what = QString::fromUtf8(e.what());
            post(state, [this, what] { end(); emit failed(what); emit finished(); });
        } catch (...) {
            post(state, [this] { end(); emit failed(QStringLiteral("未知错误")); emit finished(); });
        }
    });
}

void Worker::end()
{
    m_busy = false;
    if (m_bar)
        m_bar->hide();
}

void Worker::stop()
{
    if (m_state)
        m_state->stop = true;
    // Destroying or assigning over a joinable std::thread ends the program, so start() and the
    // destructor come through here first.
    if (m_thread.joinable())
        m_thread.join();
    m_busy = false;
}

void Worker::waitUntilFinished()
{
    if (m_thread.joinable())
        m_thread.join();
    // After the join the closures are already queued; this runs them without an event loop.
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
}

} // namespace vellumark
