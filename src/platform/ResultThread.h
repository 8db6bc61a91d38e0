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

inline constexpr std::chrono::milliseconds resultThreadEndGrace{100};

// The thread, its wake-ups and its stop, shared by every ResultThread whatever its result.
class ResultThreadCore {
public:
    // `run` is called on the thread for every request; `ready` on the main thread after a run
    // that finished.
    ResultThreadCore(QString label, std::function<void()> run);
    ResultThreadCore(const ResultThreadCore&) = delete;
    ResultThreadCore& operator=(const ResultThreadCore&) = delete;
    // As stop().
    ~ResultThreadCore();

    // Stops the thread: a requested run that has not started never starts, and nothing more is
    // posted to the main thread. A run in progress is given endGrace to end, and the thread is
    // joined when it does; otherwise the thread is abandoned (detached) in its run, which
    // may be a read that waits in the kernel for good (the command line of a process whose
    // memory map is locked). It ends on its own once that run returns. Later calls do nothing.
    void stop();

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
//
// Ending never waits on the work for long: a run that does not end within endGrace of the
// owner's going is abandoned in place (see ResultThreadCore::stop). So whatever the work
// touches must be its own: held by value or shared ownership in the work's closure, never a
// reference to the owner or to anything the owner destroys. An owner whose work can stop early
// sets a flag the work reads (held by shared ownership) before the thread is stopped.
template <typename Result> class ResultThread {
public:
    // How long ending waits for a run in progress before abandoning it.
    static constexpr std::chrono::milliseconds endGrace = detail::resultThreadEndGrace;

    ResultThread(QString label, std::function<Result()> work)
        : slot_(std::make_shared<Slot>()),
          core_(std::move(label), [slot = slot_, work = std::move(work)] {
              Result result = work();
              const std::lock_guard lock(slot->mutex);
              slot->newest = std::move(result);
          }) {}

    // Asks for a run; never waits. Nothing once stopped.
    void request() { core_.request(); }
    // Stops the thread before the owner goes, as ending does (see ResultThreadCore::stop).
    void stop() { core_.stop(); }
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
