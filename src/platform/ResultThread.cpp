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
    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    bool requested = false;
    bool running = false;
    bool stopping = false;
    std::function<void()> onReady; // guarded by mutex; copied out before it is called
    std::thread thread;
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
    : state_(std::make_shared<State>()) {
    // The thread ends before the core does, so it may hold the state by pointer; what it posts
    // to the main thread holds it weakly, and does nothing once the core is gone.
    std::weak_ptr<State> weak = state_;
    state_->thread = std::thread([state = state_.get(), weak, label, run = std::move(run)] {
        pthread_setname_np(pthread_self(), label.left(15).toUtf8().constData());
        std::unique_lock lock(state->mutex);
        for (;;) {
            state->changed.wait(lock, [&] { return state->requested || state->stopping; });
            if (state->stopping)
                return;
            state->requested = false;
            state->running = true;
            lock.unlock();
            runGuarded(label, run);
            lock.lock();
            state->running = false;
            state->changed.notify_all();
            if (state->onReady)
                postToMain([weak] {
                    const auto alive = weak.lock();
                    if (!alive)
                        return;
                    std::function<void()> onReady;
                    {
                        const std::lock_guard readyLock(alive->mutex);
                        onReady = alive->onReady;
                    }
                    if (onReady)
                        onReady();
                });
        }
    });
}

ResultThreadCore::~ResultThreadCore() {
    {
        const std::lock_guard lock(state_->mutex);
        state_->stopping = true;
        state_->onReady = nullptr; // nothing is posted for an owner that is going
    }
    state_->changed.notify_all();
    state_->thread.join();
}

void ResultThreadCore::request() {
    {
        const std::lock_guard lock(state_->mutex);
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
