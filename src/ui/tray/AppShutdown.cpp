#include "ui/tray/AppShutdown.h"

#include "app/Hub.h"
#include "history/HistoryStore.h"
#include "monitors/KeepAwake.h"

#include <atomic>
#include <cstdlib>
#include <mutex>

namespace morvanex::ui {
namespace {

// The hub whose last steps are still to be taken at exit; null once taken or let go.
std::atomic<Hub*> hubAtExit{nullptr};

extern "C" void takeLastStepsAtExit() {
    if (Hub* hub = hubAtExit.exchange(nullptr))
        shutDown(*hub);
}

} // namespace

void shutDown(HistoryStore* history, KeepAwake& keepAwake) {
    if (history)
        history->flush();
    keepAwake.stop(false);
}

void shutDown(Hub& hub) {
    shutDown(hub.history.get(), hub.keepAwake);
}

ShutDownAtExit::ShutDownAtExit(Hub& hub) {
    static std::once_flag registered;
    std::call_once(registered, [] { std::atexit(takeLastStepsAtExit); });
    hubAtExit.store(&hub);
}

ShutDownAtExit::~ShutDownAtExit() {
    hubAtExit.store(nullptr);
}

} // namespace morvanex::ui
