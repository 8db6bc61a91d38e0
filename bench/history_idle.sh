#!/usr/bin/env bash
# The history's thread at rest, two builds side by side: starts the tray application of a
# baseline build and of a candidate build at the same time, each as bench/tray_idle.sh starts it
# (its own private X server, its own sealed private session bus with the tests' stand-in status
# notifier watcher, its own home and data folders, every module enabled at the default update
# interval, a network namespace holding only the loopback interface); lets both settle, then
# watches both over the same minutes. Prints for each build the history thread's wake-ups per
# second (every wait of the thread that ended: its voluntary and involuntary context switches)
# and its share of one core (utime + stime in clock ticks, and the scheduler's run time beside it,
# finer than the few ticks a thread at rest uses), the same for the whole tray (every thread, with
# the child processes it started), and the ratio candidate / baseline of each.
# Goal: the candidate's history thread wakes at most 1.1 times as often as the baseline's.
#
# Usage: bench/history_idle.sh BASELINE_BUILD_DIR CANDIDATE_BUILD_DIR   (Release builds, each
#        holding the targets morvanex and morvanex_test_sni_watcher)
# Environment: IDLE_SECONDS (default 300), SETTLE_SECONDS (default 50, as bench/tray_idle.sh),
#        THREAD: the thread's name as the kernel keeps it, cut to 15 bytes (default
#        Morvanex.histor, for "Morvanex.history").
#
# Nothing leaves the machine: each application runs in a network namespace of its own where
# unshare allows it, holding only the loopback interface (the ping goes to 127.0.0.1, and the
# weather fails at once), and every process this script starts is ended by its pid.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "$#" -ne 2 ]; then
  echo "usage: $0 BASELINE_BUILD_DIR CANDIDATE_BUILD_DIR" >&2
  exit 1
fi
idle="${IDLE_SECONDS:-300}"
settle="${SETTLE_SECONDS:-50}"
thread="${THREAD:-Morvanex.histor}"
. bench/session.sh
require_programs Xvfb dbus-daemon

choose_isolation
# Inside the namespace: the loopback up and echo sockets allowed, as Debian sets
# net.ipv4.ping_group_range. The shell replaces itself with the application, so the pid stays
# the application's.
prepare='ip link set lo up 2>/dev/null || true'
prepare+='; echo "0 2147483647" >/proc/sys/net/ipv4/ping_group_range 2>/dev/null || true'
[ "${#isolate[@]}" -eq 0 ] && prepare=true

# What a build was made from: its source's commit, marked when the source had changes.
source_of() { # BUILD_DIR
  local source
  source="$(sed -n 's/^CMAKE_HOME_DIRECTORY:INTERNAL=//p' "$1/CMakeCache.txt" 2>/dev/null)"
  if [ -n "$source" ] && git -C "$source" rev-parse --short HEAD >/dev/null 2>&1; then
    echo "$(git -C "$source" rev-parse --short HEAD)$(
      git -C "$source" diff --quiet HEAD -- src 2>/dev/null || echo '+changes')"
  else
    echo "$1"
  fi
}

# One side: its X server, bus, watcher, home and application, all under $scratch/SIDE; its
# application's pid in apps[SIDE]. The functions of bench/session.sh called from here see this
# side's folder as their scratch.
declare -A apps labels
start_side() { # SIDE BUILD_DIR
  # shellcheck disable=SC2034 # host_pid: set by start_panel_host, kept to this side
  local scratch="$scratch/$1" build="$2" display bus host_pid home
  local binary="$build/morvanex" watcher="$build/tests/morvanex_test_sni_watcher"
  require_built "$binary" "$watcher"
  mkdir -p "$scratch"
  start_xvfb
  start_bus session
  bus="unix:path=$scratch/session/socket"
  start_panel_host watcher
  home="$scratch/home"
  write_every_module_config "$home"
  sleep 2
  env -i HOME="$home" PATH="/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin" USER="${USER:-bench}" \
    DISPLAY="$display" DBUS_SESSION_BUS_ADDRESS="$bus" XDG_DATA_HOME="$home/.local/share" \
    XDG_CONFIG_HOME="$home/.config" XDG_CACHE_HOME="$home/.cache" \
    "${isolate[@]}" sh -c "$prepare; exec \"\$0\"" "$binary" >"$scratch/app.log" 2>&1 &
  apps[$1]=$!
  pids+=("$!")
  labels[$1]="$(source_of "$build")"
}

