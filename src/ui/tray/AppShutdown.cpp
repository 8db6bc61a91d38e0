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

// Runs inside exit(), on the thread that called it, while the hub and every thread of it still
// run; the event loop never runs again. Statics made after this hook was registered are already
// destroyed, and those made before are destroyed once it returns: the threads that read the
// machine use none that die (their statics are never destroyed), and are stopped first so that
// none of them runs on into the destruction that follows. The history store is finished (what is
// pending written, the file closed, its queue's thread ended or let go) and then destroyed: its
// timer would otherwise flush on into that destruction.
extern "C" void takeLastStepsAtExit() {
    Hub* hub = hubAtExit.exchange(nullptr);
    if (!hub)
        return;
    hub->stopReading();
    shutDown(*hub);
    hub->history.reset();
}

} // namespace

void shutDown(HistoryStore* history, KeepAwake& keepAwake) {
    // Bounded: a history folder that stopped answering must not hold the way out.
    if (history)
        history->finish(HistoryStore::endWait);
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
