// The files set aside beside the history hold rows of it: clearing the history removes them and
// its size counts them. Only what setting aside really names goes; whatever else shares the
// folder stays, however like those names it looks.

#include "history/HistoryFiles.h"

#include "HistoryTestSupport.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace morvanex;
using namespace morvanex::test;

namespace {

// Every entry of the folder but "." and "..", sorted.
QStringList entries(const QString& folder) {
    return QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

QByteArray bytes(int size) {
    return QByteArray(size, 'x');
}

} // namespace

TEST(HistoryFilesSetAside, ClearingTakesExactlyTheNamesSettingAsideGivesAndTheSizeCountsThem) {
    const QString folder = scratchDir() + "/history-files";
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString path = folder + "/history.sqlite";
    // The history itself, and the program's other files beside it.
    const QStringList history{"history.sqlite", "history.sqlite-wal", "history.sqlite-shm"};
    const QStringList own{"history.sqlite-checkpoint", "history.sqlite-recorder"};
    const QStringList setAside{
        "history.sqlite.corrupt-1797000000",
        "history.sqlite.corrupt-1797000000-wal",
        "history.sqlite.corrupt-1797000000-shm",
        "history.sqlite.corrupt-1797000000.2",
        "history.sqlite.corrupt-1797000000.12-wal",
        "history.sqlite.corrupt--86400", // dated by a clock set before 1970
        "history.sqlite-wal.foreign-1797000000",
        "history.sqlite-shm.foreign-1797000000",
        "history.sqlite-wal.foreign-1797000000.3",
        "history.sqlite-shm.foreign--86400.2",
    };
    const QStringList lookAlikes{
        "History.sqlite.corrupt-1797000000",
        "HISTORY.SQLITE-WAL.FOREIGN-1797000000",
        "history.sqlite.corrupt-notes.txt",
        "history.SQLite-shm.Foreign-3",
        "history.sqlite.Corrupt-1797000000",
        "history.sqlite.corrupt-",
        "history.sqlite.corrupt-1797000000.txt",
        "history.sqlite.corrupt-1797000000.",
        "history.sqlite.corrupt-1797000000.2.3",
        "history.sqlite.corrupt-1797000000-wal.2",
        "history.sqlite.corrupt-1797000000-journal",
        "history.sqlite.corrupt-12a",
        "history.sqlite.corrupt-+12",
        "history.sqlite.corrupt- 12",
        "history.sqlite.corrupt-12 ",
        "history.sqlite.corrupt-12\n",
        QString::fromUtf8("history.sqlite.corrupt-١٢"), // digits, but not ASCII ones
        "history.sqliteXcorrupt-12",
        "history.sqlite-wal.foreigner",
        "history.sqlite-wal.foreign-",
        "history.sqlite-wal.foreign-12-wal",
        "history.sqlite-journal.foreign-12",
        "history.sqlite.foreign-12",
        "history.sqlite-wal.corrupt-12",
        "xhistory.sqlite.corrupt-12",
        "other.sqlite.corrupt-12",
        "history.sqlite.bak",
        "notes.txt",
    };
    // Each its own size, so that a sum counting one file too many or too few is wrong.
    int size = 1;
    for (const QString& name : history + own + setAside + lookAlikes)
        writeFile(folder + "/" + name, bytes(size++));
    // Not regular files, under names setting aside gives: a folder, a named pipe, and a link to
    // a file outside, which must stay with its target.
    ASSERT_TRUE(QDir().mkpath(folder + "/history.sqlite.corrupt-1797000001"));
    writeFile(folder + "/history.sqlite.corrupt-1797000001/kept", "kept");
    ASSERT_EQ(::mkfifo(QFile::encodeName(folder + "/history.sqlite-wal.foreign-1797000001"), 0600),
              0);
    const QString outside = scratchDir() + "/elsewhere.sqlite";
    writeFile(outside, "someone else's");
    ASSERT_TRUE(QFile::link(outside, folder + "/history.sqlite.corrupt-1797000002"));
    const QStringList notFiles{"history.sqlite-wal.foreign-1797000001",
                               "history.sqlite.corrupt-1797000001",
                               "history.sqlite.corrupt-1797000002"};

    std::int64_t historyBytes = 0;
    for (const QString& name : history)
        historyBytes += QFileInfo(folder + "/" + name).size();
    std::int64_t setAsideBytes = 0;
    for (const QString& name : setAside)
        setAsideBytes += QFileInfo(folder + "/" + name).size();
    EXPECT_EQ(historyfiles::sizeOnDisk(path), historyBytes + setAsideBytes);

    EXPECT_EQ(historyfiles::removeSetAside(path), QStringList());
    QStringList left = history + own + lookAlikes + notFiles;
    left.sort();
    EXPECT_EQ(entries(folder).join(" | ").toStdString(), left.join(" | ").toStdString());
    EXPECT_EQ(fileBytes(folder + "/history.sqlite.corrupt-1797000001/kept"), "kept");
    EXPECT_EQ(fileBytes(outside), "someone else's");
    EXPECT_EQ(historyfiles::sizeOnDisk(path), historyBytes);
}

// What setting aside really leaves, whatever the clock said and however often a name was taken,
// is what clearing removes and what the size counts.
TEST(HistoryFilesSetAside, WhatSettingAsideLeavesIsCountedAndCleared) {
    const QString folder = scratchDir() + "/history-files";
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString path = folder + "/history.sqlite";
    const auto makeHistory = [&] {
        writeFile(path, bytes(4096));
        writeFile(path + "-wal", bytes(700));
        writeFile(path + "-shm", bytes(300));
    };
    for (const std::int64_t unixTime : {std::int64_t(1797000000), std::int64_t(-5)}) {
        for (int taken = 0; taken < 2; ++taken) {
            makeHistory();
            ASSERT_TRUE(historyfiles::setLogAside(path, unixTime).has_value());
            makeHistory();
            ASSERT_TRUE(historyfiles::setAside(path, unixTime).has_value());
        }
    }
    makeHistory();
    std::int64_t all = 0;
    for (const QString& name : entries(folder))
        all += QFileInfo(folder + "/" + name).size();
    ASSERT_EQ(entries(folder).size(), 3 + 2 * 2 * (2 + 3))
        << entries(folder).join(" ").toStdString();
    EXPECT_EQ(historyfiles::sizeOnDisk(path), all);

    EXPECT_EQ(historyfiles::removeSetAside(path), QStringList());
    EXPECT_EQ(entries(folder),
              (QStringList{"history.sqlite", "history.sqlite-shm", "history.sqlite-wal"}));
    EXPECT_EQ(historyfiles::sizeOnDisk(path), 4096 + 700 + 300);
}
