/*
 * Checks that the home folder comes from HOME only when HOME holds an absolute path, and otherwise
 * from the password database. The data and config base folders are built on that home unless their
 * own variables hold absolute paths. listedHome reads the database through the separate getent
 * program, so the expected value does not come from the code under test. The tests change this
 * process's environment directly, so each test sets or unsets every variable its expectations
 * depend on.
 */
#include "platform/XdgPaths.h"

#include <QByteArray>
#include <QProcess>
#include <cstdlib>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace morvanex::platform;

namespace {

// The home folder the password database lists for this user, read by `getent` (the sixth
// field of the entry), not by the code under test.
QByteArray listedHome() {
    QProcess getent;
    getent.start(QStringLiteral("getent"), {QStringLiteral("passwd"), QString::number(::getuid())});
    // A timeout or a nonzero exit gives an empty result, and the test then skips rather than
    // fails.
    if (!getent.waitForFinished(60000) || getent.exitCode() != 0)
        return {};
    const QList<QByteArray> fields = getent.readAllStandardOutput().trimmed().split(':');
    // Fewer than seven colon-separated fields means the output is not a whole passwd entry, so no
    // home is claimed.
    return fields.size() >= 7 ? fields[5] : QByteArray();
}

struct HomeCase {
    const char* name;
    const char* home; // nullptr: unset
    // True when HOME itself is expected to win. The expected value is then the set path without
    // any closing slash.
    bool fromEnvironment;
};

TEST(XdgPaths, HomeFromTheEnvironmentElseThePasswordDatabase) {
    const QByteArray listed = listedHome();
    // A missing or relative listed home would leave the fallback cases with nothing meaningful to
    // compare against.
    if (listed.isEmpty() || !listed.startsWith('/'))
        GTEST_SKIP() << "the password database lists no absolute home folder for uid "
                     << ::getuid();
    const HomeCase cases[] = {
        {"set", "/srv/people/ada", true},  {"set with a closing slash", "/srv/people/ada/", true},
        {"unset", nullptr, false},         {"empty", "", false},
        {"relative", "people/ada", false},
    };
    ::unsetenv("XDG_CONFIG_HOME");
    ::unsetenv("XDG_DATA_HOME");
    for (const HomeCase& row : cases) {
        SCOPED_TRACE(row.name);
        if (row.home == nullptr)
            ::unsetenv("HOME");
        else
            ::setenv("HOME", row.home, 1);
        // Both "empty" and "relative" expect the database home, the same as "unset": HOME counts
        // only when it is absolute.
        const QByteArray expected = row.fromEnvironment ? QByteArray("/srv/people/ada") : listed;
        EXPECT_EQ(xdg::homeBytes(), expected);
        EXPECT_EQ(xdg::home(), QString::fromLocal8Bit(expected));
        // These two expectations hold only because both XDG variables were unset before the loop.
        EXPECT_EQ(xdg::dataHome(), QString::fromLocal8Bit(expected + "/.local/share"));
        EXPECT_EQ(xdg::configHome(), QString::fromLocal8Bit(expected + "/.config"));
    }
}

TEST(XdgPaths, BaseFoldersFromTheirVariablesWhenAbsolute) {
    ::setenv("HOME", "/home/ada", 1);
    ::setenv("XDG_CONFIG_HOME", "/cfg", 1);
    ::setenv("XDG_DATA_HOME", "relative/data", 1);
    EXPECT_EQ(xdg::configHome(), "/cfg");
    // XDG_DATA_HOME is relative here, so it is ignored and the path falls back to HOME plus
    // /.local/share.
    EXPECT_EQ(xdg::dataHome(), "/home/ada/.local/share");
}

} // namespace
