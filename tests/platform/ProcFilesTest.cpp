/*
 * Tests the helpers that read and parse kernel text files: CPU lists, key and number lines,
 * whitespace fields and lines, and whole files read from /proc, /sys or elsewhere. procfiles::read
 * keeps a descriptor open per file across calls and rereads it each time, so several tests count
 * this process's descriptors through the links in /proc/self/fd. Kept files outlive each test, so
 * the test that reads hundreds of /proc/sys files forgets that prefix before and after. LoggedRead
 * logs a failure once per unbroken spell of failed reads.
 */
#include "platform/linux/ProcFiles.h"

#include "platform/OpenFileLimit.h"
#include "support/FixtureTree.h"
#include "support/LogCapture.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QSet>
#include <array>
#include <csignal>
#include <cstdio>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace morvanex::platform;

namespace {

// Ranges and single numbers joined by commas, with a trailing newline allowed; empty text is an
// empty set, while a reversed range, a non-number or a missing end rejects the whole list.
TEST(ProcFiles, CpuLists) {
    struct Row {
        const char* text;
        std::optional<std::set<int>> cpus;
    };
    const Row rows[] = {
        {"0-3", std::set<int>{0, 1, 2, 3}},
        {"0-1,4,6-7\n", std::set<int>{0, 1, 4, 6, 7}},
        {"5", std::set<int>{5}},
        {"", std::set<int>{}},
        {"3-1", std::nullopt},
        {"a-b", std::nullopt},
        {"0-", std::nullopt},
        {"-1", std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(procfiles::cpuList(row.text), row.cpus);
    }
}

// A line's first word, less any colon, is the key and its first number the value;
// "HugePages_Total:  x" has no number and "broken" has no value, so both are dropped.
TEST(ProcFiles, KeyValuesTakeTheFirstNumberAndSkipJunk) {
    const auto values =
        procfiles::keyValues("MemTotal:   16 kB\nbroken\nnr_free 7\nHugePages_Total:  x\n");
    EXPECT_EQ(values.value("MemTotal"), 16u);
    EXPECT_EQ(values.value("nr_free"), 7u);
    EXPECT_FALSE(values.contains("HugePages_Total"));
    EXPECT_FALSE(values.contains("broken"));

    // Asked for some keys, the others are left out; a key asked for and missing stays missing.
    const QByteArrayView only[] = {"nr_free", "SwapFree"};
    // Keys match whole: "nr_free_x" is not taken for "nr_free", and the absent "SwapFree" adds
    // nothing, leaving one entry.
    const auto some = procfiles::keyValues("MemTotal:   16 kB\nnr_free 7\nnr_free_x 9\n", only);
    EXPECT_EQ(some.size(), 1);
    EXPECT_EQ(some.value("nr_free"), 7u);
}

TEST(ProcFiles, FieldsAndLinesAreViewsOfTheText) {
    struct Row {
        const char* line;
        qsizetype count;
        std::vector<QByteArray> stored; // the first three
    };
    const Row rows[] = {
        {"", 0, {}},
        {"   \t ", 0, {}},
        {"cpu0 1 2", 3, {"cpu0", "1", "2"}},
        {"  8   0 sda\t12  ", 4, {"8", "0", "sda"}},
        {"MemTotal:\t16 kB\r", 3, {"MemTotal:", "16", "kB"}},
        {"a b c d e f", 6, {"a", "b", "c"}},
    };
    // Spaces, tabs and a carriage return all separate fields; the count returned covers every
    // field even past the array's three slots, as "a b c d e f" gives 6 with only "a", "b", "c"
    // stored.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        std::array<QByteArrayView, 3> fields;
        EXPECT_EQ(procfiles::splitFields(row.line, fields), row.count);
        for (std::size_t i = 0; i < row.stored.size(); ++i)
            EXPECT_EQ(fields[i].toByteArray(), row.stored[i]);
    }

    std::vector<QByteArray> lines;
    // The callback returning false stops the walk: it returns false on "three", so "four" is never
    // seen, while the empty line between is passed on.
    procfiles::forEachLine("one\n\nthree\nfour", [&](QByteArrayView line) {
        lines.push_back(line.toByteArray());
        return line != "three";
    });
    EXPECT_EQ(lines, (std::vector<QByteArray>{"one", "", "three"}));
}

TEST(ProcFiles, UnreadableFilesAreAbsent) {
    EXPECT_EQ(procfiles::read("/nonexistent/file"), std::nullopt);
    EXPECT_EQ(procfiles::readInteger("/nonexistent/file"), std::nullopt);
    // This file reports size 0 yet has text, so a read must not stop at the reported size.
    EXPECT_TRUE(procfiles::read("/proc/self/stat").has_value()); // size-0 pseudo file
}

// Three failing reads log once; after a success the next failures start a new spell and log once
// more, making 2.
TEST(ProcFiles, AFileReadEveryTickLogsItsFailureOncePerSpell) {
    const morvanex::test::LogCapture logged;
    const QString root = morvanex::test::scratchDir();
    const QString path = root + "/stat";
    const std::string failure = "morvanex.platform: " + path.toStdString() +
                                " cannot be read: no processor use until it can";
    procfiles::LoggedRead file("processor use");
    for (int tick = 0; tick < 3; ++tick)
        EXPECT_EQ(file.read(path), std::nullopt);
    EXPECT_EQ(logged.count(failure), 1) << logged.all();

    morvanex::test::writeFile(root, "stat", "cpu 1 2 3 4\n");
    EXPECT_EQ(file.read(path), QByteArray("cpu 1 2 3 4\n"));
    ASSERT_TRUE(QFile::remove(path));
    EXPECT_EQ(file.read(path), std::nullopt);
    EXPECT_EQ(file.read(path), std::nullopt);
    EXPECT_EQ(logged.count(failure), 2) << logged.all();
}

// How many of this process's descriptors are open on `path`: other threads (the test's own
// helpers, Qt's) may open and close descriptors of their own meanwhile.
int descriptorsOn(const QString& path) {
    const QDir folder(QStringLiteral("/proc/self/fd"));
    int count = 0;
    for (const QString& name : folder.entryList(QDir::Files | QDir::System)) {
        if (QFile::symLinkTarget(folder.filePath(name)) == path)
            ++count;
    }
    return count;
}

// How many of this process's descriptors are open on any of `paths`.
int descriptorsOnAny(const QStringList& paths) {
    const QSet<QString> wanted(paths.begin(), paths.end());
    const QDir folder(QStringLiteral("/proc/self/fd"));
    int count = 0;
    for (const QString& name : folder.entryList(QDir::Files | QDir::System)) {
        if (wanted.contains(QFile::symLinkTarget(folder.filePath(name))))
            ++count;
    }
    return count;
}

// The number after "key:" on the first line that starts so, or 0 if none does; "rchar: 1234" gives
// 1234.
std::uint64_t field(const QByteArray& text, QByteArrayView key) {
    for (const QByteArray& line : text.split('\n'))
        if (line.startsWith(key.toByteArray() + ':'))
            return line.mid(key.size() + 1).trimmed().toULongLong();
    return 0;
}

// One descriptor after both reads shows the file was kept open, and a larger rchar shows the
// second read got fresh text rather than the first's.
TEST(ProcFiles, APseudoFileStaysOpenAndIsMadeAnewOnEveryRead) {
    // The bytes this process has read so far grow with every read, this one's included.
    const QString path = QStringLiteral("/proc/%1/io").arg(::getpid());
    const auto first = procfiles::read(path);
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(descriptorsOn(path), 1);
    const auto second = procfiles::read(path);
    ASSERT_TRUE(second.has_value());
    EXPECT_GT(field(*second, "rchar"), field(*first, "rchar"))
        << first->toStdString() << second->toStdString();
    EXPECT_EQ(descriptorsOn(path), 1) << "the second read opened the file again";
}

// A kept file whose text is longer than one read (the kernel's symbol table, megabytes, which
// procfs hands out a page at a time, each read a little short of it) is read to its end.
TEST(ProcFiles, AKeptFileLongerThanOneReadIsReadWhole) {
    const QString large = QStringLiteral("/proc/kallsyms");
    QFile independent(large);
    if (!independent.open(QIODevice::ReadOnly))
        GTEST_SKIP() << "no /proc/kallsyms here";
    const QByteArray expected = independent.readAll();
    ASSERT_GT(expected.size(), 8192);
    // The first pass opens and keeps the file, the second reads through the kept descriptor; each
    // must return the same bytes as an ordinary whole read.
    for (int i = 0; i < 2; ++i) {
        const auto text = procfiles::read(large);
        ASSERT_TRUE(text);
        EXPECT_EQ(text->size(), expected.size());
        EXPECT_TRUE(*text == expected);
    }
}

// The rename puts a new file under the old name, so a descriptor kept on the first file would
// still give "cpu 1"; reading "cpu 2" shows the name is followed.
TEST(ProcFiles, AReplacedFileOutsideProcAndSysIsReadUnderItsName) {
    const QString root = morvanex::test::scratchDir();
    morvanex::test::writeFile(root, "stat", "cpu 1\n");
    EXPECT_EQ(procfiles::read(root + "/stat"), QByteArray("cpu 1\n"));
    // Replaced as an editor or a test writes it: a new file renamed over the old.
    morvanex::test::writeFile(root, "stat.new", "cpu 2\n");
    ASSERT_EQ(::rename(qPrintable(root + "/stat.new"), qPrintable(root + "/stat")), 0);
    EXPECT_EQ(procfiles::read(root + "/stat"), QByteArray("cpu 2\n"));
}

// The child waits in pause until killed; once reaped, its /proc folder is gone, and the kept
// descriptor must not yield text again.
TEST(ProcFiles, AKeptFileOfAProcessThatEndedIsNotReadAgain) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::pause();
        ::_exit(0);
    }
    const QString path = QStringLiteral("/proc/%1/comm").arg(child);
    EXPECT_TRUE(procfiles::read(path).has_value());
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_EQ(procfiles::read(path), std::nullopt);
}

