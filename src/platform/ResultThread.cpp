/*
 * Runs the core of a ResultThread: one std::thread waits on a condition variable for a request or
 * a stop, runs the work outside the lock, then posts to the main thread a call of whatever onReady
 * holds then. Core and thread share the State by shared_ptr, so a detached thread keeps it alive.
 * The requested flag folds repeated requests into one run, running marks a run in progress, and
 * stopping ends the loop. stop() waits at most resultThreadEndGrace for a run, then joins or
 * detaches.
 */
#include "platform/ResultThread.h"

#include "platform/Log.h"
#include "platform/MainQueue.h"

#include <condition_variable>
#include <exception>
#include <mutex>
#include <pthread.h>
#include <thread>

namespace morvanex::platform::detail {

struct ResultThreadCore::State {
    explicit State(QString name) : label(std::move(name)) {}

    const QString label;
    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    // A single flag: three request() calls before the thread wakes give one run.
    bool requested = false;
    bool running = false;
    bool stopping = false;
    std::function<void()> onReady; // guarded by mutex; copied out before it is called
    std::thread thread;            // touched by the owner only
};

namespace {

void runGuarded(const QString& label, const std::function<void()>& run) {
    try {
        run();
    } catch (const std::exception& error) {
        qCWarning(log::platform, "%s: a run failed: %s", qUtf8Printable(label), error.what());
    } catch (...) {
        qCWarning(log::platform, "%s: a run failed", qUtf8Printable(label));
    }
}

} // namespace

ResultThreadCore::ResultThreadCore(QString label, std::function<void()> run)
    : state_(std::make_shared<State>(std::move(label))) {
    // The thread shares the state: an abandoned thread may outlive the core (see stop()).
    // What it posts to the main thread holds the state weakly, and does nothing once the core
    // is gone.
    std::weak_ptr<State> weak = state_;
    state_->thread = std::thread([state = state_, weak, run = std::move(run)] {
        pthread_setname_np(pthread_self(), state->label.left(15).toUtf8().constData());
        std::unique_lock lock(state->mutex);
        for (;;) {
            // stopping is checked first, so a stop wins over a pending request.
            state->changed.wait(lock, [&] { return state->requested || state->stopping; });
            if (state->stopping)
                return;
            state->requested = false;
            state->running = true;
            // Unlocked during the run, so request(), busy() and stop() do not wait for the work.
            lock.unlock();
            runGuarded(state->label, run);
            lock.lock();
            state->running = false;
            // Wakes waitIdle and the bounded wait in stop().
            state->changed.notify_all();
            // The posted call reads onReady again on the main thread, so a later setOnReady or
            // stop() decides what runs.
            if (state->onReady)
                postToMain([weak] {
                    // An abandoned thread can keep the state alive past the core, but stop() has
                    // cleared onReady by then, so nothing is called.
                    const auto alive = weak.lock();
                    if (!alive)
                        return;
                    std::function<void()> onReady;
                    {
                        const std::lock_guard readyLock(alive->mutex);
                        // Copied under the lock and called after releasing it, so the callback may
                        // call setOnReady or request() without deadlock.
                        onReady = alive->onReady;
                    }
                    if (onReady)
                        onReady();
                });
        }
    });
}

ResultThreadCore::~ResultThreadCore() {
    stop();
}

void ResultThreadCore::stop() {
    std::unique_lock lock(state_->mutex);
    // A joined or detached thread is not joinable, so later calls return here.
    if (!state_->thread.joinable())
        return;
    state_->stopping = true;
    state_->requested = false;
    state_->onReady = nullptr; // nothing is posted for an owner that is going
    state_->changed.notify_all();
    // True at once when no run is in progress; otherwise waits up to 100 ms.
    const bool ended =
        state_->changed.wait_for(lock, resultThreadEndGrace, [&] { return !state_->running; });
    // Released before join: the thread needs the mutex to see stopping and return.
    lock.unlock();
    if (ended) {
        state_->thread.join();
        return;
    }
    qCInfo(log::platform,
           "%s: a run in progress did not end within %lld ms of its owner's going; it is left "
           "to end on its own",
           qUtf8Printable(state_->label), static_cast<long long>(resultThreadEndGrace.count()));
    state_->thread.detach();
}

void ResultThreadCore::request() {
    {
        const std::lock_guard lock(state_->mutex);
        // After stop() requests are ignored, so no run starts on a stopping thread.
        if (state_->stopping)
            return;
        state_->requested = true;
    }
    state_->changed.notify_all();
}

bool ResultThreadCore::busy() const {
    const std::lock_guard lock(state_->mutex);
    return state_->requested || state_->running;
}

bool ResultThreadCore::waitIdle(std::chrono::milliseconds bound) const {
    std::unique_lock lock(state_->mutex);
    return state_->changed.wait_for(lock, bound,
                                    [&] { return !state_->requested && !state_->running; });
}

void ResultThreadCore::setOnReady(std::function<void()> onReady) {
    const std::lock_guard lock(state_->mutex);
    state_->onReady = std::move(onReady);
}

} // namespace morvanex::platform::detail
