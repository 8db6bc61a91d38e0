#include "platform/linux/ProcessMemoryReads.h"

#include "platform/Log.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <pthread.h>
#include <system_error>
#include <thread>

namespace morvanex::platform {

using std::chrono::steady_clock;

namespace {

// How many threads wait for a read between asks: one takes each read that answers; a thread
// whose late read comes back beyond this ends.
constexpr std::size_t keptWaiting = 1;

QByteArray readGuarded(const ProcessMemoryReads::Reader& reader, std::int32_t pid) {
    try {
        return reader(pid);
    } catch (const std::exception& error) {
        qCWarning(log::platform, "reading the memory of process %d failed: %s", pid, error.what());
    } catch (...) {
        qCWarning(log::platform, "reading the memory of process %d failed", pid);
    }
    return {};
}

long long wholeSeconds(steady_clock::duration duration) {
    return static_cast<long long>(
        std::chrono::duration_cast<std::chrono::seconds>(duration).count());
}

} // namespace

// One read: its process and, once it came back, its answer. Guarded by the readers' mutex.
struct ProcessMemoryReads::Read {
    std::int32_t pid = 0;
    std::optional<QByteArray> answer;
};

// The threads and what they share with the asker. Everything but the reader is guarded by the
// mutex, which lives as long as this does: as long as the asker or any thread holds it.
struct ProcessMemoryReads::Readers {
    explicit Readers(Reader read) : reader(std::move(read)) {}

    // A thread: makes `read`, then each read handed to it, until it is no longer wanted.
    static void serve(std::shared_ptr<Readers> readers, std::shared_ptr<Read> read);
    // Waits for a read handed over; nothing once the asker is gone.
    std::shared_ptr<Read> next();

