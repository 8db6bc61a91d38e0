#pragma once

#include "monitors/ProcessActions.h"
#include "monitors/ProcessMonitor.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <optional>

namespace morvanex::ui {

// What the process rows do with a process, one callback per action, so that renders and tests
// can stand in for the real operations. The default record acts on the machine.
struct ProcessActionHooks {
    // Why Quit or Force Quit did nothing, as one sentence for the user; nothing when the signal
    // was sent or the question cancelled.
    using Reason = std::optional<QString>;

    // Asks the process the row showed to end (SIGTERM through a handle on it), never another
    // that took its id since.
    std::function<Reason(const ProcessSample& process)> quit;
    // Asks the user first, holding the process the row showed meanwhile, then kills it. Asks
    // only when the process can receive the signal (it runs, and this user may signal it).
    std::function<Reason(const ProcessSample& process)> forceQuit;
    std::function<void(std::int32_t pid)> showInFinder;
    std::function<void()> openActivityMonitor;
    // Whether the process has a place on disk to show.
    std::function<bool(std::int32_t pid)> hasLocation;
    // Whether Quit and Force Quit can reach the process: it runs (no zombie) and this user may
    // signal it. Without it the row offers neither.
    std::function<bool(const ProcessSample& process)> canSignal;
    // Shows the user why Quit or Force Quit of the process did nothing (by default an alert).
    std::function<void(std::int32_t pid, const QString& reason)> tell;

    // Asks whether to force quit the process; true to go ahead.
    using Confirm =
        std::function<bool(std::int32_t pid, const QString& message, const QString& informative)>;

    // The machine's own operations, the force-quit question asked through `confirm` (by
    // default the force-quit dialog), the signals sent and checked through `calls`.
    static ProcessActionHooks
    system(Confirm confirm = {},
           const platform::ProcessCalls& calls = platform::ProcessCalls::system());
};

} // namespace morvanex::ui
