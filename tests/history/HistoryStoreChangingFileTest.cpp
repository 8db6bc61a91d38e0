// Another program writing the running history's file: a copy put over it whose source pauses is
// neither set aside nor begun anew while it is empty or not whole, and is the history afterwards
// with every sample recorded meanwhile; a file another program keeps touching holds samples back,
// which is said once it has lasted a minute, and again once they are written; and the way out
// never lets samples go without a word.

#include "HistoryTestSupport.h"
#include "RecordingFixture.h"
#include "WriterSteps.h"
#include "history/HistoryStore.h"
#include "support/LogCapture.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <optional>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace morvanex;
using namespace morvanex::test;

namespace {

constexpr std::int64_t start = 1800000000;
using std::chrono::milliseconds;

class HistoryChangingFile : public RecordingFixture {
protected:
    // A recording store whose file holds `seconds` samples of 1, written.
    std::unique_ptr<HistoryStore> recording(int seconds) {
        auto store = HistoryStore::open(path, false, manualOptions(clock));
        recordFor(*store, seconds, 1);
        store->flush();
        return store;
    }

    // A whole backup, another history of 1800 rows of 7, as bytes.
    QByteArray backup() {
        const QString other = scratchDir() + "/backup/history.sqlite";
        QDir().mkpath(QFileInfo(other).absolutePath());
        writeHistory(other, start - 86400, start - 86400 + 1799, 7);
        return fileBytes(other);
    }

    // What the history holds once the copy has been taken in: the backup whole, the store's own
    // log alone kept aside, and every sample of `value` recorded since the copy began.
    void expectTheCopyWithSamples(double value, int recorded) {
        EXPECT_EQ(scalar(path, "SELECT count(*) FROM pragma_integrity_check WHERE "
                               "integrity_check = 'ok'"),
                  1);
        EXPECT_EQ(scalar(path, "SELECT count(*) FROM raw WHERE cpu_user = 7"), 1800);
        EXPECT_EQ(scalar(path, "SELECT count(*) FROM raw WHERE cpu_user = 1"), 0);
        EXPECT_EQ(
            scalar(path, "SELECT count(*) FROM raw WHERE cpu_user = " + std::to_string(int(value))),
            recorded);
        const QStringList aside = setAsideBeside(path);
        EXPECT_EQ(aside.filter(".corrupt-").size(), 0) << aside.join(' ').toStdString();
        EXPECT_EQ(aside.filter("-wal.foreign-").size(), 1) << aside.join(' ').toStdString();
    }
};

// Where the copy pauses, and for how long.
struct PauseCase {
    const char* name;
    bool atStart; // right after the file was emptied; else halfway
    milliseconds pause;
};

class HistoryPausedCopy : public HistoryChangingFile,
                          public testing::WithParamInterface<PauseCase> {};

TEST_P(HistoryPausedCopy, IsWaitedForAndIsTheHistoryWithEverySampleRecordedMeanwhile) {
    const PauseCase& c = GetParam();
    const QByteArray copy = backup();
    auto store = recording(30);

    LogCapture log;
    WriterSteps steps;
    std::thread copier([&] {
        // In place, as cp writes over an existing file, 4 KiB at a time.
        const int out = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_TRUNC);
        steps.step();
        const qsizetype halfway = copy.size() / 2 / 4096 * 4096;
        for (qsizetype at = 0; out >= 0 && at < copy.size(); at += 4096) {
            if ((c.atStart && at == 0) || (!c.atStart && at == halfway))
                std::this_thread::sleep_for(c.pause);
            const qsizetype piece = std::min<qsizetype>(4096, copy.size() - at);
            if (::write(out, copy.constData() + at, size_t(piece)) != piece)
                break;
            steps.step();
            std::this_thread::sleep_for(milliseconds(10));
        }
        if (out >= 0)
            ::close(out);
        steps.finish();
    });
    // Held from the emptying on: the store looks at the file throughout the pause.
    int recorded = steps.recordAlong(*store, clock, 2);
    copier.join();
    for (int i = 0; i < 3; ++i) {
        recordFor(*store, 1, 2);
        ++recorded;
        store->flush();
    }
    EXPECT_TRUE(store->writeProblem().isEmpty()) << store->writeProblem().toStdString();
    store.reset();

