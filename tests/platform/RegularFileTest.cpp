/*
 * Tests readRegularFile and regularFileIdentity against files, links, a FIFO and devices set up in
 * a scratch folder. Each path is read with a 64-byte limit, and the last link is either refused or
 * followed; the test checks the outcome, the reason text and the contents. A FifoGuard and an
 * OpenWatch show that no read opens or waits on a FIFO, while the regular file is opened once.
 * Identity must differ after a same-size rewrite with a moved time or after a replacement, match
 * through a link, and be empty for a missing file.
 */
#include "platform/RegularFile.h"

#include "support/FifoGuard.h"
#include "support/FixtureTree.h"
#include "support/OpenWatch.h"
#include "support/TestEnv.h"

#include <QDateTime>
#include <QFile>
#include <gtest/gtest.h>

using namespace morvanex;
using platform::RegularFileRead;
using test::OpenWatch;

namespace {

// Joins a name onto the scratch folder, so each case reaches the files that writeFile made under
// root.
QString path(const QString& name) {
    return test::scratchDir() + QLatin1Char('/') + name;
}

} // namespace

TEST(RegularFile, ReadsOnlySmallRegularFilesAndNeverWaits) {
    const QString root = test::scratchDir();
    test::writeFile(root, QStringLiteral("small"), "#62a0ea\n");
    // 65 bytes is one over the 64-byte limit that the loop passes, so this case must come back
    // tooLarge.
    test::writeFile(root, QStringLiteral("large"), QByteArray(65, 'x'));
    test::writeFile(root, QStringLiteral("folder/inside"), "x");
    ASSERT_TRUE(QFile::link(path(QStringLiteral("small")), path(QStringLiteral("to-small"))));
    // A link into /proc that leads to standard input. With refuse, it must be reported as a link
    // and not followed.
    ASSERT_TRUE(QFile::link(QStringLiteral("/proc/self/fd/0"), path(QStringLiteral("to-stdin"))));
    // The relative target does not exist. Refused, this counts as a link; followed, it counts as
    // missing.
    ASSERT_TRUE(QFile::link(QStringLiteral("nowhere"), path(QStringLiteral("dangling"))));
    // Opening a FIFO for reading waits for a writer; the guard lets a waiter go and notes it.
    const test::FifoGuard fifo(path(QStringLiteral("fifo")));
    ASSERT_TRUE(fifo.made());
    ASSERT_TRUE(QFile::link(path(QStringLiteral("fifo")), path(QStringLiteral("to-fifo"))));
    using platform::LastLink;

    // One row per path and link mode. It holds the expected outcome and the text reason(64) must
    // give, which is empty for a read.
    struct Case {
        const char* name;
        LastLink links;
        RegularFileRead::Outcome outcome;
        const char* reason;
    };
    // "small/below-a-file" is a path beneath a regular file. It is expected as missing, the same
    // as a name that does not exist.
    const Case cases[] = {
        {"small", LastLink::refuse, RegularFileRead::Outcome::read, ""},
        {"large", LastLink::refuse, RegularFileRead::Outcome::tooLarge,
         "it is larger than 64 bytes"},
        {"missing", LastLink::refuse, RegularFileRead::Outcome::missing, "it does not exist"},
        {"small/below-a-file", LastLink::refuse, RegularFileRead::Outcome::missing,
         "it does not exist"},
        {"folder", LastLink::refuse, RegularFileRead::Outcome::notRegular,
         "it is not a regular file"},
        {"fifo", LastLink::refuse, RegularFileRead::Outcome::notRegular,
         "it is not a regular file"},
        {"to-small", LastLink::refuse, RegularFileRead::Outcome::link, "it is a symbolic link"},
        {"to-stdin", LastLink::refuse, RegularFileRead::Outcome::link, "it is a symbolic link"},
        {"dangling", LastLink::refuse, RegularFileRead::Outcome::link, "it is a symbolic link"},
        // A calendar file the user linked in is followed; what it leads to must still be a
        // small regular file.
        {"to-small", LastLink::follow, RegularFileRead::Outcome::read, ""},
        {"to-fifo", LastLink::follow, RegularFileRead::Outcome::notRegular,
         "it is not a regular file"},
        {"dangling", LastLink::follow, RegularFileRead::Outcome::missing, "it does not exist"},
        {"fifo", LastLink::follow, RegularFileRead::Outcome::notRegular,
         "it is not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RegularFileRead read =
            platform::readRegularFile(path(QString::fromLatin1(c.name)), 64, c.links);
        EXPECT_EQ(read.outcome, c.outcome);
        EXPECT_EQ(read.reason(64), QString::fromLatin1(c.reason));
        // Contents are filled only when the outcome is read; every other outcome must leave them
        // empty.
        EXPECT_EQ(read.contents, c.outcome == RegularFileRead::Outcome::read ? "#62a0ea\n" : "");
    }
    // Checked after all cases, so a read that blocked on the FIFO in either mode fails the test
    // here.
    EXPECT_FALSE(fifo.released()) << "a read waited on the FIFO";
}

TEST(RegularFile, NeverOpensADeviceOrAFifo) {
    const QString root = test::scratchDir();
    test::writeFile(root, QStringLiteral("calendar.ics"), "BEGIN:VCALENDAR\n");
    const test::FifoGuard fifo(path(QStringLiteral("fifo")));
    ASSERT_TRUE(fifo.made());
    // Devices a user cannot make stand in for a serial port or a watchdog, reached directly and
    // through a link, as a calendar file linked to a device would be.
    for (const char* device : {"/dev/null", "/dev/zero"}) {
        // mid(5) drops the "/dev/" prefix, so /dev/null gives a link named to-null and /dev/zero
        // gives to-zero.
        const QString link = path(QStringLiteral("to-") + QString::fromLatin1(device).mid(5));
        ASSERT_TRUE(QFile::link(QString::fromLatin1(device), link));
        for (const auto links : {platform::LastLink::refuse, platform::LastLink::follow}) {
            EXPECT_EQ(platform::readRegularFile(QString::fromLatin1(device), 64, links).outcome,
                      RegularFileRead::Outcome::notRegular)
                << device;
        }
        // The link is tried only with follow; refused, it would stop at the link outcome and never
        // reach the device.
        EXPECT_EQ(platform::readRegularFile(link, 64, platform::LastLink::follow).outcome,
                  RegularFileRead::Outcome::notRegular)
            << device;
    }
    ASSERT_TRUE(QFile::link(path(QStringLiteral("fifo")), path(QStringLiteral("to-fifo"))));

    OpenWatch opens;
    // Watching starts after the device checks, so only opens of the FIFO and calendar.ics are
    // counted.
    ASSERT_TRUE(opens.watch(path(QStringLiteral("fifo"))));
    ASSERT_TRUE(opens.watch(path(QStringLiteral("calendar.ics"))));
    for (const auto links : {platform::LastLink::refuse, platform::LastLink::follow}) {
        EXPECT_EQ(platform::readRegularFile(path(QStringLiteral("fifo")), 64, links).outcome,
                  RegularFileRead::Outcome::notRegular);
    }
    EXPECT_EQ(
        platform::readRegularFile(path(QStringLiteral("to-fifo")), 64, platform::LastLink::follow)
            .outcome,
        RegularFileRead::Outcome::notRegular);
    // Zero opens shows that notRegular was decided without opening the FIFO, either directly or
    // through to-fifo.
    EXPECT_EQ(opens.opens(), 0) << "the FIFO was opened";
    // The watch does see opens: the regular file is opened to be read.
    EXPECT_TRUE(platform::readRegularFile(path(QStringLiteral("calendar.ics")), 64).ok());
    // Exactly one open, from the calendar read; the FIFO still has none.
    EXPECT_EQ(opens.opens(), 1);
    EXPECT_FALSE(fifo.released());
}

TEST(RegularFile, IdentityTellsAChangedFile) {
    const QString root = test::scratchDir();
    test::writeFile(root, QStringLiteral("calendar.ics"), "one");
    const RegularFileRead first =
        platform::readRegularFile(path(QStringLiteral("calendar.ics")), 64);
    ASSERT_TRUE(first.ok());
    // Asking again about an unchanged file gives the identity the read reported.
    EXPECT_EQ(platform::regularFileIdentity(path(QStringLiteral("calendar.ics"))), first.identity);

    // Rewritten with as many bytes (its time set apart from the first write's, which the clock's
    // granularity may not tell), or replaced by another file.
    test::writeFile(root, QStringLiteral("calendar.ics"), "two");
    QFile rewritten(path(QStringLiteral("calendar.ics")));
    ASSERT_TRUE(rewritten.open(QIODevice::ReadWrite));
    // Set ten seconds ahead, so the rewrite's time differs from the first write's even where the
    // clock cannot tell them apart; the size stays at three bytes.
    ASSERT_TRUE(rewritten.setFileTime(QDateTime::currentDateTimeUtc().addSecs(10),
                                      QFileDevice::FileModificationTime));
    rewritten.close();
    EXPECT_NE(platform::regularFileIdentity(path(QStringLiteral("calendar.ics"))), first.identity);
    test::writeFile(root, QStringLiteral("other.ics"), "one");
    // Removing and then renaming puts a different file under the same name with the old contents
    // "one", so identity must tell more than the name and the contents.
    ASSERT_TRUE(QFile::remove(path(QStringLiteral("calendar.ics"))));
    ASSERT_TRUE(
        QFile::rename(path(QStringLiteral("other.ics")), path(QStringLiteral("calendar.ics"))));
    EXPECT_NE(platform::regularFileIdentity(path(QStringLiteral("calendar.ics"))), first.identity);

    // A link has the identity of the file it leads to; a missing file has none.
    ASSERT_TRUE(
        QFile::link(path(QStringLiteral("calendar.ics")), path(QStringLiteral("link.ics"))));
    EXPECT_EQ(platform::regularFileIdentity(path(QStringLiteral("link.ics"))),
              platform::regularFileIdentity(path(QStringLiteral("calendar.ics"))));
    // A missing file yields an empty identity, which tests as false.
    EXPECT_FALSE(platform::regularFileIdentity(path(QStringLiteral("missing.ics"))));
}
