#pragma once

#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace morvanex::platform {

namespace detail {

// The thread, its wake-ups and its stop, shared by every ResultThread whatever its result.
class ResultThreadCore {
public:
    // `run` is called on the thread for every request; `ready` on the main thread after a run
    // that finished.
    ResultThreadCore(QString label, std::function<void()> run);
    ResultThreadCore(const ResultThreadCore&) = delete;
    ResultThreadCore& operator=(const ResultThreadCore&) = delete;
    // Stops the thread: a requested run that has not started never starts, one in progress is
    // waited for (work that may hang in the kernel does not belong here: it runs in a child
    // process).
    ~ResultThreadCore();

    void request();
    bool busy() const;
    // Waits at most `bound` until no run is requested or in progress; whether none is.
    bool waitIdle(std::chrono::milliseconds bound) const;
    void setOnReady(std::function<void()> onReady);

private:
    struct State;
    std::shared_ptr<State> state_;
};

} // namespace detail

// Work whose cost grows with the machine, or that waits on the kernel, done on a thread of its
// own so the event loop never waits for it: the main thread asks for a run and carries on, and
// takes the newest finished result on a later tick. Requests made while a run is queued or in
// progress are one request. The work owns what it reads (it is called on the thread only,
// never concurrently with itself); results cross threads by value.
template <typename Result> class ResultThread {
public:
    ResultThread(QString label, std::function<Result()> work)
        : slot_(std::make_shared<Slot>()),
          core_(std::move(label), [slot = slot_, work = std::move(work)] {
              Result result = work();
              const std::lock_guard lock(slot->mutex);
              slot->newest = std::move(result);
          }) {}

    // Asks for a run; never waits.
    void request() { core_.request(); }
    // The newest finished result not taken yet; never waits.
    std::optional<Result> take() {
        const std::lock_guard lock(slot_->mutex);
        return std::exchange(slot_->newest, std::nullopt);
    }
    // Waits at most `bound` for the run requested or in progress, then take(). Only for the
    // first reading of a mode that prints once and ends, never inside the event loop's ticks.
    std::optional<Result> waitAndTake(std::chrono::milliseconds bound) {
        core_.waitIdle(bound);
        return take();
    }
    // Whether a run is requested or in progress.
    bool busy() const { return core_.busy(); }
    // Called on the main thread after each finished run, while this object lives.
    void setOnReady(std::function<void()> onReady) { core_.setOnReady(std::move(onReady)); }

private:
    struct Slot {
        std::mutex mutex;
        std::optional<Result> newest;
    };
    std::shared_ptr<Slot> slot_;
    detail::ResultThreadCore core_; // declared last: its thread stops before the slot goes
};

} // namespace morvanex::platform