# SIDE WHEN: what the side's application and its threads used so far, into $scratch/SIDE.WHEN.
snapshot() {
  local app="${apps[$1]}"
  threads_of "$app" >"$scratch/$1.$2.threads"
  echo "$(ticks "$app") $(runtime_ns "$app")" >"$scratch/$1.$2.process"
}

# SIDE: "WAKES TICKS RUNTIME_NS COUNT" of the history thread between the two snapshots, threads
# of that name summed (COUNT of them; one that started in between counts from 0), then
# "WAKES TICKS CHILD_TICKS RUNTIME_NS" of the whole application (its clock ticks keep the threads
# that ended in between; its wake-ups and run time are those of the threads still running).
figures() {
  awk -v name="$thread" '
    NR == FNR { before[$1] = $2; ticks[$1] = $3; ran[$1] = $4; next }
    { wakes = $2 - ($1 in before ? before[$1] : 0)
      all += wakes
      if ($5 == name && NF == 5) {
        n++; thread_wakes += wakes
        thread_ticks += $3 - ($1 in ticks ? ticks[$1] : 0)
        thread_ns += $4 - ($1 in ran ? ran[$1] : 0)
      } }
    END { print thread_wakes + 0, thread_ticks + 0, thread_ns + 0, n + 0, all + 0 }' \
    "$scratch/$1.before.threads" "$scratch/$1.after.threads" | {
    read -r wakes ticks ns count all
    read -r own children ns_before <"$scratch/$1.before.process"
    read -r own_after children_after ns_after <"$scratch/$1.after.process"
    echo "$wakes $ticks $ns $count $all $(( own_after - own )) $(( children_after - children ))" \
         "$(( ns_after - ns_before ))"
  }
}

start_side baseline "$1"
start_side candidate "$2"
sleep "$settle"
for side in baseline candidate; do
  if ! kill -0 "${apps[$side]}" 2>/dev/null; then
    echo "the $side's morvanex ended early:" >&2
    cat "$scratch/$side/app.log" >&2
    exit 1
  fi
done

snapshot baseline before
snapshot candidate before
sleep "$idle"
snapshot baseline after
snapshot candidate after

read -r -a base < <(figures baseline)
read -r -a cand < <(figures candidate)
for side in baseline candidate; do
  [ "$(figures "$side" | cut -d' ' -f4)" -gt 0 ] ||
    echo "note: the $side's tray has no thread named $thread" >&2
done
awk -v idle="$idle" -v settle="$settle" -v hz="$(getconf CLK_TCK)" -v name="$thread" \
    -v base_label="${labels[baseline]}" -v cand_label="${labels[candidate]}" \
    -v base="${base[*]}" -v cand="${cand[*]}" 'BEGIN {
  split(base, b, " "); split(cand, c, " ")
  tick = 100 / hz / idle; ns = 100 / 1e9 / idle
  printf "at rest over the same %d seconds, after %d seconds of settling; %d Hz clock ticks\n",
         idle, settle, hz
  printf "%-40s %14s %14s %10s\n", "", "baseline", "candidate", "cand/base"
  printf "%-40s %14s %14s\n", "build", base_label, cand_label
  row("history thread " name ", wake-ups/s", b[1] / idle, c[1] / idle, "%14.3f")
  row("  share of one core, utime+stime %", b[2] * tick, c[2] * tick, "%14.4f")
  row("  share of one core, run time %", b[3] * ns, c[3] * ns, "%14.4f")
  row("whole tray, wake-ups/s", b[5] / idle, c[5] / idle, "%14.3f")
  row("  share of one core, utime+stime %", (b[6] + b[7]) * tick, (c[6] + c[7]) * tick,
      "%14.4f")
  row("  share of one core, run time %", b[8] * ns + b[7] * tick, c[8] * ns + c[7] * tick,
      "%14.4f")
  printf "goal, wake-ups of the history thread: candidate at most 1.1 times baseline: %s\n",
         (c[1] <= 1.1 * b[1] ? "met" : "MISSED")
}
function row(label, x, y, form) {
  printf "%-40s " form " " form " %10s\n", label, x, y,
         (x > 0 ? sprintf("%.2f", y / x) : "-")
}'
