/*
 * Checks chooseRunMode against tables of command lines. Each Row holds the arguments, element zero
 * included, and every field the returned RunChoice should carry. A single parameterised test
 * compares the whole choice, and three instantiations group the rows: mode switches, options the
 * command line answers or refuses, and bare words. Together they pin the rules: the leftmost
 * unknown option, stray word or help request decides; --dump and --agents override an earlier
 * --mcp; everything after --agents becomes its commands unless --dump came first, which keeps the
 * dump mode and leaves them empty; and Qt's own options take their values, so those values are
 * never stray.
 */
#include "app/RunMode.h"

#include <gtest/gtest.h>

using namespace morvanex;

namespace {

// Describes one command line and its expected outcome. The three trailing texts default to empty,
// so a row that expects only a stray word must still spell out the two empty strings before it. A
// row that leaves them out asserts that none of the three was reported.
struct Row {
    const char* name;
    QStringList arguments;
    RunMode mode;
    // Set only when --dump is directly followed by an element that is not an option, spaces
    // allowed as in "my renders". Both "--dump --mcp" and "--dump -platform offscreen" leave it
    // empty.
    std::optional<QString> directory;
    // Everything after --agents, in order and options included; empty when --agents is the last
    // element.
    QStringList agentArguments;
    // The first argument that looks like an option but is none, read from the left: of "-mcp --MCP
    // --dump=x --agentsx" only "-mcp" is reported.
    QString unknownOption = {};
    // The value of the last -platform or --platform, with one dash or two: "--platform xcb" then
    // "-platform wayland" gives "wayland". A -platform with nothing after it leaves this empty.
    QString qtPlatform = {};
    // The first bare word that no option took, an empty word included; reporting one makes the
    // mode a usage error.
    QString strayArgument = {};
};

// gtest calls this to print a parameter in failure output, so a failing row shows its name instead
// of a byte dump of the struct.
void PrintTo(const Row& row, std::ostream* os) {
    *os << row.name;
}

class RunModeTable : public testing::TestWithParam<Row> {};

// Every field is compared, so a value that a row leaves at its default is still checked, not
// ignored.
TEST_P(RunModeTable, ChoosesModeAndArguments) {
    const Row& row = GetParam();
    const RunChoice choice = chooseRunMode(row.arguments);
    EXPECT_EQ(choice.mode, row.mode);
    EXPECT_EQ(choice.outputDirectory, row.directory);
    EXPECT_EQ(choice.agentArguments, row.agentArguments);
    EXPECT_EQ(choice.unknownOption, row.unknownOption);
    EXPECT_EQ(choice.qtPlatform, row.qtPlatform);
    EXPECT_EQ(choice.strayArgument, row.strayArgument);
    // The folder's place names the same element, for the caller that reads it as bytes.
    if (choice.outputDirectory)
        EXPECT_EQ(row.arguments.value(choice.outputDirectoryIndex.value_or(-1)),
                  *choice.outputDirectory);
    else
        EXPECT_FALSE(choice.outputDirectoryIndex);
}

// Element zero is not held to the option rules. "--bogus" there starts the application with no
// error, yet "--mcp" there still selects the server mode. Most rows therefore put this path first,
// keeping element zero out of the question.
const QString exe = QStringLiteral("/usr/bin/morvanex");

// The generator lambda makes each Row's name the test's name, so names must be unique within an
// instantiation and hold only letters, digits and underscores. For example, "--dump a --dump b" is
// a usage error with "b" as the stray word and no folder, because --dump takes a single folder.
INSTANTIATE_TEST_SUITE_P(
    Switches, RunModeTable,
    testing::Values(
        Row{"DumpWinsOverEarlierMcp",
            {exe, "--mcp", "--dump", "/tmp/out"},
            RunMode::dump,
            QStringLiteral("/tmp/out"),
            {}},
        Row{"DumpAloneHasNoDirectory", {exe, "--dump"}, RunMode::dump, std::nullopt, {}},
        Row{"DumpNeverTakesAnOptionAsItsFolder",
            {exe, "--dump", "--mcp"},
            RunMode::dump,
            std::nullopt,
            {}},
        Row{"DumpTakesAnyOtherNextElement",
            {exe, "--dump", "my renders"},
            RunMode::dump,
            QStringLiteral("my renders"),
            {}},
        Row{"DumpTakesOneFolder",
            {exe, "--dump", "a", "--dump", "b"},
            RunMode::usageError,
            std::nullopt,
            {},
            {},
            {},
            "b"},
        Row{"AgentsLastGivesEmptyList", {exe, "--agents"}, RunMode::agents, std::nullopt, {}},
        Row{"AgentsKeepsEverythingAfter",
            {exe, "--agents", "add", "cursor", "--mcp"},
            RunMode::agents,
            std::nullopt,
            {"add", "cursor", "--mcp"}},
        Row{"AgentsWinsOverEarlierMcp",
            {exe, "--mcp", "--agents", "status"},
            RunMode::agents,
            std::nullopt,
            {"status"}},
        Row{"McpAnywhere", {exe, "-sync", "--mcp"}, RunMode::mcp, std::nullopt, {}},
        Row{"ElementZeroCounts", {"--mcp"}, RunMode::mcp, std::nullopt, {}},
        Row{"NoSwitchStartsApplication", {exe}, RunMode::application, std::nullopt, {}},
        Row{"EmptyListStartsApplication", {}, RunMode::application, std::nullopt, {}}),
    [](const testing::TestParamInfo<Row>& instance) { return std::string(instance.param.name); });

// What the command line answers by itself, and the options it refuses.
INSTANTIATE_TEST_SUITE_P(
    Options, RunModeTable,
    testing::Values(
        Row{"Help", {exe, "--help"}, RunMode::help, std::nullopt, {}},
        Row{"ShortHelp", {exe, "-h"}, RunMode::help, std::nullopt, {}},
        Row{"Version", {exe, "--version"}, RunMode::version, std::nullopt, {}},
        Row{"HelpWinsOverTheModes", {exe, "--mcp", "--help"}, RunMode::help, std::nullopt, {}},
        Row{"DumpFollowedByHelpIsHelp", {exe, "--dump", "--help"}, RunMode::help, std::nullopt, {}},
        Row{"Unknown", {exe, "--bogus"}, RunMode::usageError, std::nullopt, {}, "--bogus"},
        Row{"DumpFollowedByUnknown",
            {exe, "--dump", "-x"},
            RunMode::usageError,
            std::nullopt,
            {},
            "-x"},
        Row{"UnknownAfterTheFolder",
            {exe, "--dump", "out", "--verbose"},
            RunMode::usageError,
            std::nullopt,
            {},
            "--verbose"},
        Row{"FirstDecidesUnknownBeforeHelp",
            {exe, "--bogus", "--help"},
            RunMode::usageError,
            std::nullopt,
            {},
            "--bogus"},
        Row{"FirstDecidesHelpBeforeUnknown",
            {exe, "-h", "--bogus"},
            RunMode::help,
            std::nullopt,
            {}},
        Row{"NearMissesAreUnknown",
            {exe, "-mcp", "--MCP", "--dump=x", "--agentsx"},
            RunMode::usageError,
            std::nullopt,
            {},
            "-mcp"},
        Row{"EqualsFormOfOurs",
            {exe, "--dump=x"},
            RunMode::usageError,
            std::nullopt,
            {},
            "--dump=x"},
        Row{"LoneDash", {exe, "-"}, RunMode::usageError, std::nullopt, {}, "-"},
        Row{"DoubleDashAlone", {exe, "--"}, RunMode::usageError, std::nullopt, {}, "--"},
        Row{"ElementZeroIsNeverAnOption", {"--bogus"}, RunMode::application, std::nullopt, {}},
        Row{"AgentArgumentsAreTheAgentCommands",
            {exe, "--agents", "--bogus", "--help"},
            RunMode::agents,
            std::nullopt,
            {"--bogus", "--help"}},
        Row{"OptionsBeforeAgentsAreChecked",
            {exe, "--bogus", "--agents", "status"},
            RunMode::usageError,
            std::nullopt,
            {},
            "--bogus"},
        Row{"QtOptionsWithTheirValues",
            {exe, "-platform", "offscreen", "-style", "fusion", "-session", "1a2b_3c", "--mcp"},
            RunMode::mcp,
            std::nullopt,
            {},
            {},
            "offscreen"},
        Row{"QtOptionsWithTwoDashesAndJoinedValues",
            {exe, "--platform", "xcb", "--style=Fusion", "-stylesheet=a.qss", "-reverse",
             "-qwindowtitle", "-odd title-", "-platform", "wayland"},
            RunMode::application,
            std::nullopt,
            {},
            {},
            "wayland"},
        Row{"QtOptionBeforeTheDumpFolder",
            {exe, "-platform", "offscreen", "--dump", "out"},
            RunMode::dump,
            QStringLiteral("out"),
            {},
            {},
            "offscreen"},
        Row{"QtOptionRightAfterDump",
            {exe, "--dump", "-platform", "offscreen"},
            RunMode::dump,
            std::nullopt,
            {},
            {},
            "offscreen"},
        Row{"PlatformWithoutValue", {exe, "-platform"}, RunMode::application, std::nullopt, {}},
        Row{"QtOptionNamesAreExact",
            {exe, "-platforms", "x"},
            RunMode::usageError,
            std::nullopt,
            {},
            "-platforms"}),
    [](const testing::TestParamInfo<Row>& instance) { return std::string(instance.param.name); });

// Words where no option takes one are refused, read from the left like unknown options.
INSTANTIATE_TEST_SUITE_P(
    StrayWords, RunModeTable,
    testing::Values(
        Row{"AModesNameWithoutDashes",
            {exe, "help"},
            RunMode::usageError,
            std::nullopt,
            {},
            {},
            {},
            "help"},
        Row{"SeveralWords",
            {exe, "mcp", "dump", "agents"},
            RunMode::usageError,
            std::nullopt,
            {},
            {},
            {},
            "mcp"},
        Row{"AnEmptyWord", {exe, ""}, RunMode::usageError, std::nullopt, {}, {}, {}, ""},
        Row{"HelpBeforeTheWord", {exe, "--help", "help"}, RunMode::help, std::nullopt, {}},
        Row{"TheWordBeforeHelp",
            {exe, "help", "--help"},
            RunMode::usageError,
            std::nullopt,
            {},
            {},
            {},
            "help"},
        Row{"TheWordBeforeAnUnknownOption",
            {exe, "junk", "--bogus"},
            RunMode::usageError,
            std::nullopt,
            {},
            {},
            {},
            "junk"},
        Row{"AfterTheServersSwitch",
            {exe, "--mcp", "x"},
            RunMode::usageError,
            std::nullopt,
            {},
            {},
            {},
            "x"},
        Row{"AfterTheDumpFolder",
            {exe, "--dump", "out", "extra"},
            RunMode::usageError,
            std::nullopt,
            {},
            {},
            {},
            "extra"},
        Row{"DumpsFolderComesRightAfterIt",
            {exe, "--dump", "--mcp", "out"},
            RunMode::usageError,
            std::nullopt,
            {},
            {},
            {},
            "out"},
        Row{"QtOptionValuesAreTaken",
            {exe, "-display", ":1", "-name", "tray"},
            RunMode::application,
            std::nullopt,
            {}},
        Row{"TheAgentCommandIsTakenWhenDumpWins",
            {exe, "--dump", "out", "--agents", "status"},
            RunMode::dump,
            QStringLiteral("out"),
            {}},
        Row{"TheAgentCommandIsNeverAWordOfOurs",
            {exe, "--agents", "add", "cursor"},
            RunMode::agents,
            std::nullopt,
            {"add", "cursor"}}),
    [](const testing::TestParamInfo<Row>& instance) { return std::string(instance.param.name); });

} // namespace