    const Reader reader;
    std::mutex mutex;
    std::condition_variable handedOver;       // to the waiting threads: a read, or the end
    std::condition_variable cameBack;         // to the asker
    std::deque<std::shared_ptr<Read>> handed; // reads handed over, not yet taken by a thread
    std::size_t waiting = 0; // threads waiting for a read, less the reads handed to them
    std::size_t out = 0;     // reads started that have not come back
    bool ending = false;     // the asker is gone
};

void ProcessMemoryReads::Readers::serve(std::shared_ptr<Readers> readers,
                                        std::shared_ptr<Read> read) {
    pthread_setname_np(pthread_self(), "memory read");
    while (read) {
        QByteArray answer = readGuarded(readers->reader, read->pid);
        std::unique_lock lock(readers->mutex);
        read->answer = std::move(answer);
        read.reset();
        --readers->out;
        // Counted as waiting in the same step as the answer is given, so that the next ask
        // finds this thread, whether the asker waited for the answer or not.
        const bool stays = !readers->ending && readers->waiting < keptWaiting;
        if (stays)
            ++readers->waiting;
        lock.unlock();
        readers->cameBack.notify_all();
        if (!stays)
            return;
        read = readers->next();
    }
}

std::shared_ptr<ProcessMemoryReads::Read> ProcessMemoryReads::Readers::next() {
    std::unique_lock lock(mutex);
    handedOver.wait(lock, [&] { return ending || !handed.empty(); });
    if (ending)
        return nullptr;
    std::shared_ptr<Read> read = std::move(handed.front());
    handed.pop_front();
    return read;
}

ProcessMemoryReads::ProcessMemoryReads(Reader reader, std::chrono::milliseconds deadline,
                                       std::size_t mostOut, std::chrono::milliseconds stuckAfter)
    : readers_(std::make_shared<Readers>(std::move(reader))), deadline_(deadline),
      mostOut_(mostOut), stuckAfter_(stuckAfter) {}

ProcessMemoryReads::~ProcessMemoryReads() {
    {
        const std::lock_guard lock(readers_->mutex);
        readers_->ending = true;
    }
    readers_->handedOver.notify_all();
}

std::size_t ProcessMemoryReads::out() const {
    const std::lock_guard lock(readers_->mutex);
    return readers_->out;
}

bool ProcessMemoryReads::cameBack(const Entry& entry) const {
    const std::lock_guard lock(readers_->mutex);
    return entry.read->answer.has_value();
}

bool ProcessMemoryReads::stuck(const Entry& entry, steady_clock::time_point now) const {
    return now - entry.startedAt >= stuckAfter_ && !cameBack(entry);
}

void ProcessMemoryReads::sayIfStuck(const Key& key, Entry& entry, steady_clock::time_point now) {
    if (entry.saidStuck || !stuck(entry, now))
        return;
    entry.saidStuck = true;
    qCWarning(log::platform,
              "the memory of process %d has not answered for %lld s; it is not read again "
              "until that read comes back",
              key.first, wholeSeconds(now - entry.startedAt));
}

void ProcessMemoryReads::sayFull(std::size_t out, steady_clock::time_point now) {
    std::size_t stuckOut = 0;
    for (const auto& [key, entry] : entries_)
        stuckOut += stuck(entry, now) ? 1 : 0;
    // Reads that are merely slow fill the bound for a moment on a loaded machine; reads that
    // wait in the kernel for good fill it until their processes end.
    if (stuckOut > stuckWhenSaidFull_) {
        qCWarning(log::platform,
                  "%llu reads of processes' memory are out, %llu of them for %lld s or more; "
                  "none starts until one comes back",
                  static_cast<unsigned long long>(out), static_cast<unsigned long long>(stuckOut),
                  wholeSeconds(stuckAfter_));
        stuckWhenSaidFull_ = stuckOut;
    } else if (!saidFull_) {
        qCDebug(log::platform,
                "%llu reads of processes' memory are out; none starts until one comes back",
                static_cast<unsigned long long>(out));
    }
    saidFull_ = true;
}

std::optional<QByteArray> ProcessMemoryReads::read(std::int32_t pid, std::uint64_t startTime) {
    const Key key{pid, startTime};
    const steady_clock::time_point now = steady_clock::now();
    if (const auto known = entries_.find(key); known != entries_.end()) {
        known->second.asked = true;
        std::optional<QByteArray> answer;
        {
            const std::lock_guard lock(readers_->mutex);
            answer = std::exchange(known->second.read->answer, std::nullopt);
        }
        if (!answer) {
            sayIfStuck(key, known->second, now);
            return std::nullopt;
        }
        // The thread let go of the read when it answered: the entry holds it alone.
        entries_.erase(known);
        qCDebug(log::platform, "the memory of process %d was read after all", pid);
        return answer;
    }

    std::unique_lock lock(readers_->mutex);
    if (readers_->out >= mostOut_) {
        const std::size_t out = readers_->out;
        lock.unlock();
        sayFull(out, now);
        return std::nullopt;
    }
    saidFull_ = false;

    auto read = std::make_shared<Read>(Read{pid, std::nullopt});
    ++readers_->out;
    if (readers_->waiting > 0) {
        --readers_->waiting;
        readers_->handed.push_back(read);
        lock.unlock();
        readers_->handedOver.notify_one();
        lock.lock();
    } else {
        // No thread waits: the others are out on reads that did not come back.
        try {
            std::thread([readers = readers_, read] { Readers::serve(readers, read); }).detach();
        } catch (const std::system_error& error) {
            --readers_->out;
            lock.unlock();
            qCWarning(log::platform, "no thread to read the memory of process %d: %s", pid,
                      error.what());
            return std::nullopt;
        }
    }
    if (readers_->cameBack.wait_for(lock, deadline_, [&] { return read->answer.has_value(); }))
        return std::exchange(read->answer, std::nullopt);
    lock.unlock();
    entries_.emplace(key, Entry{read, true, now});
    qCDebug(log::platform,
            "the memory of process %d did not answer within %lld ms; it is not read again "
            "until that read comes back",
            pid, static_cast<long long>(deadline_.count()));
    return std::nullopt;
}

void ProcessMemoryReads::forgetUnasked() {
    const steady_clock::time_point now = steady_clock::now();
    std::size_t stuckOut = 0;
    for (auto entry = entries_.begin(); entry != entries_.end();) {
        if (cameBack(entry->second)) {
            if (!entry->second.asked) {
                entry = entries_.erase(entry);
                continue;
            }
        } else {
            sayIfStuck(entry->first, entry->second, now);
            stuckOut += entry->second.saidStuck ? 1 : 0;
        }
        entry->second.asked = false;
        ++entry;
    }
    // Once reads out for long came back, more of them filling the bound is news again.
    stuckWhenSaidFull_ = std::min(stuckWhenSaidFull_, stuckOut);
}

} // namespace morvanex::platform
