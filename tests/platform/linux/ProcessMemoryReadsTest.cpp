#include "platform/linux/ProcessMemoryReads.h"

#include "platform/Log.h"
#include "support/LogCapture.h"
#include "support/Wait.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <chrono>
#include <condition_variable>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <unistd.h>

using morvanex::platform::ProcessMemoryReads;
using morvanex::test::LogCapture;
using morvanex::test::waitUntil;
using namespace std::chrono_literals;

namespace {

// A reader whose reads of the held processes (all by default) wait until the gate opens; every
// read answers "argv-<pid>-<n>" for the n-th read. Notes the thread of each read. Opens on
// destruction, so no read is left waiting.
struct Gate {
    struct State {
        std::mutex mutex;
        std::condition_variable opened;
        bool open = false;
        std::optional<std::set<std::int32_t>> held;
        int reads = 0;
        std::map<std::int32_t, int> readsOf;
        std::set<pid_t> answeringThreads; // of the reads not held
        std::set<pid_t> heldThreads;
    };
    std::shared_ptr<State> state = std::make_shared<State>();

    explicit Gate(std::optional<std::set<std::int32_t>> held = std::nullopt) {
        state->held = std::move(held);
    }
    ~Gate() { open(); }
    ProcessMemoryReads::Reader reader() const {
        return [state = state](std::int32_t pid) {
            std::unique_lock lock(state->mutex);
            const int read = ++state->reads;
            ++state->readsOf[pid];
            if (!state->held || state->held->contains(pid)) {
                state->heldThreads.insert(::gettid());
                state->opened.wait(lock, [&] { return state->open; });
            } else {
                state->answeringThreads.insert(::gettid());
            }
            return "argv-" + QByteArray::number(pid) + "-" + QByteArray::number(read);
        };
    }
    int reads() const {
        const std::lock_guard lock(state->mutex);
        return state->reads;
    }
    std::map<std::int32_t, int> readsOf() const {
        const std::lock_guard lock(state->mutex);
        return state->readsOf;
    }
    std::set<pid_t> answeringThreads() const {
        const std::lock_guard lock(state->mutex);
        return state->answeringThreads;
    }
    std::set<pid_t> heldThreads() const {
        const std::lock_guard lock(state->mutex);
        return state->heldThreads;
    }
    void open() {
        {
            const std::lock_guard lock(state->mutex);
            state->open = true;
        }
        state->opened.notify_all();
    }
};

// How many threads of this process the reads made are alive (by the name they give
// themselves).
int readThreads() {
    int threads = 0;
    for (const QString& task :
         QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(QStringLiteral("/proc/self/task/%1/comm").arg(task));
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == "memory read")
            ++threads;
    }
    return threads;
}

// The answer of a read of `pid` that comes back: at once, or at the first ask after it came
// back (when `out` reads are out, those held).
std::optional<QByteArray> answerOf(ProcessMemoryReads& reads, std::int32_t pid,
                                   std::size_t out = 0) {
    if (std::optional<QByteArray> answer = reads.read(pid, 1))
        return answer;
    if (!waitUntil([&] { return reads.out() <= out; }))
        return std::nullopt;
    return reads.read(pid, 1);
}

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

// Reads that answer, waited for or taken at the next ask, are all made on one thread: a
// thread is not made per read.
TEST(ProcessMemoryReads, ReadsThatAnswerAreMadeOnOneThread) {
    for (const std::chrono::milliseconds deadline : {std::chrono::milliseconds(1h), 0ms}) {
        SCOPED_TRACE(deadline.count());
        Gate gate(std::set<std::int32_t>{});
        ProcessMemoryReads reads(gate.reader(), deadline);
        for (std::int32_t pid = 1; pid <= 100; ++pid) {
            const std::optional<QByteArray> answer = answerOf(reads, pid);
            ASSERT_TRUE(answer) << pid;
            EXPECT_EQ(*answer, "argv-" + QByteArray::number(pid) + "-" + QByteArray::number(pid));
        }
        EXPECT_EQ(gate.answeringThreads().size(), 1u);
    }
}

