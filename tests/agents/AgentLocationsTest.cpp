/*
 * Tests how agent paths written in macOS form map onto a Linux home. A parameterised table covers
 * single paths. Further tests check that list mapping keeps order and drops duplicates, and how
 * the agent home folder falls back to the password database or is refused. The tests set and unset
 * HOME and the override variable in this process.
 */
#include "agents/AgentLocations.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

using namespace morvanex::agents;

namespace {

// One case: name labels the test instance; path is the input, linux the expected result.
struct LocationRow {
    const char* name;
    const char* path;
    const char* linux;
};

// Lets gtest print a failing row by its name rather than as raw bytes.
void PrintTo(const LocationRow& row, std::ostream* os) {
    *os << row.name;
}

class AgentLinuxLocationTable : public testing::TestWithParam<LocationRow> {};

TEST_P(AgentLinuxLocationTable, MapsToTheLinuxHome) {
    const LocationRow& row = GetParam();
    EXPECT_EQ(linuxLocation(QString::fromUtf8(row.path)), QString::fromUtf8(row.linux));
}

// "~/Library/Application Support/X" becomes "~/.config/X", and a top-level "/Applications/N.app"
// becomes "~/.config/N", except Visual Studio Code, which becomes Code. Dot folders, bundles
// nested in bundles and near-miss prefixes such as "Application SupportX" are left as they are.
INSTANTIATE_TEST_SUITE_P(
    Paths, AgentLinuxLocationTable,
    testing::Values(
        LocationRow{"ApplicationSupportFile",
                    "~/Library/Application Support/Claude/claude_desktop_config.json",
                    "~/.config/Claude/claude_desktop_config.json"},
        LocationRow{"ApplicationSupportFolder", "~/Library/Application Support/Code/User",
                    "~/.config/Code/User"},
        LocationRow{"BundleNamedAfterItsFolder", "/Applications/Cursor.app", "~/.config/Cursor"},
        LocationRow{"BundleWithSpace", "/Applications/LM Studio.app", "~/.config/LM Studio"},
        LocationRow{"BundleWhoseFolderIsRenamed", "/Applications/Visual Studio Code.app",
                    "~/.config/Code"},
        LocationRow{"DotFolderStays", "~/.cursor/mcp.json", "~/.cursor/mcp.json"},
        LocationRow{"NestedDotFolderStays", "~/.codeium/windsurf", "~/.codeium/windsurf"},
        LocationRow{"BundleInsideABundleStays", "/Applications/A.app/B.app",
                    "/Applications/A.app/B.app"},
        LocationRow{"SimilarPrefixStays", "~/Library/Application SupportX/a",
                    "~/Library/Application SupportX/a"}),
    [](const auto& instance) { return std::string(instance.param.name); });

TEST(AgentLinuxLocations, KeepOrderAndDropPathsThatMapOntoAnEarlierOne) {
    // Claude.app and Application Support/Claude both map to "~/.config/Claude"; only the first is
    // kept.
    EXPECT_EQ(linuxLocations({"/Applications/Claude.app", "~/Library/Application Support/Claude"}),
              QStringList{"~/.config/Claude"});
    EXPECT_EQ(linuxLocations({"/Applications/Cursor.app", "~/.cursor"}),
              (QStringList{"~/.config/Cursor", "~/.cursor"}));
    EXPECT_EQ(linuxLocations({}), QStringList{});
}

} // namespace

namespace {

// Without HOME, "~" is the home the password database names, never the root folder.
TEST(AgentHomeFolder, WithoutHomeIsThePasswordDatabasesHome) {
    ::unsetenv("HOME");
    ::unsetenv(agentHomeVariable);
    // Skipped where the process has no entry or a home that is not absolute.
    const passwd* entry = ::getpwuid(::getuid());
    if (entry == nullptr || entry->pw_dir == nullptr || entry->pw_dir[0] != '/')
        GTEST_SKIP() << "the password database lists no absolute home folder for uid "
                     << ::getuid();
    EXPECT_FALSE(agentHomeRefusal().has_value());
    EXPECT_EQ(agentHomeBytes(), QByteArray(entry->pw_dir));
    ::setenv("HOME", "", 1);
    // An empty HOME is treated like an unset one.
    EXPECT_EQ(agentHomeBytes(), QByteArray(entry->pw_dir));
}

TEST(AgentHomeFolder, AReplacedHomeMustBeAbsolute) {
    ::setenv(agentHomeVariable, "relative/home", 1);
    // A relative override is refused; an absolute one is used byte for byte.
    EXPECT_TRUE(agentHomeRefusal().has_value());
    ::setenv(agentHomeVariable, "/tmp/agents", 1);
    EXPECT_FALSE(agentHomeRefusal().has_value());
    EXPECT_EQ(agentHomeBytes(), "/tmp/agents");
    ::unsetenv(agentHomeVariable);
}

} // namespace
