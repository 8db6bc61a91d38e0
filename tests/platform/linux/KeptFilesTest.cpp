#include "platform/linux/KeptFiles.h"

#include "support/FixtureTree.h"
#include "support/TestEnv.h"

#include <QFile>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

using namespace morvanex::platform;
using morvanex::test::scratchDir;
using morvanex::test::writeFile;

namespace {

TEST(KeptFiles, RoomFollowsTheOpenFileLimit) {
    struct Row {
        std::optional<std::uint64_t> soft;
        KeptFilesRoom room;
    };
    const Row rows[] = {
        {std::nullopt, {512, 0}}, {std::uint64_t(RLIM_INFINITY), {512, 0}},
        {256, {32, 0}},           {1024, {128, 0}},
        {4095, {511, 0}},         {4096, {512, 1024}},
        {20000, {2500, 1024}},    {524288, {65536, 1024}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.soft.value_or(0));
        EXPECT_EQ(keptFilesRoom(row.soft), row.room);
    }
}

// Kept files of a scratch folder, on a clock the test moves.
struct Fixture {
    QString folder = scratchDir() + "/kept";
    double now = 100;
    KeptFilesRoom room{3, 0};
    KeptFiles files{[this] { return room; }, [this] { return now; }, {5, 60}};

    QString path(const char* name) const { return folder + "/" + name; }

    // Writes the file (when missing) and keeps it open as read now.
    void read(const char* name) {
        if (files.find(path(name)))
            return;
        if (!QFile::exists(path(name)))
            writeFile(folder, name, name);
        const std::uint64_t ticket = files.ticket();
        files.keep(path(name), Descriptor(::open(qPrintable(path(name)), O_RDONLY | O_CLOEXEC)),
                   ticket);
    }

    bool kept(const char* name) { return files.find(path(name)) != nullptr; }
};

TEST(KeptFiles, MoreFilesThanPlacesLeaveTheKeptOnesKeptUntilTheyGoIdle) {
    Fixture f;
    for (const char* name : {"a", "b", "c"})
        f.read(name);
    EXPECT_EQ(f.files.size(), 3u);
    // Read in turn, four files for three places: evicting the oldest would make every read
    // an open. The new one is read unkept; the three stay.
    for (int round = 0; round < 3; ++round) {
        for (const char* name : {"a", "b", "c", "d"}) {
            f.read(name);
            f.now += 1;
        }
    }
    EXPECT_TRUE(f.kept("a") && f.kept("b") && f.kept("c"));
    EXPECT_FALSE(f.kept("d"));

    // Files unread for a minute are closed, and make room.
    f.now += 30;
    f.read("a");
    f.now += 40;
    f.read("d");
    EXPECT_TRUE(f.kept("a"));
    EXPECT_TRUE(f.kept("d"));
    EXPECT_FALSE(f.kept("b"));
    EXPECT_FALSE(f.kept("c"));
    EXPECT_EQ(f.files.size(), 2u);
}

TEST(KeptFiles, AFileWhosePathNamesAnotherObjectIsLetGoAtTheNextLookUp) {
    Fixture f;
    f.read("type");
    f.read("flags");
    // The object is renamed and another takes its name, as an interface does.
    ASSERT_EQ(::rename(qPrintable(f.path("type")), qPrintable(f.path("moved"))), 0);
    writeFile(f.folder, "type", "new");
    f.now += 1;
    EXPECT_TRUE(f.kept("type")) << "looked up again before its time";
    f.now += 5;
    EXPECT_FALSE(f.kept("type"));
    EXPECT_TRUE(f.kept("flags")) << "a path that names the same object stays";
    ASSERT_TRUE(QFile::remove(f.path("flags")));
    f.now += 5;
    EXPECT_FALSE(f.kept("flags")) << "a path that names nothing";
}

TEST(KeptFiles, AForgottenFolderIsClosedAndAFileOpenedBeforeTheForgetIsNotKept) {
    Fixture f;
    f.room = {8, 0};
    f.folder = scratchDir() + "/net";
    f.read("lo");
    f.read("eth0");
    const auto held = f.files.find(f.path("eth0"));
    ASSERT_TRUE(held);
    writeFile(scratchDir(), "network/other", "other");
    const QString other = scratchDir() + "/network/other";
    f.files.keep(other, Descriptor(::open(qPrintable(other), O_RDONLY | O_CLOEXEC)),
                 f.files.ticket());

    const std::uint64_t ticket = f.files.ticket();
    f.files.forget(f.folder + "/");
    EXPECT_FALSE(f.kept("lo"));
    EXPECT_FALSE(f.kept("eth0"));
    EXPECT_TRUE(f.files.find(other)) << "a folder whose name begins the same stays";
    // A reader still holding a file it found reads it to the end.
    char byte = 0;
    EXPECT_EQ(::pread(held->file.get(), &byte, 1, 0), 1);

    // Opened before the forget: its path may have named what the forget was for.
    f.files.keep(f.path("lo"), Descriptor(::open(qPrintable(f.path("lo")), O_RDONLY | O_CLOEXEC)),
                 ticket);
    EXPECT_FALSE(f.kept("lo"));
    f.read("lo");
    EXPECT_TRUE(f.kept("lo"));
}

TEST(KeptFiles, AFailedFileIsDroppedOnlyWhenItIsStillTheKeptOne) {
    Fixture f;
    f.read("stat");
    const auto failed = f.files.find(f.path("stat"));
    // Another reader kept a newer one meanwhile.
    f.files.keep(f.path("stat"),
                 Descriptor(::open(qPrintable(f.path("stat")), O_RDONLY | O_CLOEXEC)),
                 f.files.ticket());
    f.files.drop(f.path("stat"), failed.get());
    const auto newer = f.files.find(f.path("stat"));
    ASSERT_TRUE(newer);
    EXPECT_NE(newer.get(), failed.get());
    f.files.drop(f.path("stat"), newer.get());
    EXPECT_FALSE(f.kept("stat"));
}

TEST(KeptFiles, KeptDescriptorsLeaveTheSelectRangeFree) {
    rlimit limit{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
    if (limit.rlim_cur < 1100)
        GTEST_SKIP() << "the open-file limit " << limit.rlim_cur << " leaves no room above 1024";
    Fixture f;
    f.room = {8, 1024};
    f.read("high");
    const auto kept = f.files.find(f.path("high"));
    ASSERT_TRUE(kept);
    EXPECT_GE(kept->file.get(), 1024);
}

} // namespace