// A read that does not come back takes its thread with it: the reads after it are made on one
// more thread, and no other. Its answer, once it comes, is handed to the next ask, after its
// thread went (one thread is kept waiting for reads). The owner's end lets the waiting thread
// go.
TEST(ProcessMemoryReads, AStuckReadTakesOneThreadMoreAndItsLateAnswerIsHandedOut) {
    const int before = readThreads();
    Gate gate(std::set<std::int32_t>{1});
    {
        ProcessMemoryReads reads(gate.reader(), 0ms);
        EXPECT_EQ(reads.read(1, 1), std::nullopt);
        for (std::int32_t pid = 2; pid <= 50; ++pid) {
            EXPECT_TRUE(answerOf(reads, pid, 1)) << pid;
            EXPECT_EQ(reads.read(1, 1), std::nullopt);
        }
        EXPECT_EQ(gate.answeringThreads().size(), 1u);
        ASSERT_TRUE(waitUntil([&] { return gate.heldThreads().size() == 1; }));
        EXPECT_FALSE(gate.answeringThreads().contains(*gate.heldThreads().begin()));

        gate.open();
        // Some threads of earlier tests may still be ending: their number only falls.
        ASSERT_TRUE(waitUntil([&] { return reads.out() == 0 && readThreads() <= before + 1; }));
        EXPECT_TRUE(reads.read(1, 1).value_or("").startsWith("argv-1-"));
        EXPECT_EQ(gate.readsOf().at(1), 1);
    }
    EXPECT_TRUE(waitUntil([&] { return readThreads() <= before; }));
}

// The platform's debug lines off while alive, whatever logging rules the environment sets.
class NoDebugLines {
public:
    NoDebugLines() { previous() = QLoggingCategory::installFilter(&filter); }
    NoDebugLines(const NoDebugLines&) = delete;
    NoDebugLines& operator=(const NoDebugLines&) = delete;
    ~NoDebugLines() { QLoggingCategory::installFilter(previous()); }

private:
    static QLoggingCategory::CategoryFilter& previous() {
        static QLoggingCategory::CategoryFilter filter = nullptr;
        return filter;
    }
    static void filter(QLoggingCategory* category) {
        if (previous())
            previous()(category);
        // By name: the filter runs as the category is first made, inside the function that
        // makes it, which must not be called again from here.
        if (qstrcmp(category->categoryName(), "morvanex.platform") == 0)
            category->setEnabled(QtDebugMsg, false);
    }
};

// A read that is merely slow (taken at a later ask), and the bound reached by such reads, are
// routine on a loaded machine: nothing is said but at debug level. A read out for long is said
// once, however often it is asked for, and so is the bound it fills. Either way no read starts
// beyond the bound, and each process's late answer is handed out.
TEST(ProcessMemoryReads, OnlyReadsOutForLongAreSaidEachOnce) {
    struct Case {
        const char* what;
        std::chrono::milliseconds stuckAfter;
        int saidPerRead;
        int saidFull;
    };
    for (const Case& c : {Case{"slow", 1h, 0, 0}, Case{"out for long", 0ms, 1, 1}}) {
        SCOPED_TRACE(c.what);
        const NoDebugLines quiet;
        const LogCapture log;
        Gate gate;
        ProcessMemoryReads reads(gate.reader(), 0ms, 2, c.stuckAfter);
        for (int round = 0; round < 3; ++round) {
            for (const std::int32_t pid : {1, 2, 3})
                EXPECT_EQ(reads.read(pid, 1), std::nullopt);
            reads.forgetUnasked();
        }
        EXPECT_EQ(reads.out(), 2u);
        EXPECT_EQ(log.count("the memory of process 1 has not answered"), c.saidPerRead)
            << log.all();
        EXPECT_EQ(log.count("the memory of process 2 has not answered"), c.saidPerRead)
            << log.all();
        EXPECT_EQ(log.count("reads of processes' memory are out"), c.saidFull) << log.all();

        gate.open();
        ASSERT_TRUE(waitUntil([&] { return reads.out() == 0; }));
        EXPECT_TRUE(reads.read(1, 1).value_or("").startsWith("argv-1-"));
        EXPECT_TRUE(reads.read(2, 1).value_or("").startsWith("argv-2-"));
        EXPECT_EQ(answerOf(reads, 3), "argv-3-3");
        EXPECT_EQ(gate.readsOf(), (std::map<std::int32_t, int>{{1, 1}, {2, 1}, {3, 1}}));
        EXPECT_EQ(log.count("morvanex.platform"), c.saidPerRead * 2 + c.saidFull) << log.all();
    }
}

} // namespace
