#pragma once

#include "monitors/ProcessMonitor.h"
#include "platform/Roots.h"
#include "platform/linux/ProcessHandle.h"

#include <QDBusConnection>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <cstdint>
#include <functional>
#include <optional>

// Operations on one process chosen from a process row: where it lives on disk and showing it
// there, quit, force quit after a confirmation, and opening the desktop's own system monitor.
namespace morvanex::ProcessActions {

using ProcessHandle = platform::ProcessHandle;

// Asks the user; true when the destructive choice was confirmed. Supplied by the views.
using Confirm = std::function<bool(const QString& message, const QString& informative)>;

// Names (exact, case-sensitive) of processes the rows never offer to quit: the session and
// the machine depend on them.
const QSet<QString>& protectedNames();

// Whether a row may offer "Quit" and "Force Quit…": not a protected name, not an id below 2,
// not this application itself.
bool canQuit(std::int32_t pid, const QString& name);

// The executable path itself, or the outermost ".app" bundle that holds it.
QUrl locationOfExecutable(const QString& path);

// Where the process lives on disk; nothing when its executable cannot be read (it has
// exited, or it is a kernel thread or another user's process).
std::optional<QUrl> location(std::int32_t pid,
                             const platform::Roots& roots = platform::Roots::system());

// Reveals the location in the desktop's file manager (org.freedesktop.FileManager1 on the
// session bus), without waiting for it; nothing when there is no location or no file
// manager answers.
void showInFinder(std::int32_t pid, const platform::Roots& roots = platform::Roots::system(),
                  const QDBusConnection& bus = QDBusConnection::sessionBus());

// Takes hold of the process a reading showed, by its id and its start time: an invalid handle
// when it has ended since, also when another process holds its id now.
ProcessHandle hold(const ProcessSample& process,
                   const platform::Roots& roots = platform::Roots::system(),
                   const platform::ProcessCalls& calls = platform::ProcessCalls::system());

// Whether the process a reading showed can be quit from here: it still runs (it has not ended,
// is no zombie, and holds its id still) and this user may signal it (the kernel's own answer to
// an empty signal: another user's process is refused unless this user is root). The rows offer
// "Quit" and "Force Quit…" only then.
bool canSignal(const ProcessSample& process,
               const platform::Roots& roots = platform::Roots::system(),
               const platform::ProcessCalls& calls = platform::ProcessCalls::system());

// What Quit or Force Quit of the process a reading showed came to.
struct Outcome {
    bool sent = false; // the signal was sent
    // Why nothing was sent, as one sentence for the person who asked ("“editor” has already
    // ended."); nothing when the signal was sent or the question was cancelled.
    std::optional<QString> reason;

    bool operator==(const Outcome&) const = default;
};

// Asks the process to end (SIGTERM). Through a handle, so a process that exited meanwhile
// is never confused with a later one of the same id. Whether the signal was sent.
bool quit(const ProcessHandle& handle);

// Asks the process a reading showed to end (SIGTERM), if it is still running; a process that
// has ended since (a zombie too) is not signalled, nor whichever holds its id now. When nothing
// was sent, the outcome says why (the process has ended, belongs to another user, …) and so
// does standard error.
Outcome quit(const ProcessSample& process, const platform::Roots& roots = platform::Roots::system(),
             const platform::ProcessCalls& calls = platform::ProcessCalls::system());

// Takes hold of the process a reading showed at once and, if it may be signalled, asks for
// confirmation, and only then kills it (SIGKILL). The question is asked only of a process that
// can receive the signal: of one that has ended (a zombie too), or that this user may not
// signal (another user's), nothing is asked. Cancelling does nothing; a process that has ended
// while the question is open is left alone, and so is whichever holds its id now. When nothing
// was sent for another reason than a cancel, the outcome says why and so does standard error.
Outcome forceQuit(const ProcessSample& process, const Confirm& confirm,
                  const platform::Roots& roots = platform::Roots::system(),
                  const platform::ProcessCalls& calls = platform::ProcessCalls::system());

// Starts the desktop's system monitor (the system links' first one installed), detached;
// nothing when none is installed.
void openActivityMonitor();

} // namespace morvanex::ProcessActions
