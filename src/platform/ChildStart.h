#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>
#include <sys/types.h>
#include <unistd.h>

// Every program this one starts outside Qt's own process handling starts here, so that each
// begins alike: with the open-file limit this process started with (programs written for
// select() expect descriptors below 1024, not the raised limit), no signal blocked, the signals
// this process handles at their default, and none of this process's descriptors beyond the three
// standard ones.
namespace morvanex::platform {

struct ChildStart {
    QByteArray program;    // a path, as the file system spells it
    QStringList arguments; // after the program's own name
    // Descriptors of this process that become the child's standard ones: a descriptor above 2,
    // or the standard one itself.
    int standardInput = STDIN_FILENO;
    int standardOutput = STDOUT_FILENO;
    int standardError = STDERR_FILENO;
};

// Starts the child and returns its pid; the caller reaps it. Nothing, with `error` set to a
// one-line reason, when it could not be started, a program that cannot be executed included.
std::optional<pid_t> startChild(const ChildStart& start, QString& error);

// Reaps `pid` once it has ended, waiting for that only when `wait`: its wait status, -1 when it
// was reaped elsewhere (nothing more to learn), nothing while it still runs.
std::optional<int> reapChild(pid_t pid, bool wait);

// Starts `program` (looked up on PATH when it has no "/") with `arguments`, detached: in a
// session of its own and not this process's child, so nothing here waits for or reaps it. It
// reads nothing, and writes to this process's standard error (in the agent server, standard
// output belongs to the protocol). False, with `error` set, when it could not be started.
bool startDetached(const QString& program, const QStringList& arguments, QString& error);

} // namespace morvanex::platform
