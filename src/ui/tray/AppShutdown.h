#pragma once

namespace morvanex {
class HistoryStore;
class Hub;
class KeepAwake;
} // namespace morvanex

namespace morvanex::ui {

// The application's last steps before the process ends, in this order: every queued history
// sample is written and the file closed (the store's finish, waited for up to its endWait: a
// history folder that stopped answering holds no way out), then keep-awake lets go of its
// assertion without its change callback. `history` may be null (no store).
void shutDown(HistoryStore* history, KeepAwake& keepAwake);
void shutDown(Hub& hub);

// While it lives, an exit() that skips the way out through the event loop still takes the last
// steps for `hub` first: Qt's X11 platform calls exit(1) when the display's connection breaks
// (the X server ended, the session logged out), with every object still alive. Then the hub's
// reading threads are stopped (a read that does not end at once is abandoned), the steps above
// run, and the history store is destroyed; no window is touched, as
// the display is gone. One at a time; destroy it before the hub.
class ShutDownAtExit {
public:
    explicit ShutDownAtExit(Hub& hub);
    ShutDownAtExit(const ShutDownAtExit&) = delete;
    ShutDownAtExit& operator=(const ShutDownAtExit&) = delete;
    ~ShutDownAtExit();
};

} // namespace morvanex::ui
