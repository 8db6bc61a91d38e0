#include "platform/linux/Statvfs.h"

#include "platform/linux/StatvfsBounded.h"
#include "platform/linux/StatvfsLine.h"
#include "platform/linux/VolumeNotices.h"
#include "support/FixtureTree.h"
#include "support/LogCapture.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <atomic>
#include <cerrno>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace morvanex::platform;

namespace {

const std::atomic<bool> notCancelled = false;

// The built helper, as the executable runs it.
StatvfsHelperProgram builtHelper() {
    return {QByteArrayLiteral(MORVANEX_VOLUME_SPACE), {}};
}

// The stand-in helper (fixtures/volume-space/fake-helper.sh): a folder named "...hung..."
// answers only once the gate file exists; every folder asked is written to the log.
class FakeHelper {
public:
    FakeHelper()
        : gate_(morvanex::test::scratchDir() + "/gate"),
          log_(morvanex::test::scratchDir() + "/asked") {}
    // Whatever is still waiting for the gate ends with the test.
    ~FakeHelper() { open(); }

    StatvfsHelperProgram program() const {
        return {QByteArrayLiteral("/bin/bash"),
                {QStringLiteral(MORVANEX_FIXTURES "/volume-space/fake-helper.sh"), gate_, log_}};
    }
    void open() const { morvanex::test::writeFile(morvanex::test::scratchDir(), "gate", {}); }
    void close() const { QFile::remove(gate_); }
    // Every line of the log: the folders asked, and "answered FOLDER" for late answers.
    QStringList log() const {
        QFile file(log_);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
    }

private:
    QString gate_;
    QString log_;
};

// This process's children, by their stat records (the parent is field 4, the state field 3):
// those still running and those that have ended and wait to be reaped (zombies).
struct Children {
    int running = 0;
    int unreaped = 0;
};
Children children() {
    Children found;
    const QByteArray self = QByteArray::number(::getpid());
    for (const QString& name : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile stat(QStringLiteral("/proc/") + name + QStringLiteral("/stat"));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1 && fields[1] == self)
            ++(fields[0] == "Z" ? found.unreaped : found.running);
    }
    return found;
}

// A monotonic clock moved by hand.
struct HandClock {
    double seconds = 1000;
    Clock clock() {
        Clock hand;
        hand.monotonic = [this] { return seconds; };
        return hand;
    }
};

const VolumeSpace quick{1000 * 4096.0, 400 * 4096.0, 100 * 4096.0};
const VolumeSpace hung{100 * 4096.0, 40 * 4096.0, 10 * 4096.0};

} // namespace

TEST(Statvfs, ReadsTheSpaceOfAFolder) {
    const auto space = readStatvfs(morvanex::test::scratchDir());
    ASSERT_TRUE(space);
    EXPECT_GT(space->total, 0);
    EXPECT_GE(space->available, 0);
    EXPECT_LE(space->available, space->total);
}

TEST(Statvfs, FilesAndMissingPathsAreNoVolumes) {
    const QString scratch = morvanex::test::scratchDir();
    morvanex::test::writeFile(scratch, "hosts", "127.0.0.1 localhost\n");
    EXPECT_FALSE(readStatvfs(scratch + "/hosts"));
    EXPECT_FALSE(readStatvfs(scratch + "/missing"));
    EXPECT_FALSE(readStatvfs(QString()));
}

TEST(StatvfsLine, TheHelpersLinesReadBackAsTheSpaceTheyWereWrittenFrom) {
    struct statvfs info {};
    info.f_frsize = 4096;
    info.f_bsize = 65536;
    info.f_blocks = 1000000;
    info.f_bfree = 600000;
    info.f_bavail = 550000;
    struct statvfs noFragments = info;
    noFragments.f_frsize = 0; // blocks then count in f_bsize units
    char line[statvfsline::maximumLength];
    for (const struct statvfs& written : {info, noFragments}) {
        const std::size_t length = statvfsline::space(line, 17, written);
        ASSERT_EQ(line[length - 1], '\n');
        const auto read = parseStatvfsLine(QByteArrayView(line, qsizetype(length - 1)));
        ASSERT_TRUE(read);
        EXPECT_EQ(read->first, 17);
        EXPECT_EQ(read->second, (StatvfsAnswer{volumeSpaceOf(written), 0, std::nullopt}));
    }
    const std::size_t length = statvfsline::failure(line, 3, ENOENT);
    EXPECT_EQ(parseStatvfsLine(QByteArrayView(line, qsizetype(length - 1))),
              (std::pair<qsizetype, StatvfsAnswer>{
                  3, StatvfsAnswer{std::nullopt, ENOENT, std::nullopt}}));

    for (const char* junk : {"", "7", "x 4096 1 1 1", "-1 4096 1 1 1", "1 4096 1 1", "1 4096 a 1 1",
                             "1 error", "1 error x", "1 4096 1 1 1 1"})
        EXPECT_FALSE(parseStatvfsLine(junk)) << junk;
}

