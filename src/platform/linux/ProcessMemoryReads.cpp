#include "platform/linux/ProcessMemoryReads.h"

#include "platform/Log.h"

#include <condition_variable>
#include <exception>
#include <mutex>
#include <pthread.h>
#include <system_error>
#include <thread>

namespace morvanex::platform {

// One read: filled in by its thread, which shares it with the asker.
struct ProcessMemoryReads::Slot {
    std::mutex mutex;
    std::condition_variable cameBack;
    std::optional<QByteArray> answer; // set once the read came back
};

namespace {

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

} // namespace

ProcessMemoryReads::ProcessMemoryReads(Reader reader, std::chrono::milliseconds deadline,
                                       std::size_t mostOut)
    : reader_(std::move(reader)), deadline_(deadline), mostOut_(mostOut) {}

std::size_t ProcessMemoryReads::out() const {
    return out_->load();
}

std::optional<QByteArray> ProcessMemoryReads::read(std::int32_t pid, std::uint64_t startTime) {
    const std::pair key{pid, startTime};
    if (const auto known = entries_.find(key); known != entries_.end()) {
        known->second.asked = true;
        const std::lock_guard lock(known->second.slot->mutex);
        if (!known->second.slot->answer)
            return std::nullopt;
        std::optional<QByteArray> answer = std::move(known->second.slot->answer);
        entries_.erase(known);
        qCInfo(log::platform, "the memory of process %d was read after all", pid);
        return answer;
    }
    if (out_->load() >= mostOut_) {
        if (!saidFull_)
            qCWarning(log::platform,
                      "%llu reads of processes' memory are out; none starts until one comes back",
                      static_cast<unsigned long long>(out_->load()));
        saidFull_ = true;
        return std::nullopt;
    }
    saidFull_ = false;

    const auto slot = std::make_shared<Slot>();
    ++*out_;
    try {
        std::thread([slot, out = out_, reader = reader_, pid] {
            pthread_setname_np(pthread_self(), "memory read");
            QByteArray answer = readGuarded(reader, pid);
            {
                const std::lock_guard lock(slot->mutex);
                slot->answer = std::move(answer);
            }
            slot->cameBack.notify_all();
            --*out;
        }).detach();
    } catch (const std::system_error& error) {
        --*out_;
        qCWarning(log::platform, "no thread to read the memory of process %d: %s", pid,
                  error.what());
        return std::nullopt;
    }

    std::unique_lock lock(slot->mutex);
    if (slot->cameBack.wait_for(lock, deadline_, [&] { return slot->answer.has_value(); }))
        return std::move(slot->answer);
    lock.unlock();
    entries_.emplace(key, Entry{slot, true});
    qCInfo(log::platform,
           "the memory of process %d did not answer within %lld ms; it is not read again "
           "until that read comes back",
           pid, static_cast<long long>(deadline_.count()));
    return std::nullopt;
}

void ProcessMemoryReads::forgetUnasked() {
    for (auto entry = entries_.begin(); entry != entries_.end();) {
        bool cameBack = false;
        {
            const std::lock_guard lock(entry->second.slot->mutex);
            cameBack = entry->second.slot->answer.has_value();
        }
        if (!entry->second.asked && cameBack) {
            entry = entries_.erase(entry);
            continue;
        }
        entry->second.asked = false;
        ++entry;
    }
}

} // namespace morvanex::platform
