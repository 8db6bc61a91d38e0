#!/usr/bin/env bash
# The tray application at rest, beside `top`: starts the real binary on a private X server
# (Xvfb) with a sealed private session bus and a panel host, every module enabled and the
# default update interval, and `top -b -d 2` and `top -b` (its own default refresh) beside it;
# lets all settle, then watches them over the same minute. Settling takes 50 s: starting the X
# server, the bus, the host and the application is a burst of several per cent of the processor,
# which the processor graphs then show scrolling through their 40 s of history, a new picture
# on every tick; the minute at rest begins once it has left them. The host is the tests' stand-in
# status notifier watcher, which fetches nothing, or the real host gtk-sni-tray-standalone,
# which fetches every image the items announce. Prints the processor time each used over that
# minute as a share of one core, from the run time of every thread (the tray's with the child
# processes it started, such as a ping tool), side by side (goal: the tray at most what top uses in the same run; and at most 0.3 %),
# and the tray's peak resident memory, VmHWM (goal: at most 60 MB); and the wake-ups per second of
# each (every wait of every thread that ended), the tray's by thread, so what wakes it can be told;
# and how many new pictures and labels the items announced and how many properties the host read;
# and then the memory each touched over three ticks (a machine that takes back memory idle for
# a few seconds charges every page touched again, which makes the processor time follow it).
#
# Usage: bench/tray_idle.sh [BUILD_DIR]   (default: build-rel, a Release build holding the
#        targets morvanex and morvanex_test_sni_watcher)
# Environment: HOST=watcher|gtk-sni-tray (default watcher), IDLE_SECONDS (default 60),
#        SETTLE_SECONDS (default 50),
#        PING_SOCKETS=allowed|refused (default allowed: echo sockets allowed to every group, as
#        Debian sets net.ipv4.ping_group_range; refused: the ping tool runs instead).
#
# Nothing leaves the machine: the application runs in a network namespace of its own where
# unshare allows it, holding only the loopback interface (the ping goes to 127.0.0.1, and the
# weather fails at once), and every process this script starts is ended by its pid.
set -euo pipefail
cd "$(dirname "$0")/.."

build="${1:-build-rel}"
idle="${IDLE_SECONDS:-60}"
settle="${SETTLE_SECONDS:-50}"
ping_sockets="${PING_SOCKETS:-allowed}"
host="${HOST:-watcher}"
binary="$build/morvanex"
watcher="$build/tests/morvanex_test_sni_watcher"
. bench/session.sh
require_programs Xvfb dbus-daemon dbus-monitor top
case "$host" in
  watcher) require_built "$binary" "$watcher" ;;
  gtk-sni-tray) require_built "$binary"; require_programs gtk-sni-tray-standalone dbus-send ;;
  *) echo "HOST is watcher or gtk-sni-tray, not $host" >&2; exit 1 ;;
esac
start_xvfb
start_bus session
bus="unix:path=$scratch/session/socket"

start_panel_host "$host"
sleep 2

# Every module enabled, in its default style; the ping to the loopback address.
home="$scratch/home"
write_every_module_config "$home"

choose_isolation
# Inside the namespace: the loopback up, and echo sockets allowed or refused as asked. The shell
# replaces itself with the application, so the pid stays the application's.
prepare='ip link set lo up 2>/dev/null || true'
if [ "$ping_sockets" = allowed ]; then
  prepare+='; echo "0 2147483647" >/proc/sys/net/ipv4/ping_group_range 2>/dev/null || true'
else
  prepare+='; echo "1 0" >/proc/sys/net/ipv4/ping_group_range 2>/dev/null || true'
fi
[ "${#isolate[@]}" -eq 0 ] && prepare=true

env -i HOME="$home" PATH="/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin" USER="${USER:-bench}" \
  DISPLAY="$display" DBUS_SESSION_BUS_ADDRESS="$bus" XDG_DATA_HOME="$home/.local/share" \
  "${isolate[@]}" sh -c "$prepare; exec \"\$0\"" "$binary" >"$scratch/app.log" 2>&1 &
app=$!
pids+=("$app")

# top beside it, from the same moment, at the same two-second interval, and at its own default.
top -b -d 2 >/dev/null 2>&1 &
top_pid=$!
pids+=("$top_pid")
top -b >/dev/null 2>&1 &
top_default_pid=$!
pids+=("$top_default_pid")

sleep "$settle"
if ! kill -0 "$app" 2>/dev/null; then
  echo "morvanex ended early:" >&2
  cat "$scratch/app.log" >&2
  exit 1
fi

hz="$(getconf CLK_TCK)"
read -r app_before app_children_before < <(ticks "$app")
read -r top_before _ < <(ticks "$top_pid")
app_ns_before="$(runtime_ns "$app")"
top_ns_before="$(runtime_ns "$top_pid")"
top_default_ns_before="$(runtime_ns "$top_default_pid")"
host_ns_before="$(runtime_ns "$host_pid")"
switches "$app" >"$scratch/app-switches-before"
switches "$top_pid" >"$scratch/top-switches-before"
# What the items announce and what the host reads meanwhile, each a wake-up of the bus thread.
DBUS_SESSION_BUS_ADDRESS="$bus" dbus-monitor --session \
  "type='signal',interface='org.kde.StatusNotifierItem'" \
  "type='method_call',interface='org.freedesktop.DBus.Properties'" >"$scratch/monitor" 2>/dev/null &
