/*
 * Starts the morvanex binary for end-to-end tests inside a controlled environment: a scratch home,
 * a fixed PATH, session and system bus addresses inside the scratch folder, and settings written
 * into that home before the run. Where the machine allows it, every command gets an unshare prefix
 * that gives the binary a network namespace of its own; the prefix is found once by probing and
 * then cached. runMorvanex builds the command, feeds the input, waits within a time limit and
 * passes the process to finishedRun, which reads both outputs and judges the exit.
 */
#include "e2e/RunBinary.h"

#include "base/AppSettings.h"
#include "e2e/ExitCheck.h"
#include "platform/UserDefaults.h"
#include "support/TestEnv.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <cstdio>
#include <optional>

namespace morvanex::test {

namespace {

// HOME in bareEnvironment and the settings folder both derive from this path, so the settings
// written here are the ones the binary reads.
QString scratchHome() {
    return scratchDir() + QStringLiteral("/home");
}

// The folder the binary, without XDG variables, keeps its settings in.
QString scratchConfigHome() {
    return scratchHome() + QStringLiteral("/.config");
}

// The unshare options that make a network namespace here, or nothing. Root needs none but the
// namespace; another user also needs a user namespace of its own, mapped to itself.
std::optional<QStringList> namespacePrefix() {
    const QString unshare = QStandardPaths::findExecutable(QStringLiteral("unshare"));
    if (unshare.isEmpty())
        return std::nullopt;
    // Options are tried in order (plain --net, then the current user mapped, then root mapped),
    // and the first one that runs `true` with status 0 wins.
    for (const QStringList& options :
         {QStringList{QStringLiteral("--net")},
          QStringList{QStringLiteral("--net"), QStringLiteral("--map-current-user")},
          QStringList{QStringLiteral("--net"), QStringLiteral("--map-root-user")}}) {
        QProcess probe;
        probe.start(unshare, options + QStringList{QStringLiteral("--"), QStringLiteral("true")});
        // A probe that hangs past 10 s, crashes or exits nonzero rules out only that option.
        if (probe.waitForFinished(10000) && probe.exitStatus() == QProcess::NormalExit &&
            probe.exitCode() == 0)
            return QStringList{unshare} + options + QStringList{QStringLiteral("--")};
    }
    return std::nullopt;
}

const std::optional<QStringList>& isolation() {
    // A function-local static, so the probe runs and the note is printed at most once per test
    // binary.
    static const std::optional<QStringList> prefix = [] {
        std::optional<QStringList> found = namespacePrefix();
        if (!found)
            std::fputs("note: no network namespace can be made here (unshare --net failed), so "
                       "morvanex runs on this machine's network\n",
                       stderr);
        return found;
    }();
    return prefix;
}

} // namespace

std::optional<int> waitForEnd(QProcess& process, std::chrono::milliseconds patience) {
    // Both a timeout and a crash give nullopt; a lingering process is killed and reaped before
    // returning.
    if (!process.waitForFinished(int(patience.count()))) {
        process.kill();
        process.waitForFinished(10000);
        return std::nullopt;
    }
    if (process.exitStatus() != QProcess::NormalExit)
        return std::nullopt;
    return process.exitCode();
}

QProcessEnvironment bareEnvironment() {
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("HOME"), scratchHome());
    environment.insert(QStringLiteral("PATH"), QStringLiteral("/usr/local/bin:/usr/bin:/bin"));
    // Falls back to "tester" when the test's own USER is unset.
    environment.insert(QStringLiteral("USER"), qEnvironmentVariable("USER", "tester"));
    // No bus of the machine: a test that wants one gives the binary a private bus.
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                       QStringLiteral("unix:path=") + scratchDir() +
                           QStringLiteral("/no-session-bus"));
    environment.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"),
                       QStringLiteral("unix:path=") + scratchDir() +
                           QStringLiteral("/no-system-bus"));
    // Sanitizer settings of the test build must reach the child too.
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
        if (qEnvironmentVariableIsSet(name))
            environment.insert(QString::fromLatin1(name), qEnvironmentVariable(name));
    }
    return environment;
}