TEST(BoundedStatvfs, TheHelperReadsWhatStatvfsReadsAndSaysWhyAReadFailsOnce) {
    const QString scratch = morvanex::test::scratchDir();
    morvanex::test::writeFile(scratch, "hosts", "127.0.0.1 localhost\n");
    const morvanex::test::LogCapture logged;
    BoundedStatvfs bounded(builtHelper(), std::chrono::seconds(60));
    // The free space read lies between two reads taken around it. Other programs writing and
    // removing files meanwhile can take it outside for a moment, so the scan is made again
    // until one was not disturbed (a few at most).
    int agreeing = 0;
    for (int scan = 0; scan < 20 && agreeing < 2; ++scan) {
        const auto before = readStatvfs(scratch);
        const auto spaces =
            bounded({scratch, "/", scratch + "/hosts", scratch + "/missing"}, notCancelled);
        const auto after = readStatvfs(scratch);
        ASSERT_TRUE(before && after);
        EXPECT_EQ(QStringList(spaces.keys()).size(), 2)
            << QStringList(spaces.keys()).join(' ').toStdString();
        ASSERT_TRUE(spaces.contains(scratch));
        EXPECT_TRUE(spaces.contains("/"));
        const VolumeSpace& read = spaces[scratch];
        EXPECT_EQ(read.total, before->total);
        if (read.available >= std::min(before->available, after->available) &&
            read.available <= std::max(before->available, after->available))
            ++agreeing;
    }
    EXPECT_EQ(agreeing, 2) << "the helper's reading never lay between two reads around it";
    EXPECT_EQ(logged.count("The space of " + (scratch + "/hosts").toStdString() +
                           " cannot be read: Not a directory"),
              1)
        << logged.all();
    EXPECT_EQ(logged.count("/missing cannot be read: No such file or directory"), 1)
        << logged.all();
    EXPECT_EQ(bounded.waitingRuns(), 0u);
}

TEST(BoundedStatvfs, AFolderThatDoesNotAnswerIsLeftOutAndNotAskedAgainUntilItsReadComesBack) {
    const FakeHelper fake;
    const morvanex::test::LogCapture logged;
    HandClock clock;
    BoundedStatvfs bounded(fake.program(), std::chrono::milliseconds(1000), clock.clock());

    // The other folders answer; the hung one is left out and its read stays out.
    QHash<QString, VolumeSpace> spaces = bounded({"/", "/mnt/hung", "/mnt/gone"}, notCancelled);
    EXPECT_EQ(spaces, (QHash<QString, VolumeSpace>{{"/", quick}}));
    EXPECT_TRUE(bounded.isPending("/mnt/hung"));
    EXPECT_FALSE(bounded.isPending("/"));
    EXPECT_EQ(bounded.waitingRuns(), 1u);

    // Scans while it hangs do not ask it again, and say so once.
    for (int scan = 0; scan < 2; ++scan) {
        spaces = bounded({"/", "/mnt/hung"}, notCancelled);
        EXPECT_EQ(spaces, (QHash<QString, VolumeSpace>{{"/", quick}}));
    }
    EXPECT_EQ(fake.log().count("/mnt/hung"), 1) << fake.log().join(' ').toStdString();
    EXPECT_EQ(fake.log().count("/"), 3);
    EXPECT_EQ(bounded.waitingRuns(), 1u);
    EXPECT_EQ(logged.count("The volume at /mnt/hung does not answer within 1000 ms"), 1)
        << logged.all();

    // The read comes back: the next scan asks afresh and lists it, and says so, a minute
    // after the volume's last line.
    fake.open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return fake.log().contains("answered /mnt/hung"); }, 60000));
    clock.seconds += 61;
    spaces = bounded({"/", "/mnt/hung"}, notCancelled);
    EXPECT_EQ(spaces, (QHash<QString, VolumeSpace>{{"/", quick}, {"/mnt/hung", hung}}));
    EXPECT_EQ(fake.log().count("/mnt/hung"), 2);
    EXPECT_FALSE(bounded.isPending("/mnt/hung"));
    EXPECT_EQ(bounded.waitingRuns(), 0u);
    EXPECT_TRUE(logged.contains("The volume at /mnt/hung answers again")) << logged.all();
}

