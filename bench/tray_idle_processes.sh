#!/usr/bin/env bash
# The tray application at rest among a given number of processes, beside `top -b -d 2` watching
# the same ones. For each count N, the application and top run in a private process namespace
# (with a network of its own holding only the loopback interface) that holds N processes in all,
# the rest of them sleeping; each sees exactly those. The application has every module enabled at
# the default update interval, on a private X server at a fixed display number, a sealed private
# session bus and a panel host. After it settles, both are watched over the same window.
# Prints, per count:
#   the processor time each used as a share of one core, from the run time of every thread (the
#   application's with the child processes it started, such as a ping tool); goal: the
#   application at most what top uses in the same window;
#   wake-ups per second of each (every wait of every thread that ended), and the application's
#   by thread, so what wakes it can be told.
#
# Usage: bench/tray_idle_processes.sh [BUILD_DIR]   (default: build-rel, a Release build holding
#        the targets morvanex and, for HOST=watcher, morvanex_test_sni_watcher)
# Environment:
#   PROCESSES       the counts, separated by spaces (default "150 400")
#   HOST            gtk-sni-tray: the real host gtk-sni-tray-standalone, which fetches every image
#                   the items announce (default); watcher: the tests' stand-in watcher, which
#                   fetches nothing
#   DISPLAY_NUMBER  the X display (default 73): pinned, so runs compare alike
#   IDLE_SECONDS    the window (default 60); SETTLE_SECONDS before it (default 15)
#
# Needs process and network namespaces (root, or user namespaces). Nothing leaves the machine:
# the ping goes to 127.0.0.1 inside the namespace, the weather fails at once, and every process
# this script starts is ended by its pid; ending a namespace's first process ends the rest.
set -euo pipefail
cd "$(dirname "$0")/.."

build="${1:-build-rel}"
counts="${PROCESSES:-150 400}"
host="${HOST:-gtk-sni-tray}"
display_number="${DISPLAY_NUMBER:-73}"
idle="${IDLE_SECONDS:-60}"
settle="${SETTLE_SECONDS:-15}"
binary="$(realpath "$build/morvanex" 2>/dev/null || echo "$build/morvanex")"
watcher="$build/tests/morvanex_test_sni_watcher"
. bench/session.sh
require_programs Xvfb dbus-daemon top unshare pgrep
case "$host" in
  watcher) require_built "$binary" "$watcher" ;;
  gtk-sni-tray) require_built "$binary"; require_programs gtk-sni-tray-standalone ;;
  *) echo "HOST is gtk-sni-tray or watcher, not $host" >&2; exit 1 ;;
esac
isolate=(unshare --pid --fork --mount-proc --net)
if ! "${isolate[@]}" true 2>/dev/null; then
  isolate+=(--map-root-user)
  "${isolate[@]}" true 2>/dev/null ||
    { echo "needs process and network namespaces (root or user namespaces)" >&2; exit 1; }
fi

start_xvfb "$display_number"
start_bus session
bus="unix:path=$scratch/session/socket"
start_panel_host "$host"
sleep 2

# Inside the namespace, as its first process: the loopback up, echo sockets allowed (as Debian
# sets net.ipv4.ping_group_range), the sleepers, top, then the application; it waits for them.
launcher='
sleepers=$1; shift
ip link set lo up 2>/dev/null || true
echo "0 2147483647" >/proc/sys/net/ipv4/ping_group_range 2>/dev/null || true
i=0
while [ "$i" -lt "$sleepers" ]; do sleep 2147483647 & i=$((i + 1)); done
top -b -d 2 >/dev/null 2>&1 &
"$@" &
wait'

child_of() { # PARENT NAME: the pid of the parent's child with that command name, once it runs
  local pid=""
  for _ in $(seq 200); do
    pid="$(pgrep -P "$1" ${2:+-x "$2"} | head -n1 || true)"
    [ -n "$pid" ] && break
    sleep 0.05
  done
  [ -n "$pid" ] || { echo "no ${2:-child} of $1 appeared" >&2; exit 1; }
  echo "$pid"
}

sum_switches() { awk '{ total += $2 } END { print total + 0 }'; }

for count in $counts; do
  # The first process, top and the application are three of the count.
  sleepers=$(( count > 3 ? count - 3 : 0 ))
  home="$scratch/home-$count"
  write_every_module_config "$home"
  env -i HOME="$home" PATH="/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin" USER="${USER:-bench}" \
    DISPLAY="$display" DBUS_SESSION_BUS_ADDRESS="$bus" XDG_DATA_HOME="$home/.local/share" \
    "${isolate[@]}" sh -c "$launcher" sh "$sleepers" "$binary" >"$scratch/app-$count.log" 2>&1 &
  namespace=$!
  pids+=("$namespace")
  first="$(child_of "$namespace")"
  app="$(child_of "$first" morvanex)"
  top_pid="$(child_of "$first" top)"

  sleep "$settle"
  if ! kill -0 "$app" 2>/dev/null; then
    echo "morvanex ended early:" >&2
    cat "$scratch/app-$count.log" >&2
    exit 1
  fi
  listed="$(ls -d /proc/"$app"/root/proc/[0-9]* 2>/dev/null | wc -l)"
  read -r app_before app_children_before < <(ticks "$app")
  app_ns_before="$(runtime_ns "$app")"
  top_ns_before="$(runtime_ns "$top_pid")"
  switches "$app" >"$scratch/app-switches-before"
  top_switches_before="$(switches "$top_pid" | sum_switches)"
  sleep "$idle"
  app_ns_after="$(runtime_ns "$app")"
  top_ns_after="$(runtime_ns "$top_pid")"
  switches "$app" >"$scratch/app-switches-after"
  top_switches_after="$(switches "$top_pid" | sum_switches)"
  read -r app_after app_children_after < <(ticks "$app")

  by_thread="$(wakeups_by_thread "$scratch/app-switches-before" "$scratch/app-switches-after" \
                 "$idle")"
  app_switches="$(( $(sum_switches <"$scratch/app-switches-after") - \
                    $(sum_switches <"$scratch/app-switches-before") ))"
  awk -v count="$count" -v listed="$listed" -v idle="$idle" -v hz="$(getconf CLK_TCK)" \
      -v own_ns="$((app_ns_after - app_ns_before))" \
      -v children="$((app_children_after - app_children_before))" \
      -v top_ns="$((top_ns_after - top_ns_before))" -v app_wakes="$app_switches" \
      -v top_wakes="$((top_switches_after - top_switches_before))" -v host="$host" \
      -v threads="$by_thread" 'BEGIN {
    ns_share = 100 / 1e9 / idle
    tray = own_ns * ns_share + children * 100 / hz / idle
    top = top_ns * ns_share
    printf "%d processes (%d listed in the namespace), host %s, %d idle seconds:\n",
           count, listed, host, idle
    printf "  share of one core: morvanex %.3f %% (its child processes %.3f %%), top -b -d 2 %.3f %%, ratio %.2f\n",
           tray, children * 100 / hz / idle, top, (top > 0 ? tray / top : 0)
    printf "  goal, morvanex at most top: %s\n", (tray <= top ? "met" : "MISSED")
    printf "  wake-ups per second: morvanex %.2f, top %.2f\n", app_wakes / idle, top_wakes / idle
    printf "  morvanex by thread (wake-ups, share of one core): %s\n", threads
  }'

  kill -TERM "$app" 2>/dev/null || true
  for _ in $(seq 50); do kill -0 "$app" 2>/dev/null || break; sleep 0.1; done
  kill -KILL "$first" 2>/dev/null || true
  wait "$namespace" 2>/dev/null || true
done
