#include "platform/linux/ProcessMemoryReads.h"

#include "support/Wait.h"

#include <QByteArray>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <optional>

using morvanex::platform::ProcessMemoryReads;
using morvanex::test::waitUntil;
using namespace std::chrono_literals;

namespace {

// A reader whose reads wait until the gate opens, then answer "argv-<pid>-<n>" for the n-th
// read. Opens on destruction, so no read is left waiting.
struct Gate {
    struct State {
        std::mutex mutex;
        std::condition_variable opened;
        bool open = false;
        int reads = 0;
    };
    std::shared_ptr<State> state = std::make_shared<State>();

    ~Gate() { open(); }
    ProcessMemoryReads::Reader reader() const {
        return [state = state](std::int32_t pid) {
            std::unique_lock lock(state->mutex);
            const int read = ++state->reads;
            state->opened.wait(lock, [&] { return state->open; });
            return "argv-" + QByteArray::number(pid) + "-" + QByteArray::number(read);
        };
    }
    int reads() const {
        const std::lock_guard lock(state->mutex);
        return state->reads;
    }
    void open() {
        {
            const std::lock_guard lock(state->mutex);
            state->open = true;
        }
        state->opened.notify_all();
    }
};

// A read out is the only one of its process until it comes back, whatever is asked meanwhile
// and however many rounds pass; a later process under the same id is another process. An
// answer is handed out once: the next ask reads again.
TEST(ProcessMemoryReads, OneReadOfAProcessAtOnceAndEachAnswerHandedOutOnce) {
    Gate gate;
    ProcessMemoryReads reads(gate.reader(), 0ms);
    EXPECT_EQ(reads.read(7, 100), std::nullopt);
    EXPECT_EQ(reads.out(), 1u);
    for (int round = 0; round < 3; ++round) {
        reads.forgetUnasked(); // unasked, but out: kept
        EXPECT_EQ(reads.read(7, 100), std::nullopt);
        EXPECT_EQ(reads.out(), 1u);
    }
    EXPECT_EQ(reads.read(7, 200), std::nullopt); // the id taken by another process
    EXPECT_EQ(reads.out(), 2u);

    gate.open();
    ASSERT_TRUE(waitUntil([&] { return reads.out() == 0; }));
    const std::optional<QByteArray> first = reads.read(7, 100);
    ASSERT_TRUE(first);
    EXPECT_TRUE(*first == "argv-7-1" || *first == "argv-7-2") << first->toStdString();

    // Handed out: asked again, it is read again, and waited for (here without end).
    ProcessMemoryReads patient(gate.reader(), 1h);
    EXPECT_EQ(patient.read(8, 1), "argv-8-3");
    EXPECT_EQ(patient.read(8, 1), "argv-8-4");

    // An answer not asked for over a whole round is let go: asked later, the process is read
    // again.
    reads.forgetUnasked(); // the other process was asked for in this round
    reads.forgetUnasked();
    const std::optional<QByteArray> later = reads.read(7, 200);
    EXPECT_TRUE(!later || *later == "argv-7-5");
    EXPECT_TRUE(waitUntil([&] { return gate.reads() == 5; }));
}

// The reads' owner may go while a read waits, and the program may end: the read's thread is
// never waited for, and ends on its own once its read comes back, touching nothing the owner
// held (a sanitized build would tell).
TEST(ProcessMemoryReads, AReadOutlivesItsOwnerAndEndsOnItsOwn) {
    Gate gate;
    auto witness = std::make_shared<int>(0);
    const std::weak_ptr<int> watched = witness;
    {
        ProcessMemoryReads reads([reader = gate.reader(), kept = std::move(witness)](
                                     std::int32_t pid) { return reader(pid); },
                                 0ms);
        EXPECT_EQ(reads.read(9, 1), std::nullopt);
        EXPECT_EQ(reads.out(), 1u);
    }
    EXPECT_FALSE(watched.expired()) << "the read's thread was waited for";
    gate.open();
    // The thread's copy of the reader goes when the thread ends.
    EXPECT_TRUE(waitUntil([&] { return watched.expired(); }));
}

} // namespace