TEST(BoundedStatvfs, AnAnswerThatCameLateStandsInWhileTheFolderIsSlowAgain) {
    const FakeHelper fake;
    const morvanex::test::LogCapture logged;
    BoundedStatvfs bounded(fake.program(), std::chrono::milliseconds(1000));
    EXPECT_FALSE(bounded({"/mnt/hung"}, notCancelled).contains("/mnt/hung"));
    fake.open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return fake.log().contains("answered /mnt/hung"); }, 60000));
    fake.close();

    // Asked again, it is slow again: the late answer stands for it this scan.
    const auto spaces = bounded({"/mnt/hung"}, notCancelled);
    EXPECT_EQ(spaces, (QHash<QString, VolumeSpace>{{"/mnt/hung", hung}}));
    EXPECT_EQ(fake.log().count("/mnt/hung"), 2);
    EXPECT_TRUE(bounded.isPending("/mnt/hung"));
    // Only once: the scan after has no newer answer to show.
    EXPECT_TRUE(bounded({"/mnt/hung"}, notCancelled).isEmpty());
    // Slow, back, and slow again within a minute: said once.
    EXPECT_EQ(logged.count("The volume at /mnt/hung does not answer"), 1) << logged.all();
    EXPECT_EQ(logged.count("The volume at /mnt/hung answers again"), 0) << logged.all();
}

TEST(BoundedStatvfs, AScanCancelledOrWithoutAHelperWaitsForNothing) {
    const FakeHelper fake;
    {
        BoundedStatvfs bounded(fake.program(), std::chrono::hours(1));
        const std::atomic<bool> cancelled = true;
        EXPECT_TRUE(bounded({"/mnt/hung"}, cancelled).isEmpty());
        // Cut short by the program's end, not unanswered: nothing is kept waiting.
        EXPECT_EQ(bounded.waitingRuns(), 0u);
    }

    const morvanex::test::LogCapture logged;
    BoundedStatvfs missing(StatvfsHelperProgram{"/nonexistent/morvanex-volume-space", {}});
    EXPECT_TRUE(missing({"/"}, notCancelled).isEmpty());
    EXPECT_TRUE(missing({"/"}, notCancelled).isEmpty());
    EXPECT_EQ(logged.count("Volumes' space cannot be read: /nonexistent/morvanex-volume-space: No "
                           "such file or directory"),
              1)
        << logged.all();
}

TEST(BoundedStatvfs, AHelperThatEndsWithoutAnsweringIsSaid) {
    const morvanex::test::LogCapture logged;
    BoundedStatvfs bounded(
        StatvfsHelperProgram{"/bin/sh", {"-c", "echo '0 4096 10 5 5'; echo junk; exit 3"}},
        std::chrono::seconds(60));
    const auto spaces = bounded({"/a", "/b", "/c", "/d"}, notCancelled);
    EXPECT_EQ(spaces.keys(), QList<QString>{"/a"});
    EXPECT_EQ(bounded.waitingRuns(), 0u);
    EXPECT_TRUE(logged.contains("The volume space helper wrote a line that is no answer: junk"))
        << logged.all();
    // One line for the run, not one per folder.
    EXPECT_EQ(logged.count("The volume space helper ended"), 1) << logged.all();
    EXPECT_TRUE(logged.contains("The volume space helper ended (exit status 3) without answering "
                                "for /b and 2 more"))
        << logged.all();
}

