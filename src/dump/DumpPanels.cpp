/*
 * Renders every entry of the panel render list to PNG files, once dark and once light, for the
 * dump. writePanelRenders puts synthetic history into the hub, takes the sample insight from the
 * current process list, and passes its pid to panelRenderList. For each entry it installs that
 * entry's sample state into the shared hub, builds the panel through makePanel with an environment
 * from renderEnv, and hands the frame to the writer. Sample state is only added and never taken
 * back, so later entries also see what earlier entries installed.
 */
#include "dump/DumpPanels.h"

#include "dump/KeepAwakeCheck.h"
#include "dump/PanelRenderFrame.h"
#include "dump/SampleData.h"
#include "dump/SyntheticHistory.h"

#include <QDBusConnection>

namespace morvanex::dump {
namespace {

const char* appearanceName(ui::Appearance appearance) {
    return appearance == ui::Appearance::dark ? "dark" : "light";
}

// A render is looked at, never clicked; should anything fire, it reaches nothing outside.
ui::ProcessActionHooks inertProcessActions() {
    // Starts from the system hooks, so any hook not replaced below keeps its system behaviour.
    ui::ProcessActionHooks hooks = ui::ProcessActionHooks::system();
    hooks.quit = [](const ProcessSample&) { return ui::ProcessActionHooks::Reason(); };
    hooks.forceQuit = [](const ProcessSample&) { return ui::ProcessActionHooks::Reason(); };
    hooks.showInFinder = [](std::int32_t) {};
    hooks.openActivityMonitor = [] {};
    hooks.canSignal = [](const ProcessSample&) { return true; }; // as if the sample ran here
    return hooks;
}

} // namespace

// Copies the entry's overrides and marks them as a preview. Links and URLs passed to the panel are
// dropped, and failure callbacks are never called.
ui::PanelEnv renderEnv(Hub& hub, AppSettings& settings, const PanelRenderEntry& entry,
                       ui::Appearance appearance) {
    ui::PanelEnv env;
    env.hub = &hub;
    env.settings = &settings;
    env.previewOverrides = entry.overrides;
    env.previewOverrides.isPreview = true;
    env.appearance = appearance;
    env.processActions = inertProcessActions();
    env.openLink = [](platform::SystemLink) {};
    env.openURL = [](const QUrl&, ui::PanelEnv::OpenFailed) {};
    return env;
}

// Read once, so every sample installed by one call shares the same instant.
void installSampleState(Hub& hub, SampleState state, const std::function<void(QString)>& print) {
    const QDateTime now = hub.clock.now();
    switch (state) {
    case SampleState::none:
        break;
    case SampleState::devices:
        installSampleDevices(hub);
        break;
    case SampleState::keepAwake:
        startSampleKeepAwake(hub, now);
        // Runs only after startSampleKeepAwake has waited for the login manager's answer, so the
        // printed check reflects that answer.
        print(keepAwakeCheck(QDBusConnection::systemBus()));
        break;
    case SampleState::speedTest:
        installSampleSpeedTests(hub, now);
        break;
    case SampleState::insight:
        installSampleInsight(hub);
        break;
    case SampleState::events:
        installSampleEvents(hub, now);
        break;
    }
}

int writePanelRenders(Hub& hub, AppSettings& settings, RenderWriter& writer,
                      const PanelMaker& makePanel, const std::function<void(QString)>& print) {
    // Replaces the hub's history only when a synthetic store could be made; otherwise the existing
    // history stays.
    if (std::unique_ptr<HistoryStore> history = DebugDump::syntheticHistory())
        hub.history = std::move(history);
    // The process list is taken once: the insight installed later names the same process.
    const std::optional<Insight> insight = sampleInsight(hub.processes);
    // With no process to name, the list is asked for without a pid.
    const std::vector<PanelRenderEntry> list =
        panelRenderList(insight ? insight->pid : std::nullopt);

    int written = 0;
    for (const PanelRenderEntry& entry : list) {
        // The writer is checked before each entry and before each appearance, so a stop takes
        // effect before the next file is rendered.
        if (writer.stopped())
            break;
        installSampleState(hub, entry.install, print);
        for (const ui::Appearance appearance : {ui::Appearance::dark, ui::Appearance::light}) {
            if (writer.stopped())
                break;
            // An entry named "cpu" gives "panel-cpu-dark.png" and then "panel-cpu-light.png".
            const QString name = QStringLiteral("panel-") + entry.name + u'-' +
                                 QString::fromLatin1(appearanceName(appearance)) +
                                 QStringLiteral(".png");
            QWidget* panel = makePanel(entry.kind, renderEnv(hub, settings, entry, appearance));
            const QImage image = renderPanelFrame(panel, appearance);
            // Only successful writes are counted; a failed one does not end the loop.
            if (writer.writePng(image, name))
                ++written;
        }
    }
    return written;
}

} // namespace morvanex::dump