    expectTheCopyWithSamples(2, recorded);
    EXPECT_EQ(log.count("is not a usable database"), 0) << log.all();
    EXPECT_EQ(log.count("are lost"), 0) << log.all();
}

INSTANTIATE_TEST_SUITE_P(
    Pauses, HistoryPausedCopy,
    testing::Values(PauseCase{"HalfASecondHalfway", false, milliseconds(500)},
                    PauseCase{"TwoSecondsHalfway", false, milliseconds(2000)},
                    PauseCase{"ASecondRightAfterEmptyingIt", true, milliseconds(1000)}),
    [](const testing::TestParamInfo<PauseCase>& row) { return std::string(row.param.name); });

// The real cp, from a source whose every read waits a while (a stick, a share): it pauses
// between its pieces for longer than a steady copy ever does.
TEST_F(HistoryChangingFile, CpFromASlowSourceIsTheHistoryAfterwards) {
    const QByteArray copy = backup();
    const QString slow = scratchDir() + "/slow-source";
    ASSERT_EQ(::mkfifo(QFile::encodeName(slow).constData(), 0600), 0);
    auto store = recording(30);
    const QFileInfo before(path);
    const auto sizeBefore = before.size();
    const auto modified = before.lastModified();

    LogCapture log;
    QProcess cp;
    cp.start("cp", {slow, path});
    ASSERT_TRUE(cp.waitForStarted());
    WriterSteps steps;
    std::thread source([&] {
        const int out = ::open(QFile::encodeName(slow).constData(), O_WRONLY);
        const int waits[] = {100, 500, 250, 400, 150, 450};
        int piece = 0;
        for (qsizetype at = 0; out >= 0 && at < copy.size(); at += 16384, ++piece) {
            std::this_thread::sleep_for(milliseconds(waits[piece % 6]));
            const qsizetype size = std::min<qsizetype>(16384, copy.size() - at);
            if (::write(out, copy.constData() + at, size_t(size)) != size)
                break;
            steps.step();
        }
        if (out >= 0)
            ::close(out);
        steps.finish();
    });
    // cp opens the history, emptying it, once the source's first piece has come.
    ASSERT_TRUE(waitUntil([&] {
        const QFileInfo now(path);
        return now.size() != sizeBefore || now.lastModified() != modified;
    }));
    // A sample per piece the source gave cp, until cp has written the last of them.
    int recorded = steps.recordAlong(*store, clock, 2, [&] {
        cp.waitForFinished(0);
        return steps.finished() && cp.state() == QProcess::NotRunning;
    });
    source.join();
    ASSERT_EQ(cp.exitCode(), 0) << cp.readAllStandardError().toStdString();
    for (int i = 0; i < 3; ++i) {
        recordFor(*store, 1, 2);
        ++recorded;
        store->flush();
    }
    store.reset();

    EXPECT_EQ(scalar(path, "SELECT count(*) FROM raw WHERE cpu_user = 2"), recorded);
    EXPECT_EQ(scalar(path, "SELECT count(*) FROM raw WHERE cpu_user = 7"), 1800);
    const QStringList aside = setAsideBeside(path);
    EXPECT_EQ(aside.filter(".corrupt-").size(), 0) << aside.join(' ').toStdString();
    EXPECT_EQ(log.count("is not a usable database"), 0) << log.all();
}

// Touches the file every `pause` (100 ms: as a sync tool might) while alive.
class Toucher {
public:
    explicit Toucher(const QString& path, milliseconds pause = milliseconds(100))
        : thread_([this, pause, name = QFile::encodeName(path)] {
              while (!stop_) {
                  ::utimensat(AT_FDCWD, name.constData(), nullptr, 0);
                  touches_.fetch_add(1);
                  std::this_thread::sleep_for(pause);
              }
          }) {}
    Toucher(const Toucher&) = delete;
    Toucher& operator=(const Toucher&) = delete;
    ~Toucher() { stop(); }