// A helper's output that is no answer is said once per run, however much of it there is; a
// line longer than any answer is none, and is not kept in memory while it grows.
TEST(BoundedStatvfs, AHelpersBadOutputIsSaidOncePerRun) {
    struct Case {
        const char* what;
        const char* script;
        bool answered; // /a has its space
        int said;      // lines that are no answer, said
    };
    const Case cases[] = {
        {"answers only", "echo '0 4096 10 5 5'", true, 0},
        {"twenty thousand bad lines before the answer",
         "i=0; while [ $i -lt 20000 ]; do echo \"junk $i\"; i=$((i + 1)); done; "
         "echo '0 4096 10 5 5'",
         true, 1},
        {"a megabyte without a line feed, then the answer",
         "head -c 1000000 /dev/zero | tr '\\0' x; echo; echo '0 4096 10 5 5'", true, 1},
        {"an answer at the end of a line too long to be one", "printf '%0300d 4096 10 5 5\\n' 0",
         false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const morvanex::test::LogCapture logged;
        BoundedStatvfs bounded(StatvfsHelperProgram{"/bin/sh", {"-c", c.script}},
                               std::chrono::seconds(60));
        for (int scan = 0; scan < 2; ++scan)
            EXPECT_EQ(bounded({"/a"}, notCancelled).contains("/a"), c.answered);
        EXPECT_EQ(logged.count("The volume space helper wrote a line that is no answer"),
                  2 * c.said)
            << logged.all();
    }
}

// Numbers no volume can have (fewer blocks in all than free ones) are no space: the volume is
// left out, and that is said once, however many scans read it so.
TEST(BoundedStatvfs, AVolumeWithFewerBlocksThanFreeBlocksIsLeftOutAndSaidOnce) {
    struct Case {
        const char* what;
        fsblkcnt_t blocks, free, available;
        bool possible;
    };
    const Case cases[] = {
        {"a volume with some room", 1000, 500, 400, true},
        {"a full volume", 1000, 0, 0, true},
        {"an empty volume without a reserve", 1000, 1000, 1000, true},
        {"a volume of nothing (a pseudo file system)", 0, 0, 0, true},
        {"more free blocks than blocks", 10, 100000, 90000, false},
        {"more available blocks than blocks", 10, 5, 100000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        struct statvfs info {};
        info.f_frsize = 4096;
        info.f_blocks = c.blocks;
        info.f_bfree = c.free;
        info.f_bavail = c.available;
        const StatvfsAnswer answer = answerOf(info);
        EXPECT_EQ(answer.space.has_value(), c.possible);
        EXPECT_EQ(answer.impossible.has_value(), !c.possible);
        if (answer.impossible) {
            EXPECT_EQ(*answer.impossible, (VolumeBlocks{c.blocks, c.free, c.available}));
        }
    }

    // Through the helper: "41.0 KB" in all with "410 MB" free is left out; the volume beside it
    // stays.
    const morvanex::test::LogCapture logged;
    BoundedStatvfs bounded(
        StatvfsHelperProgram{"/bin/sh",
                             {"-c", "echo '0 4096 10 100000 100000'; echo '1 4096 1000 500 400'"}},
        std::chrono::seconds(60));
    for (int scan = 0; scan < 3; ++scan)
        EXPECT_EQ(bounded({"/mnt/odd", "/"}, notCancelled),
                  (QHash<QString, VolumeSpace>{{"/", quick}}));
    EXPECT_EQ(logged.count("The volume at /mnt/odd reports 10 blocks in all but 100000 free "
                           "(100000 available), which cannot be; its space is left out"),
              1)
        << logged.all();
    EXPECT_EQ(logged.count("/mnt/odd"), 1) << logged.all();
}

// A scan's helper that has answered everything may still be on its way out when the scan ends;
// it is reaped by a later scan, so scan after scan leaves no ended helper behind.
TEST(BoundedStatvfs, ScansLeaveNoEndedHelperBehind) {
    BoundedStatvfs bounded(builtHelper(), std::chrono::seconds(60));
    for (int scan = 0; scan < 30; ++scan)
        EXPECT_TRUE(bounded({"/"}, notCancelled).contains("/"));
    // Once every helper has ended, the next scan reaps them; at most its own one is left.
    ASSERT_TRUE(QTest::qWaitFor([] { return children().running == 0; }, 60000))
        << "a helper is still running";
    bounded({"/"}, notCancelled);
    EXPECT_LE(children().unreaped, 1);
}
