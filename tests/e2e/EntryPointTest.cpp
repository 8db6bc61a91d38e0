/*
 * Runs the built binary end to end and checks how its entry point answers in several cases: with
 * no display, for a table of command lines, with Qt's own options, and for Wayland sessions that
 * cannot be opened. Each case checks the exit status and the exact or leading text on standard
 * output and standard error. The command-line cases also check that nothing was created in the
 * working folder. A dead Wayland session is faked with a socket file nobody listens on. A missing
 * platform plugin is faked with a copied binary whose qt.conf points at an empty plugin folder.
 */
#include "e2e/RunBinary.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace morvanex::test;

namespace {

TEST(EntryPoint, ApplicationWithoutDisplayExplainsWhy) {
    // No arguments, in the test environment that the suite says has no display: the tray mode must
    // end with status 1 and name both display systems it looked for.
    const RunResult result = runMorvanex({}, localEnvironment());
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_TRUE(result.standardError.contains("no X11 or Wayland display was found"))
        << result.standardError.toStdString();
}

struct CommandLineCase {
    const char* name;
    QStringList arguments;
    int exitCode;
    QByteArray standardOutputStart; // empty: nothing on standard output
    QByteArray standardErrorStart;  // empty: nothing on standard error
};

// Lets googletest print a failing case by its name rather than as raw bytes.
void PrintTo(const CommandLineCase& c, std::ostream* os) {
    *os << c.name;
}

// Ends with a newline, so expected texts built as message + usage match whole lines.
const QByteArray usage =
    "Usage: morvanex [--dump [DIR] | --agents COMMAND | --mcp | --help | --version]\n";

// The command line answers by itself, without a display (the test environment has none) and
// without making any folder where it runs.
class CommandLine : public testing::TestWithParam<CommandLineCase> {};

TEST_P(CommandLine, AnswersWithItsStatusAndMakesNoFolder) {
    const CommandLineCase& c = GetParam();
    const QString workingDirectory = scratchDir() + QStringLiteral("/cwd");
    ASSERT_TRUE(QDir().mkpath(workingDirectory));
    const RunResult result = runMorvanex(c.arguments, localEnvironment(), {}, workingDirectory);
    EXPECT_FALSE(result.crashed);
    // Standard error goes with a wrong status, since it usually tells why.
    EXPECT_EQ(result.exitCode, c.exitCode) << result.standardError.toStdString();
    if (c.standardOutputStart.isEmpty())
        EXPECT_TRUE(result.standardOutput.isEmpty()) << result.standardOutput.toStdString();
    else
        EXPECT_TRUE(result.standardOutput.startsWith(c.standardOutputStart))
            << result.standardOutput.toStdString();
    if (c.standardErrorStart.isEmpty())
        EXPECT_TRUE(result.standardError.isEmpty()) << result.standardError.toStdString();
    else
        EXPECT_EQ(result.standardError, c.standardErrorStart);
    // Hidden entries count too, so a dot-folder made by the program fails the test; the failure
    // message lists only the visible entries.
    EXPECT_TRUE(
        QDir(workingDirectory).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden))
        << QDir(workingDirectory)
               .entryList(QDir::AllEntries | QDir::NoDotAndDotDot)
               .join(u' ')
               .toStdString();
}

// Two cases need a note. --help after --dump still gives the usage with status 0. Qt's -style and
// -session options, with their values, are passed over before --agents, whose bad subcommand gets
// the agents usage rather than the general one.
INSTANTIATE_TEST_SUITE_P(
    Options, CommandLine,
    testing::Values(
        CommandLineCase{"Help", {"--help"}, 0, usage + "\nWithout an option, starts the tray", {}},
        CommandLineCase{"ShortHelp", {"-h"}, 0, usage, {}},
        CommandLineCase{"Version", {"--version"}, 0, "Morvanex " MORVANEX_PROJECT_VERSION, {}},
        CommandLineCase{
            "Unknown", {"--bogus"}, 2, {}, "Morvanex: unknown option --bogus\n" + usage},
        CommandLineCase{"DumpThenHelp", {"--dump", "--help"}, 0, usage, {}},
        CommandLineCase{"AStrayWord",
                        {"help"},
                        2,
                        {},
                        "Morvanex: unexpected argument help (did you mean --help?)\n" + usage},
        CommandLineCase{"AWordAfterTheDumpFolder",
                        {"--dump", "out", "now"},
                        2,
                        {},
                        "Morvanex: unexpected argument now\n" + usage},
        CommandLineCase{
            "DumpThenUnknown", {"--dump", "-x"}, 2, {}, "Morvanex: unknown option -x\n" + usage},
        CommandLineCase{"UnknownBeforeTheServer",
                        {"--mcp", "--stdio"},
                        2,
                        {},
                        "Morvanex: unknown option --stdio\n" + usage},
        CommandLineCase{"QtOptionsBeforeAMode",
                        {"-style", "Fusion", "-session", "1a2b_3c", "--agents", "bogus"},
                        2,
                        {},
                        "Usage: Morvanex --agents status | add <client> | remove <client>\n"}),
    [](const testing::TestParamInfo<CommandLineCase>& instance) {
        // The case name becomes the test name, as in
        // Options/CommandLine.AnswersWithItsStatusAndMakesNoFolder/Help.
        return std::string(instance.param.name);
    });

