// Clear History killed at any moment leaves every row of every tier, and of the tables set aside
// beside them, or none: never a history with some tiers emptied and others not. A child process
// clears the history and is killed (SIGKILL) as it is about to make its first write to the files,
// then its second, and so on past the last: every moment at which a kill can leave the files
// different from another.

#include "HistoryTestSupport.h"
#include "history/HistoryStore.h"
#include "history/HistoryTier.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <sqlite3.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace morvanex;
using namespace morvanex::test;

namespace {

constexpr std::int64_t start = 1800000000;

// SQLite's own file layer, counting the writes made through it (a write, a sync or a truncation
// of any of the database's files): the process kills itself as it is about to make the one
// numbered `killAt`, which leaves the files as a kill at that moment does. Made the default in a
// child process only.
namespace killAtWrite {

std::atomic<long> writes = 0;
std::atomic<long> killAt = 0; // 0: never
sqlite3_vfs* real = nullptr;
sqlite3_vfs counted;
sqlite3_io_methods methods;

struct File {
    sqlite3_file base;
    sqlite3_file* inner;
};

sqlite3_file* inner(sqlite3_file* file) {
    return reinterpret_cast<File*>(file)->inner;
}

void aboutToWrite() {
    const long at = killAt.load();
    if (writes.fetch_add(1) + 1 == at)
        ::kill(::getpid(), SIGKILL);
}

int xClose(sqlite3_file* file) {
    return inner(file)->pMethods->xClose(inner(file));
}
int xRead(sqlite3_file* file, void* into, int size, sqlite3_int64 offset) {
    return inner(file)->pMethods->xRead(inner(file), into, size, offset);
}
int xWrite(sqlite3_file* file, const void* from, int size, sqlite3_int64 offset) {
    aboutToWrite();
    return inner(file)->pMethods->xWrite(inner(file), from, size, offset);
}
int xTruncate(sqlite3_file* file, sqlite3_int64 size) {
    aboutToWrite();
    return inner(file)->pMethods->xTruncate(inner(file), size);
}
int xSync(sqlite3_file* file, int flags) {
    aboutToWrite();
    return inner(file)->pMethods->xSync(inner(file), flags);
}
int xFileSize(sqlite3_file* file, sqlite3_int64* size) {
    return inner(file)->pMethods->xFileSize(inner(file), size);
}
int xLock(sqlite3_file* file, int level) {
    return inner(file)->pMethods->xLock(inner(file), level);
}
int xUnlock(sqlite3_file* file, int level) {
    return inner(file)->pMethods->xUnlock(inner(file), level);
}
int xCheckReservedLock(sqlite3_file* file, int* out) {
    return inner(file)->pMethods->xCheckReservedLock(inner(file), out);
}
int xFileControl(sqlite3_file* file, int op, void* argument) {
    return inner(file)->pMethods->xFileControl(inner(file), op, argument);
}
int xSectorSize(sqlite3_file* file) {
    return inner(file)->pMethods->xSectorSize(inner(file));
}
int xDeviceCharacteristics(sqlite3_file* file) {
    return inner(file)->pMethods->xDeviceCharacteristics(inner(file));
}
int xShmMap(sqlite3_file* file, int region, int size, int extend, void volatile** mapped) {
    return inner(file)->pMethods->xShmMap(inner(file), region, size, extend, mapped);
}
int xShmLock(sqlite3_file* file, int offset, int count, int flags) {
    return inner(file)->pMethods->xShmLock(inner(file), offset, count, flags);
}
void xShmBarrier(sqlite3_file* file) {
    inner(file)->pMethods->xShmBarrier(inner(file));
}
int xShmUnmap(sqlite3_file* file, int remove) {
    return inner(file)->pMethods->xShmUnmap(inner(file), remove);
}
int xFetch(sqlite3_file* file, sqlite3_int64 offset, int size, void** pages) {
    return inner(file)->pMethods->xFetch(inner(file), offset, size, pages);
}
int xUnfetch(sqlite3_file* file, sqlite3_int64 offset, void* pages) {
    return inner(file)->pMethods->xUnfetch(inner(file), offset, pages);
}

int xOpen(sqlite3_vfs*, const char* name, sqlite3_file* file, int flags, int* outFlags) {
    auto* counting = reinterpret_cast<File*>(file);
    counting->inner = reinterpret_cast<sqlite3_file*>(counting + 1);
    const int result = real->xOpen(real, name, counting->inner, flags, outFlags);
    counting->base.pMethods = counting->inner->pMethods != nullptr ? &methods : nullptr;
    return result;
}

// Makes the counting layer SQLite's default.
void install() {
    real = sqlite3_vfs_find(nullptr);
    counted = *real;
    counted.zName = "morvanex-test-counted";
    counted.szOsFile = int(sizeof(File)) + real->szOsFile;
    counted.xOpen = xOpen;
    methods = sqlite3_io_methods{.iVersion = 3,
                                 .xClose = xClose,
                                 .xRead = xRead,
                                 .xWrite = xWrite,
                                 .xTruncate = xTruncate,
                                 .xSync = xSync,
                                 .xFileSize = xFileSize,
                                 .xLock = xLock,
                                 .xUnlock = xUnlock,
                                 .xCheckReservedLock = xCheckReservedLock,
                                 .xFileControl = xFileControl,
                                 .xSectorSize = xSectorSize,
                                 .xDeviceCharacteristics = xDeviceCharacteristics,
                                 .xShmMap = xShmMap,
                                 .xShmLock = xShmLock,
                                 .xShmBarrier = xShmBarrier,
                                 .xShmUnmap = xShmUnmap,
                                 .xFetch = xFetch,
                                 .xUnfetch = xUnfetch};
    sqlite3_vfs_register(&counted, 1);
}

} // namespace killAtWrite

// Runs `work` in a forked child, and waits for it a generous while (a hang guard, never a timing
// check): how it ended, as waitpid tells; nothing when it did not end.
std::optional<int> inChild(const std::function<int()>& work) {
    const pid_t child = ::fork();
    if (child < 0)
        return std::nullopt;
    if (child == 0)
        std::_Exit(work());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int status = 0;
    pid_t ended = 0;
    while ((ended = ::waitpid(child, &status, WNOHANG)) == 0 &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    if (ended != child) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
        return std::nullopt;
    }
    return status;
}

// The tables of the history: each tier's, and the one beside it holding its rows set aside.
std::vector<std::string> tables() {
    std::vector<std::string> names;
    for (const HistoryTier& tier : historyTiers) {
        names.emplace_back(tier.table);
        names.push_back(std::string(tier.table) + "_ahead");
    }
    return names;
}

// Each table's rows, in tables() order; the log beside the file replayed first, as the next
// opening of any kind does.
std::vector<std::int64_t> rowsOfEachTable(const QString& path) {
    TestDatabase db(path);
    std::vector<std::int64_t> counts;
    for (const std::string& table : tables()) {
        const std::vector<Row> rows = db.rows("SELECT count(*) FROM " + table);
        counts.push_back(rows.empty() || !rows[0][0] ? -1 : std::int64_t(*rows[0][0]));
    }
    return counts;
}

std::string described(const std::vector<std::int64_t>& counts) {
    std::string text;
    const std::vector<std::string> names = tables();
    for (std::size_t i = 0; i < counts.size(); ++i)
        text += names[i] + "=" + std::to_string(counts[i]) + " ";
    return text;
}

// The recorder opens the history, clears it with the counting layer armed to kill it at its
// write numbered `killAt` (never, with 0) and ends: 0 once cleared. The writes the clear made go
// to `reportTo` (a pipe), when given.
int clearInChild(const QString& path, long killAt, int reportTo = -1) {
    killAtWrite::install();
    ManualClock clock{double(start)};
    auto store = HistoryStore::open(path, false, manualOptions(clock));
    // Behind the opening, on the store's queue: the files are as the opening left them.
    store->flush();
    killAtWrite::writes = 0;
    killAtWrite::killAt = killAt;
    std::optional<QString> answer;
    store->clear([&](const QString& notCleared) { answer = notCleared; });
    if (!waitUntil([&] { return answer.has_value(); }))
        return 2;
    killAtWrite::killAt = 0;
    if (reportTo >= 0) {
        const std::string count = std::to_string(killAtWrite::writes.load());
        if (::write(reportTo, count.data(), count.size()) != ssize_t(count.size()))
            return 4;
    }
    return answer->isEmpty() ? 0 : 3;
}

TEST(HistoryClearKilled, LeavesEveryRowOfEveryTierOrNone) {
    const QString path = HistoryStore::defaultURL();
    const QString folder = QFileInfo(path).absolutePath();
    // A quarter of an hour past the clock is set aside beside the tiers as the history is opened.
    const QString original = scratchDir() + "/original/history.sqlite";
    writeHistory(original, start - 600, start + 900, 1);
    {
        ManualClock clock{double(start)};
        auto settled = HistoryStore::open(original, false, manualOptions(clock));
        settled->flush();
    }
    const std::vector<std::int64_t> all = rowsOfEachTable(original);
    for (const std::int64_t rows : all)
        ASSERT_GT(rows, 0) << described(all);
    const std::vector<std::int64_t> none(all.size(), 0);
    // The history as it was before the clear, alone in its folder.
    const auto restore = [&] {
        for (const QString& name : QDir(folder).entryList(QDir::Files))
            QFile::remove(folder + "/" + name);
        QDir().mkpath(folder);
        // Written a while ago: the opening need not wait for it to stay as it is.
        const struct timespec past[2] = {{0, UTIME_OMIT}, {std::time(nullptr) - 60, 0}};
        return QFile::copy(original, path) &&
               ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), past, 0) == 0;
    };

    // How many writes a clear makes, killed at none of them.
    ASSERT_TRUE(restore());
    int report[2];
    ASSERT_EQ(::pipe(report), 0);
    const std::optional<int> dry = inChild([&] { return clearInChild(path, 0, report[1]); });
    ::close(report[1]);
    char text[32] = {};
    const ssize_t got = ::read(report[0], text, sizeof text - 1);
    ::close(report[0]);
    ASSERT_TRUE(dry && WIFEXITED(*dry) && WEXITSTATUS(*dry) == 0);
    ASSERT_GT(got, 0);
    const long clearWrites = std::atol(text);
    ASSERT_GT(clearWrites, 0);
    EXPECT_EQ(rowsOfEachTable(path), none);

    int keptAll = 0;
    int keptNone = 0;
    std::vector<std::string> halfDone;
    for (long killAt = 1; killAt <= clearWrites; ++killAt) {
        ASSERT_TRUE(restore());
        const std::optional<int> ended = inChild([&] { return clearInChild(path, killAt); });
        ASSERT_TRUE(ended.has_value()) << "killed at write " << killAt << " of " << clearWrites;
        // A clear that made fewer writes this time ends before the kill: it must have cleared.
        const bool killed = WIFSIGNALED(*ended) && WTERMSIG(*ended) == SIGKILL;
        ASSERT_TRUE(killed || (WIFEXITED(*ended) && WEXITSTATUS(*ended) == 0))
            << "at write " << killAt << " of " << clearWrites << ": status " << *ended;
        const std::vector<std::int64_t> left = rowsOfEachTable(path);
        if (left == all && killed)
            ++keptAll;
        else if (left == none)
            ++keptNone;
        else
            halfDone.push_back(std::to_string(killAt) + ": " + described(left));
    }
    EXPECT_TRUE(halfDone.empty()) << halfDone.size() << " of " << clearWrites
                                  << " kills left a history that is neither " << described(all)
                                  << "nor empty; killed at write " << halfDone.front();
    // The kills fell before the rows went and after it.
    EXPECT_GT(keptAll, 0);
    EXPECT_GT(keptNone, 0);
}

} // namespace