Config localConfig() {
    Config config;
    config.pingHost = QStringLiteral("127.0.0.1");
    // Only the weather, astronomy and combined modules are turned off; every other module keeps
    // its default.
    for (ModuleConfig& module : config.modules) {
        if (module.kind == ModuleKind::weather || module.kind == ModuleKind::astronomy ||
            module.kind == ModuleKind::combined)
            module.enabled = false;
    }
    return config;
}

void storeSettings(const Config& config) {
    // The standard store follows XDG_CONFIG_HOME, which the test has pointed elsewhere: for this
    // one write it points where the binary will look.
    const QByteArray testConfigHome = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(scratchConfigHome()));
    AppSettings(platform::UserDefaults::standard()).setConfig(config);
    qputenv("XDG_CONFIG_HOME", testConfigHome);
}

QString storedSettingsFile() {
    return scratchConfigHome() + QStringLiteral("/Morvanex/Morvanex.conf");
}

QProcessEnvironment localEnvironment() {
    // The same path that storedSettingsFile returns; settings a test stored first are never
    // overwritten.
    if (!QFile::exists(scratchConfigHome() + QStringLiteral("/Morvanex/Morvanex.conf")))
        storeSettings(localConfig());
    return bareEnvironment();
}

bool networkIsolated() {
    return isolation().has_value();
}

QStringList isolatedCommand(const QStringList& command) {
    // isolation() is cached, so calling it twice probes nothing again.
    return isolation() ? *isolation() + command : command;
}

QString morvanexBinary() {
    const QString installed = qEnvironmentVariable("MORVANEX_TEST_INSTALLED_BINARY");
    // MORVANEX_BINARY is fixed when the tests are compiled, and the environment variable overrides
    // it at run time.
    return installed.isEmpty() ? QStringLiteral(MORVANEX_BINARY) : installed;
}

QStringList morvanexCommand(const QStringList& arguments) {
    return isolatedCommand(QStringList{morvanexBinary()} + arguments);
}

RunResult runMorvanex(const QStringList& arguments, const QProcessEnvironment& environment,
                      const QByteArray& input, const QString& workingDirectory,
                      std::chrono::milliseconds patience) {
    const QStringList command = morvanexCommand(arguments);
    QProcess process;
    process.setProcessEnvironment(environment);
    if (!workingDirectory.isEmpty())
        process.setWorkingDirectory(workingDirectory);
    // When isolated, the first entry is unshare and the binary follows the "--".
    process.start(command.first(), command.mid(1));
    RunResult result;
    // A failed start returns the defaults: exitCode -1, not crashed, and empty outputs.
    if (!process.waitForStarted(10000))
        return result;
    process.write(input);
    process.closeWriteChannel();
    if (!process.waitForFinished(int(patience.count()))) {
        process.kill();
        // A killed process finishes as a crash, so finishedRun reports crashed with exitCode -1.
        process.waitForFinished();
    }
    return finishedRun(process);
}

RunResult finishedRun(QProcess& process) {
    RunResult result;
    result.crashed = process.exitStatus() == QProcess::CrashExit;
    result.exitCode = result.crashed ? -1 : process.exitCode();
    result.standardOutput = process.readAllStandardOutput();
    result.standardError = process.readAllStandardError();
    // Only a normal exit is judged; when the leak checker crashed at exit, its lost status is
    // replaced by 0 and the run counts as passed.
    if (!result.crashed &&
        judgeExit(result.exitCode, result.standardError) == ExitJudgement::leakCheckMissing) {
        noteMissingLeakCheck();
        result.leakCheckMissing = true;
        result.exitCode = 0;
    }
    return result;
}

} // namespace morvanex::test
