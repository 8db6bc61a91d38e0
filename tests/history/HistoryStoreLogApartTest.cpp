// A backup taken from a running program is its file and its log, the newest rows only in the log.
// Copied back over the running history file by file (a file manager, a script, rsync of each
// file), the two arrive apart, in either order: the store writes nothing into either meanwhile,
// takes the pair as it takes a folder copied at once, and writes every sample recorded meanwhile.
// A log that no file follows is kept aside, as it arrived, and said once.

#include "RecordingFixture.h"
#include "history/HistoryStore.h"
#include "support/LogCapture.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdio>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <memory>
#include <unistd.h>

using namespace morvanex;
using namespace morvanex::test;

namespace {

constexpr std::int64_t start = 1800000000;

// How a piece of the backup is put at its path.
enum class Put {
    inPlace, // written over what is there, as cp writes
    renamed, // written beside it and renamed over it, as rsync puts each file
};

struct ApartCase {
    const char* name;
    bool logFirst;
    Put put;
    int keptAside; // files set aside beside the history in the end
};

void putAt(const QString& target, const QByteArray& bytes, Put how) {
    if (how == Put::renamed) {
        const QString beside = target + ".piece";
        writeFile(beside, bytes);
        ASSERT_EQ(std::rename(QFile::encodeName(beside).constData(),
                              QFile::encodeName(target).constData()),
                  0);
        return;
    }
    const int out =
        ::open(QFile::encodeName(target).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(out, 0);
    ASSERT_EQ(::write(out, bytes.constData(), size_t(bytes.size())), bytes.size());
    ::close(out);
}

class BackupFixture : public RecordingFixture {
protected:
    // A backup of a running program: a recorder killed while it recorded, its newest rows in its
    // log alone. Returns how many rows the pair holds (counted on a copy: a reader's close would
    // copy the log in).
    double makeBackup() {
        QDir().mkpath(QFileInfo(backup).absolutePath());
        killRecorder(backup, start - 86400, 20);
        const QString counted = scratchDir() + "/counted/history.sqlite";
        QDir().mkpath(QFileInfo(counted).absolutePath());
        writeFile(counted, fileBytes(backup));
        writeFile(counted + "-wal", fileBytes(backup + "-wal"));
        const double rows =
            scalar(counted, "SELECT count(*) FROM raw WHERE fan >= 1000").value_or(0);
        // The log holds rows the file alone does not.
        writeFile(counted + "-file-alone", fileBytes(backup));
        EXPECT_LT(scalar(counted + "-file-alone", "SELECT count(*) FROM raw").value_or(0), rows);
        return rows;
    }

    // The running history: a store that recorded 30 samples of 1 and wrote them to its log. It
    // waits for a piece's companion far longer than the test takes between the pieces, however
    // loaded the machine.
    std::unique_ptr<HistoryStore> recordingStore() {
        HistoryStore::Options options = manualOptions(clock);
        options.copyPause = std::chrono::minutes(10);
        auto store = HistoryStore::open(path, false, options);
        recordFor(*store, 30, 1);
        store->flush();
        EXPECT_GT(QFileInfo(path + "-wal").size(), 0);
        return store;
    }

    const QString backup = scratchDir() + "/backup/history.sqlite";
};

class HistoryLogApart : public BackupFixture, public testing::WithParamInterface<ApartCase> {};
using HistoryLogAlone = BackupFixture;

TEST_P(HistoryLogApart, ThePairIsTakenAndEverySampleWritten) {
    const ApartCase apart = GetParam();
    const double backupRows = makeBackup();
    ASSERT_GT(backupRows, 50);
    const QByteArray file = fileBytes(backup);
    const QByteArray log = fileBytes(backup + "-wal");
    auto store = recordingStore();

    LogCapture said;
    const QString firstAt = apart.logFirst ? path + "-wal" : path;
    putAt(firstAt, apart.logFirst ? log : file, apart.put);
    for (int round = 0; round < 3; ++round) {
        recordFor(*store, 5, 2);
        store->flush();
    }
    // Nothing went into the piece that came, nor was it moved: its companion may still come.
    EXPECT_TRUE(fileBytes(firstAt) == (apart.logFirst ? log : file));

    putAt(apart.logFirst ? path : path + "-wal", apart.logFirst ? file : log, apart.put);
    recordFor(*store, 5, 3);
    EXPECT_TRUE(waitUntil([&] {
        store->flush();
        return scalar(path, "SELECT count(*) FROM raw WHERE cpu_user IN (2, 3) AND fan IS NULL") ==
               20;
    })) << said.all();
    EXPECT_TRUE(store->finish(HistoryStore::endWait));
    store.reset();

    EXPECT_EQ(said.count("are lost"), 0) << said.all();
    EXPECT_EQ(scalar(path, "SELECT count(*) FROM pragma_integrity_check WHERE integrity_check = "
                           "'ok'"),
              1);
    EXPECT_EQ(scalar(path, "SELECT count(*) FROM raw WHERE fan >= 1000"), backupRows) << said.all();
    EXPECT_EQ(scalar(path, "SELECT count(*) FROM raw WHERE cpu_user = 1 AND fan IS NULL"), 0);
    EXPECT_EQ(scalar(path, "SELECT count(*) FROM raw WHERE cpu_user IN (2, 3) AND fan IS NULL"),
              20);
    const QStringList aside = setAsideBeside(path);
    EXPECT_EQ(aside.filter("-wal.foreign-").size(), apart.keptAside)
        << aside.join(' ').toStdString();
    EXPECT_EQ(aside.filter(".corrupt-").size(), 0) << aside.join(' ').toStdString();
    EXPECT_FALSE(QFileInfo::exists(path + "-wal"));
}

INSTANTIATE_TEST_SUITE_P(
    Orders, HistoryLogApart,
    testing::Values(
        // The store's own log, beside a file that is not its own any more, is set aside at once.
        ApartCase{"FileThenLogInPlace", false, Put::inPlace, 1},
        // Renamed over, the file before goes with the store's log copied into it.
        ApartCase{"FileThenLogRenamed", false, Put::renamed, 0},
        // The store's log is written over, or renamed over: nothing of it is left to set aside.
        ApartCase{"LogThenFileInPlace", true, Put::inPlace, 0},
        ApartCase{"LogThenFileRenamed", true, Put::renamed, 0}),
    [](const testing::TestParamInfo<ApartCase>& row) { return std::string(row.param.name); });

// A log renamed beside the running history that no file follows: the store's own log, whole in
// its connection, goes into its file, the log put there is kept aside as it came, said once, and
// recording goes on in the file with every sample.
TEST_F(HistoryLogAlone, ALogThatNoFileFollowsIsKeptAsideAndNothingIsLost) {
    makeBackup();
    const QByteArray log = fileBytes(backup + "-wal");
    auto store = recordingStore();

    LogCapture said;
    putAt(path + "-wal", log, Put::renamed);
    for (int round = 0; round < 3; ++round) {
        recordFor(*store, 5, 2);
        store->flush();
    }
    EXPECT_TRUE(fileBytes(path + "-wal") == log);
    // The way out waits for no file: it takes what is there.
    EXPECT_TRUE(store->finish(HistoryStore::endWait));
    store.reset();

    EXPECT_EQ(said.count("are lost"), 0) << said.all();
    EXPECT_EQ(said.count("is kept as"), 1) << said.all();
    const QStringList aside = setAsideBeside(path).filter("-wal.foreign-");
    ASSERT_EQ(aside.size(), 1) << setAsideBeside(path).join(' ').toStdString();
    EXPECT_TRUE(fileBytes(QFileInfo(path).absolutePath() + "/" + aside.front()) == log);
    EXPECT_EQ(scalar(path, "SELECT count(*) FROM raw WHERE cpu_user = 1"), 30);
    EXPECT_EQ(scalar(path, "SELECT count(*) FROM raw WHERE cpu_user = 2"), 15);
    EXPECT_EQ(scalar(path, "SELECT count(*) FROM raw WHERE fan >= 1000"), 0);
}

// A file beside a log that holds nothing to replay (a copy that stopped after it had begun the
// log), the two still since. Emptied: no connection reads the file beside the log, which would
// remove it; the log is kept aside as it stands, said once, and a new history begins with every
// sample. A few bytes that are no database are no emptied file: they are set aside as damaged,
// with the log, as before.
struct BesideLogCase {
    const char* name;
    QByteArray file;
    const char* asideAs; // what the log is kept as
};

class HistoryBesideALogThatReplaysNothing : public BackupFixture,
                                            public testing::WithParamInterface<BesideLogCase> {};

TEST_P(HistoryBesideALogThatReplaysNothing, TheLogIsKeptAndANewHistoryBegins) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    writeFile(path, GetParam().file);
    const QByteArray log = QByteArray("\x37\x7f\x06\x82", 4) + QByteArray(28, '\0');
    writeFile(path + "-wal", log);

    LogCapture said;
    auto store = HistoryStore::open(path, false, manualOptions(clock));
    recordFor(*store, 5, 1);
    EXPECT_TRUE(store->finish(HistoryStore::endWait));
    store.reset();

    EXPECT_EQ(said.count("is kept as"), 1) << said.all();
    const QStringList aside = setAsideBeside(path).filter(GetParam().asideAs);
    ASSERT_EQ(aside.size(), 1) << setAsideBeside(path).join(' ').toStdString();
    EXPECT_TRUE(fileBytes(QFileInfo(path).absolutePath() + "/" + aside.front()) == log);
    EXPECT_EQ(scalar(path, "SELECT count(*) FROM raw WHERE cpu_user = 1"), 5);
}

INSTANTIATE_TEST_SUITE_P(Files, HistoryBesideALogThatReplaysNothing,
                         testing::Values(BesideLogCase{"Empty", QByteArray(), "-wal.foreign-"},
                                         BesideLogCase{"AFewBytes", QByteArray(100, 'x'), "-wal"}),
                         [](const testing::TestParamInfo<BesideLogCase>& row) {
                             return std::string(row.param.name);
                         });

} // namespace