monitor=$!
pids+=("$monitor")
sleep "$idle"
kill -TERM "$monitor" 2>/dev/null || true
app_ns_after="$(runtime_ns "$app")"
top_ns_after="$(runtime_ns "$top_pid")"
top_default_ns_after="$(runtime_ns "$top_default_pid")"
host_ns_after="$(runtime_ns "$host_pid")"
switches "$app" >"$scratch/app-switches-after"
switches "$top_pid" >"$scratch/top-switches-after"
read -r app_after app_children_after < <(ticks "$app")
read -r top_after _ < <(ticks "$top_pid")
hwm_kb="$(awk '/^VmHWM:/ { print $2 }' "/proc/$app/status")"
rss_kb="$(awk '/^VmRSS:/ { print $2 }' "/proc/$app/status")"
tool_notes="$(grep -c 'ICMP echo sockets are refused' "$scratch/app.log" || true)"

if [ "$host" = watcher ]; then
  items="$(grep -c . "$scratch/items" || true)"
else
  items="$(DBUS_SESSION_BUS_ADDRESS="$bus" dbus-send --session --print-reply \
             --dest=org.kde.StatusNotifierWatcher /StatusNotifierWatcher \
             org.freedesktop.DBus.Properties.Get string:org.kde.StatusNotifierWatcher \
             string:RegisteredStatusNotifierItems 2>/dev/null | grep -c 'string "' || true)"
fi
# The memory each touched over three ticks at rest (-1: this user may not mark their pages).
touch_seconds=6
app_touched=-1 app_heap_touched=-1 top_touched=-1
if forget_touched "$app" 2>/dev/null && forget_touched "$top_pid" 2>/dev/null; then
  sleep "$touch_seconds"
  read -r app_touched app_heap_touched < <(touched_kb "$app")
  read -r top_touched _ < <(touched_kb "$top_pid")
fi

sum_switches() { awk '{ total += $2 } END { print total + 0 }' "$1"; }
app_wakes="$(( $(sum_switches "$scratch/app-switches-after") - \
               $(sum_switches "$scratch/app-switches-before") ))"
top_wakes="$(( $(sum_switches "$scratch/top-switches-after") - \
               $(sum_switches "$scratch/top-switches-before") ))"
announced() { grep -c "member=$1\$" "$scratch/monitor" || true; }
bus_line="$(printf 'new pictures %d, new labels %d, properties read by the host %d' \
            "$(announced NewIcon)" "$(announced XAyatanaNewLabel)" \
            "$(( $(announced Get) + $(announced GetAll) ))")"
by_thread="$(wakeups_by_thread "$scratch/app-switches-before" "$scratch/app-switches-after" \
               "$idle")"
awk -v own="$((app_after - app_before))" -v children="$((app_children_after - app_children_before))" \
    -v top="$((top_after - top_before))" -v hz="$hz" -v idle="$idle" -v hwm="$hwm_kb" \
    -v own_ns="$((app_ns_after - app_ns_before))" -v top_ns="$((top_ns_after - top_ns_before))" \
    -v rss="$rss_kb" -v items="$items" -v tool="$tool_notes" -v host="$host" \
    -v top_default_ns="$((top_default_ns_after - top_default_ns_before))" \
    -v host_ns="$((host_ns_after - host_ns_before))" -v app_wakes="$app_wakes" \
    -v top_wakes="$top_wakes" -v threads="$by_thread" -v bus_line="$bus_line" \
    -v touch="$touch_seconds" -v app_touched="$app_touched" -v top_touched="$top_touched" \
    -v app_heap_touched="$app_heap_touched" 'BEGIN {
  share = 100 / hz / idle
  ns_share = 100 / 1e9 / idle
  # Threads that ended within the minute leave the run-time sums; the clock-tick figures below
  # keep them, and the child processes (a ping tool) are counted in clock ticks only.
  tray = own_ns * ns_share + children * share
  printf "host: %s; status items registered: %d; pings through %s\n", host, items,
         (tool > 0 ? "the ping tool (echo sockets refused)" : "an echo socket")
  printf "share of one core over the same %d idle seconds (run time of every thread):\n", idle
  printf "  morvanex      %6.3f %%  (itself %.3f %%, its child processes %.3f %%)\n",
         tray, own_ns * ns_share, children * share
  printf "  top -b -d 2   %6.3f %%\n", top_ns * ns_share
  printf "  top -b        %6.3f %%  (its default refresh, 3 s)\n", top_default_ns * ns_share
  printf "  the host      %6.3f %%\n", host_ns * ns_share
  printf "the same in %d Hz clock ticks: morvanex %d ticks (%.3f %%), top %d ticks (%.3f %%)\n",
         hz, own + children, (own + children) * share, top, top * share
  printf "ratio morvanex / top -b -d 2: %.2f\n", (top_ns > 0 ? tray / (top_ns * ns_share) : 0)
  printf "wake-ups per second: morvanex %.2f, top -b -d 2 %.2f\n", app_wakes / idle,
         top_wakes / idle
  printf "morvanex by thread (wake-ups, share of one core): %s\n", threads
  printf "on the bus over the %d seconds: %s\n", idle, bus_line
  if (app_touched < 0)
    printf "memory touched: not measured (the pages could not be marked)\n"
  else
    printf "memory touched over %d s after: morvanex %.1f MB (its heap %.1f MB), top -b -d 2 %.1f MB\n",
           touch, app_touched / 1024, app_heap_touched / 1024, top_touched / 1024
  printf "goal, morvanex at most top: %s; at most 0.3 %%: %s\n",
         (tray <= top_ns * ns_share ? "met" : "MISSED"), (tray <= 0.3 ? "met" : "MISSED")
  printf "VmHWM: %.1f MB, VmRSS: %.1f MB (goal at most 60 MB: %s)\n",
         hwm / 1024, rss / 1024, (hwm / 1024 <= 60 ? "met" : "MISSED")
}'