    void stop() {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
    }
    int touches() const { return touches_.load(); }

private:
    std::atomic<bool> stop_ = false;
    std::atomic<int> touches_ = 0;
    std::thread thread_;
};

// Held back for over a minute: said once on standard error and in the settings window, and said
// again, with every sample written, once the file stays as it is.
TEST_F(HistoryChangingFile, ATouchEveryTenthOfASecondIsSaidAfterAMinuteAndNothingIsLost) {
    auto store = recording(10);
    LogCapture log;
    Toucher toucher(path);
    while (toucher.touches() < 2)
        std::this_thread::yield();
    // The minute is the store's own seconds since its last write, which the samples count: five
    // of them a turn, each turn written, until it is said (a turn that missed every touch under
    // load writes, and the minute begins anew).
    int recorded = 0;
    while (!log.contains("has not been written for over a minute") && recorded < 180) {
        recordFor(*store, 5, 2);
        recorded += 5;
        store->flush();
        if (recorded < 60) {
            EXPECT_TRUE(store->writeProblem().isEmpty()) << store->writeProblem().toStdString();
        }
    }
    ASSERT_TRUE(log.contains("has not been written for over a minute")) << log.all();
    EXPECT_GE(recorded, 60) << log.all();
    EXPECT_FALSE(store->writeProblem().isEmpty());
    recordFor(*store, 1, 2);
    ++recorded;
    store->flush();
    EXPECT_EQ(log.count("has not been written for over a minute"), 1) << log.all();

    toucher.stop();
    recordFor(*store, 1, 2);
    ++recorded;
    store->flush();
    EXPECT_EQ(log.count("is written again"), 1) << log.all();
    EXPECT_TRUE(store->writeProblem().isEmpty()) << store->writeProblem().toStdString();
    store.reset();
    EXPECT_EQ(scalar(path, "SELECT count(*) FROM raw WHERE cpu_user = 2"), recorded);
    EXPECT_EQ(setAsideBeside(path), QStringList());
}

// The way out, while the file is still being touched: what it cannot write is said, with how
// many samples and why.
TEST_F(HistoryChangingFile, TheWayOutSaysWhatItCouldNotWriteAndWhy) {
    auto store = recording(10);
    LogCapture log;
    Toucher toucher(path);
    while (toucher.touches() < 2)
        std::this_thread::yield();
    recordFor(*store, 7, 2);
    store->flush();
    recordFor(*store, 5, 2);
    store->finish(HistoryStore::endWait);
    // A machine too busy to end within the wait says so too; the queue then says why on its own.
    EXPECT_TRUE(waitUntil([&] {
        return log.contains("another program was changing it): the 12 samples recorded since "
                            "its last write are lost");
    })) << log.all();
    store.reset();
    toucher.stop();
    // What was written before is the history, whole.
    EXPECT_EQ(scalar(path, "SELECT count(*) FROM raw WHERE cpu_user = 1"), 10);
}

// The way out while a copy put over the file pauses halfway: the samples it could not write are
// said lost because the file was not whole yet, never as if another program were still changing
// it.
TEST_F(HistoryChangingFile, TheWayOutDuringACopysPauseSaysTheFileWasNotWholeYet) {
    const QByteArray copy = backup();
    // The pause outlasts the test: the copy is never taken for whole by waiting.
    HistoryStore::Options options = manualOptions(clock);
    options.copyPause = std::chrono::minutes(10);
    auto store = HistoryStore::open(path, false, options);
    recordFor(*store, 10, 1);
    store->flush();

    LogCapture log;
    // The first half, in place, as cp writes over an existing file; the rest never comes.
    const int out = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_TRUNC);
    ASSERT_GE(out, 0);
    const qsizetype half = copy.size() / 2 / 4096 * 4096;
    ASSERT_EQ(::write(out, copy.constData(), size_t(half)), half);
    recordFor(*store, 4, 2);
    store->flush();
    recordFor(*store, 3, 2);
    store->finish(HistoryStore::endWait);
    // A machine too busy to end within the wait says so too; the queue then says why on its own.
    const char* said = "could not be written as this program ended";
    EXPECT_TRUE(waitUntil([&] { return log.contains(said); })) << log.all();
    store.reset();
    ::close(out);

    // The way out's one line about them, with how many and why.
    const QStringList ended =
        QString::fromStdString(log.all()).split(QLatin1Char('\n')).filter(QLatin1String(said));
    ASSERT_EQ(ended.size(), 1) << log.all();
    EXPECT_TRUE(ended[0].contains(QStringLiteral("7 samples"))) << log.all();
    EXPECT_TRUE(ended[0].contains(QStringLiteral("not whole"))) << log.all();
    EXPECT_FALSE(ended[0].contains(QStringLiteral("changing"))) << log.all();
    // Nothing of it was judged or set aside meanwhile.
    EXPECT_EQ(setAsideBeside(path).filter(".corrupt-"), QStringList());
}