// Readable files of /proc/sys, a procfs folder with hundreds of them.
QStringList procSysFiles(int wanted) {
    QStringList files;
    QDirIterator found(QStringLiteral("/proc/sys"), QDir::Files | QDir::Readable,
                       QDirIterator::Subdirectories);
    // Stops once `wanted` files are found; files whose read fails are passed over.
    while (found.hasNext() && files.size() < wanted) {
        const QString path = found.next();
        if (procfiles::read(path))
            files << path;
    }
    return files;
}

TEST(ProcFiles, HundredsOfFilesReadInTurnAllStayOpen) {
    raiseOpenFileLimit(); // as the program does when it starts
    // Files of /proc/sys kept by earlier reads would otherwise be counted here and already open.
    procfiles::forgetKeptFiles(QStringLiteral("/proc/sys/"));
    const QStringList files = procSysFiles(300);
    if (files.size() < 300)
        GTEST_SKIP() << "only " << files.size() << " readable files in /proc/sys";
    // procSysFiles read each file once, which leaves exactly one descriptor per file.
    EXPECT_EQ(descriptorsOnAny(files), 300) << "every file read stays open";
    for (int round = 0; round < 3; ++round) {
        for (const QString& path : files)
            ASSERT_TRUE(procfiles::read(path).has_value()) << path.toStdString();
        // Rereading every file reuses its kept descriptor, so the count stays at 300 each round.
        EXPECT_EQ(descriptorsOnAny(files), 300) << "round " << round;
    }
    procfiles::forgetKeptFiles(QStringLiteral("/proc/sys/"));
    // Forgetting the prefix closes every kept descriptor under it.
    EXPECT_EQ(descriptorsOnAny(files), 0);
}

} // namespace
