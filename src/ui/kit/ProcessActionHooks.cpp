#include "ui/kit/ProcessActionHooks.h"

#include "ui/kit/ForceQuitDialog.h"

namespace morvanex::ui {

ProcessActionHooks ProcessActionHooks::system(Confirm confirm,
                                              const platform::ProcessCalls& calls) {
    if (!confirm)
        confirm = confirmForceQuit;
    ProcessActionHooks hooks;
    // Both act on the process as the row read it (its id and start time), so an id reused
    // since, or while the force-quit question is open, never receives the signal.
    hooks.quit = [calls](const ProcessSample& process) {
        return ProcessActions::quit(process, platform::Roots::system(), calls).reason;
    };
    hooks.forceQuit = [confirm = std::move(confirm), calls](const ProcessSample& process) {
        return ProcessActions::forceQuit(
                   process,
                   [&](const QString& message, const QString& informative) {
                       return confirm(process.pid, message, informative);
                   },
                   platform::Roots::system(), calls)
            .reason;
    };
    hooks.showInFinder = [](std::int32_t pid) { ProcessActions::showInFinder(pid); };
    hooks.openActivityMonitor = [] { ProcessActions::openActivityMonitor(); };
    hooks.hasLocation = [](std::int32_t pid) { return ProcessActions::location(pid).has_value(); };
    hooks.canSignal = [calls](const ProcessSample& process) {
        return ProcessActions::canSignal(process, platform::Roots::system(), calls);
    };
    hooks.tell = showProcessActionFailure;
    return hooks;
}

} // namespace morvanex::ui