// Once the way out has begun, a look at a file that keeps changing waits no longer than it takes
// to see one stay as it is, the look already under way included: the way out ends within its
// bound on its own, and says what it could not write, instead of being given up on.
TEST_F(HistoryChangingFile, TheWayOutEndsWithinItsWaitWhileTheFileKeepsChanging) {
    auto store = recording(10);
    LogCapture log;
    Toucher toucher(path);
    while (toucher.touches() < 2)
        std::this_thread::yield();
    recordFor(*store, 6, 2);
    store->flush();
    // Recording has the queue look at the path again: that look is under way as the way out
    // begins, and the way out's own write looks once more.
    recordFor(*store, 3, 2);
    EXPECT_TRUE(store->finish(HistoryStore::endWait)) << log.all();
    EXPECT_EQ(log.count("did not answer"), 0) << log.all();
    EXPECT_EQ(log.count("could not be written as this program ended (another program was "
                        "changing it): the 9 samples recorded since its last write are lost"),
              1)
        << log.all();
    store.reset();
    toucher.stop();
    EXPECT_EQ(scalar(path, "SELECT count(*) FROM raw WHERE cpu_user = 1"), 10);
    EXPECT_EQ(scalar(path, "SELECT count(*) FROM raw WHERE cpu_user = 2"), 0);
}

// Clear History while another program keeps changing the whole file: nothing is cleared, and
// it says why; once the file stays as it is, every row and every sample recorded meanwhile is
// there, and a clear then works. Touched every millisecond, so that even a loaded machine never
// sees the file stay as it is for the store's look.
TEST_F(HistoryChangingFile, AClearWhileAnotherProgramKeepsChangingTheFileClearsNothing) {
    auto store = recording(30);
    recordFor(*store, 5, 2);
    Toucher toucher(path, milliseconds(1));
    while (toucher.touches() < 2)
        std::this_thread::yield();
    LogCapture log;
    const auto clearNow = [&] {
        std::optional<QString> answer;
        store->clear([&](const QString& notCleared) { answer = notCleared; });
        EXPECT_TRUE(waitUntil([&] { return answer.has_value(); }));
        return answer.value_or(QStringLiteral("no answer"));
    };
    const QString notCleared = clearNow();
    EXPECT_FALSE(notCleared.isEmpty());
    EXPECT_EQ(log.count("was not cleared"), 1) << log.all();
    EXPECT_EQ(log.count("The cleared history"), 0) << log.all();

    toucher.stop();
    recordFor(*store, 5, 3);
    store->flush();
    EXPECT_EQ(scalar(path, "SELECT count(*) FROM raw WHERE cpu_user = 1"), 30);
    EXPECT_EQ(scalar(path, "SELECT count(*) FROM raw WHERE cpu_user = 2"), 5);
    EXPECT_EQ(scalar(path, "SELECT count(*) FROM raw WHERE cpu_user = 3"), 5);
    EXPECT_GE(scalar(path, "SELECT count(*) FROM m1").value_or(0), 1);

    EXPECT_EQ(clearNow(), QString());
    EXPECT_EQ(scalar(path, "SELECT count(*) FROM raw"), 0);
    EXPECT_EQ(scalar(path, "SELECT count(*) FROM m1"), 0);
}

} // namespace