// Qt still takes its own options: "-platform offscreen" lets the tray application start where
// no display is (it runs until it is stopped).
TEST(EntryPoint, QtPlatformOptionStandsForADisplay) {
    // The run is cut off after four seconds, and crashed is expected to be set. A run that ended
    // on its own before then fails with its exit code.
    const RunResult result =
        runMorvanex({QStringLiteral("-platform"), QStringLiteral("offscreen"),
                     QStringLiteral("-session"), QStringLiteral("1a2b_3c")},
                    localEnvironment(), {}, {}, std::chrono::milliseconds(4000));
    EXPECT_TRUE(result.crashed) << "ended by itself with " << result.exitCode << ": "
                                << result.standardError.toStdString();
    // A report about the graphical session would mean the offscreen platform did not stand in for
    // a display.
    EXPECT_FALSE(result.standardError.contains("graphical session"))
        << result.standardError.toStdString();
}

// A Wayland session (no X) whose compositor has gone: its socket is still there, but nothing
// answers on it.
QProcessEnvironment waylandWithoutCompositor() {
    // The socket lives in a runtime folder under the scratch folder, and that folder becomes
    // XDG_RUNTIME_DIR below.
    const QString runtime = scratchDir() + QStringLiteral("/runtime");
    EXPECT_TRUE(QDir().mkpath(runtime));
    const QByteArray socketPath = QFile::encodeName(runtime + QStringLiteral("/wayland-gone"));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    EXPECT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, socketPath.constData(),
                std::min(sizeof(address.sun_path) - 1, std::size_t(socketPath.size())));
    // bind creates the socket file; with no listen() call, a connection to it is refused.
    EXPECT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
    ::close(fd); // the file stays; connecting to it is refused

    QProcessEnvironment environment = localEnvironment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    // Wayland clients resolve WAYLAND_DISPLAY inside XDG_RUNTIME_DIR, which leads them to the
    // socket made above.
    environment.insert(QStringLiteral("WAYLAND_DISPLAY"), QStringLiteral("wayland-gone"));
    environment.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("wayland"));
    return environment;
}

void expectOneLineAndStatusOne(const RunResult& result) {
    EXPECT_FALSE(result.crashed) << result.standardError.toStdString();
    EXPECT_EQ(result.exitCode, 1) << result.standardError.toStdString();
    EXPECT_TRUE(
        result.standardError.startsWith("Morvanex: the graphical session could not be opened: "))
        << result.standardError.toStdString();
    // Exactly one newline, and it is at the end: the whole report is a single line.
    EXPECT_EQ(result.standardError.count('\n'), 1) << result.standardError.toStdString();
    EXPECT_TRUE(result.standardError.endsWith('\n'));
    EXPECT_TRUE(result.standardOutput.isEmpty());
}

TEST(EntryPoint, WaylandWhoseCompositorIsGoneEndsWithOneLine) {
    expectOneLineAndStatusOne(runMorvanex({}, waylandWithoutCompositor()));
}

// Qt's Wayland platform is hidden from the program: a copy of it (with its widgets library)
// whose qt.conf points Qt's plugin folder at an empty one.
TEST(EntryPoint, WaylandWithoutItsPlatformPluginEndsWithOneLine) {
    const QString folder = scratchDir() + QStringLiteral("/copy");
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/no-plugins")));
    const QFileInfo binary(QStringLiteral(MORVANEX_BINARY));
    const QString copy = folder + QStringLiteral("/morvanex");
    // The binary and its gui library are copied together. Qt reads qt.conf from the running
    // binary's folder, so only the copy sees the empty plugin folder.
    ASSERT_TRUE(QFile::copy(binary.filePath(), copy));
    ASSERT_TRUE(QFile::copy(binary.path() + QStringLiteral("/libmorvanex-gui.so"),
                            folder + QStringLiteral("/libmorvanex-gui.so")));
    QFile conf(folder + QStringLiteral("/qt.conf"));
    ASSERT_TRUE(conf.open(QIODevice::WriteOnly));
    conf.write("[Paths]\nPlugins = " + QFile::encodeName(folder) + "/no-plugins\n");
    conf.close();

    QProcess process;
    process.setProcessEnvironment(waylandWithoutCompositor());
    const QStringList command = isolatedCommand({copy});
    process.start(command.first(), command.mid(1));
    ASSERT_TRUE(process.waitForStarted(10000));
    // Standard input is closed at once. A run longer than 60 seconds is killed, and the second
    // wait collects it.
    process.closeWriteChannel();
    if (!process.waitForFinished(60000))
        process.kill();
    process.waitForFinished();
    const RunResult result = finishedRun(process);
    expectOneLineAndStatusOne(result);
    // The line names what is missing.
    EXPECT_TRUE(result.standardError.contains("wayland")) << result.standardError.toStdString();
}

} // namespace
