# The private desktop the tray benchmarks run the application in; sourced, not run. Gives:
#   scratch, pids and an exit trap that ends every process in pids by its pid and removes
#   scratch;
#   start_xvfb: an X server of its own, its name in `display`;
#   start_bus NAME: a D-Bus bus of type NAME (session, system) listening at
#     $scratch/NAME/socket: a path, since the application's network namespace cannot reach an
#     abstract socket, and a configuration of its own whose service folder is empty, so nothing
#     installed on this machine is ever started on it;
#   require_built FILE...: stops unless each file, a target of the build in $build, can run;
#   require_programs PROGRAM...: stops unless each program is installed;
#   write_every_module_config HOME [EXTRA_JSON]: the stored settings with every module enabled
#     in its default style and the ping to the loopback address; EXTRA_JSON (escaped as the
#     settings file wants it, starting with a comma) is added to the record;
#   start_panel_host HOST: on the session bus and display above, the tests' stand-in watcher
#     (watcher, which fetches nothing; its items listed in $scratch/items) or the real host
#     gtk-sni-tray-standalone with the watcher it brings (gtk-sni-tray, which fetches every image
#     the items announce), its pid in `host_pid` and in pids;
#   ticks PID, runtime_ns PID, switches PID: what a process has used so far (below);
#   forget_touched PID, touched_kb PID: the memory a process touched since (below);
#   wakeups_by_thread BEFORE AFTER SECONDS: from two lists of switches, each thread's wake-ups
#     per second and share of one core in between (below).

scratch="$(mktemp -d)"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do
    kill -TERM "$pid" 2>/dev/null || true
  done
  for pid in "${pids[@]}"; do
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$scratch"
}
trap cleanup EXIT

require_built() { # FILE...
  local file
  for file in "$@"; do
    if [ ! -x "$file" ]; then
      echo "missing $file: build it first (ninja -C ${build:-BUILD_DIR} morvanex" \
           "morvanex_test_sni_watcher morvanex_test_logind)" >&2
      exit 1
    fi
  done
}

require_programs() { # PROGRAM...
  local program
  for program in "$@"; do
    command -v "$program" >/dev/null || { echo "needs $program" >&2; exit 1; }
  done
}

start_xvfb() { # [NUMBER]: that display number; else the first free one
  if [ -n "${1:-}" ]; then
    if [ -e "/tmp/.X11-unix/X$1" ] || [ -e "/tmp/.X$1-lock" ]; then
      echo "display :$1 is taken; set another number" >&2
      exit 1
    fi
    Xvfb ":$1" -nolisten tcp -screen 0 1440x900x24 2>/dev/null &
    pids+=($!)
    for _ in $(seq 100); do [ -S "/tmp/.X11-unix/X$1" ] && break; sleep 0.1; done
    [ -S "/tmp/.X11-unix/X$1" ] || { echo "Xvfb did not start on :$1" >&2; exit 1; }
    display=":$1"
    return
  fi
  # The X server tells its display number once it is ready.
  Xvfb -displayfd 5 -nolisten tcp -screen 0 1440x900x24 5>"$scratch/display" 2>/dev/null &
  pids+=($!)
  for _ in $(seq 100); do [ -s "$scratch/display" ] && break; sleep 0.1; done
  [ -s "$scratch/display" ] || { echo "Xvfb did not start" >&2; exit 1; }
  display=":$(head -n1 "$scratch/display")"
}

start_bus() { # NAME
  local folder="$scratch/$1"
  mkdir -p "$folder/services"
  cat >"$folder/bus.conf" <<EOF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>$1</type>
  <listen>unix:path=$folder/socket</listen>
  <auth>EXTERNAL</auth>
  <servicedir>$folder/services</servicedir>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
EOF
  dbus-daemon --config-file="$folder/bus.conf" --nofork --nopidfile 2>/dev/null &
  pids+=($!)
  for _ in $(seq 100); do [ -S "$folder/socket" ] && break; sleep 0.1; done
  [ -S "$folder/socket" ] || { echo "the $1 bus did not start" >&2; exit 1; }
}

start_panel_host() { # HOST
  if [ "$1" = watcher ]; then
    DBUS_SESSION_BUS_ADDRESS="$bus" "$watcher" >"$scratch/items" &
  else
    # The bar, at the top of the screen.
    DISPLAY="$display" DBUS_SESSION_BUS_ADDRESS="$bus" \
      gtk-sni-tray-standalone --watcher --top --size 24 >"$scratch/host.log" 2>&1 &
  fi
  host_pid=$!
  pids+=("$host_pid")
}

write_every_module_config() { # HOME [EXTRA_JSON]
  local modules="" kind
  mkdir -p "$1/.config/Morvanex"
  for kind in combined:text cpu:graphAndText gpu:graphAndText memory:graphAndText \
              disks:iconAndText network:text sensors:iconAndText battery:iconAndText \
              weather:iconAndText astronomy:iconAndText time:text; do
    modules+="${modules:+,}{\\\"kind\\\":\\\"${kind%%:*}\\\",\\\"enabled\\\":true,\\\"style\\\":\\\"${kind##*:}\\\"}"
  done
  cat >"$1/.config/Morvanex/Morvanex.conf" <<EOF
[General]
MorvanexConfig.v1="@ByteArray({\\"pingHost\\":\\"127.0.0.1\\",\\"modules\\":[$modules]${2:-}})"
EOF
}

# Sets `isolate` to the command that runs a program in a network namespace of its own, holding
# only the loopback interface, where unshare allows it; empty (and said) where it does not.
choose_isolation() {
  isolate=()
  if unshare --net -- true 2>/dev/null; then
    isolate=(unshare --net --)
  elif unshare --net --map-root-user -- true 2>/dev/null; then
    isolate=(unshare --net --map-root-user --)
  else
    echo "note: no network namespace here; the application runs on this machine's network" >&2
  fi
}

ticks() { # PID: utime + stime of a process, then of its ended children, in clock ticks
  local stat
  stat="$(cat "/proc/$1/stat")"
  stat="${stat##*) }" # the fields after the command name, starting with field 3
  set -- $stat
  echo $(( ${12} + ${13} )) $(( ${14} + ${15} ))
}

# PID: time on a processor in nanoseconds, summed over the threads of a process (the
# scheduler's own account, not sampled at clock ticks): a minute at rest is only some twenty
# clock ticks, too coarse to compare two programs whose figures lie within a few ticks of each
# other.
runtime_ns() {
  local total=0 thread runtime _
  for thread in /proc/"$1"/task/*/schedstat; do
    read -r runtime _ <"$thread" 2>/dev/null || continue
    total=$(( total + runtime ))
  done
  echo "$total"
}

# PID: one line per thread, "TID SWITCHES TICKS RUNTIME_NS NAME": its voluntary and involuntary
# context switches so far, its utime + stime in clock ticks and its run time in nanoseconds.
threads_of() {
  local task name count key value runtime stat _
  for task in /proc/"$1"/task/*; do
    name="$(cat "$task/comm" 2>/dev/null)" || continue
    read -r runtime _ <"$task/schedstat" 2>/dev/null || continue
    stat="$(cat "$task/stat" 2>/dev/null)" || continue
    stat="${stat##*) }" # the fields after the command name, starting with field 3
    count=0
    while read -r key value; do
      case "$key" in
        voluntary_ctxt_switches:|nonvoluntary_ctxt_switches:) count=$(( count + value )) ;;
      esac
    done <"$task/status" 2>/dev/null || continue
    set -- $stat
    echo "${task##*/} $count $(( ${12} + ${13} )) $runtime $name"
  done
}

# PID: one line per thread, "TID SWITCHES RUNTIME_NS NAME": how many times the thread has left a
# processor so far, by waiting (voluntary) or by being put aside (involuntary), each wait that
# ended being one wake-up; and its time on a processor.
switches() {
  local tid count runtime name
  threads_of "$1" | while read -r tid count _ runtime name; do
    echo "$tid $count $runtime $name"
  done
}

# BEFORE AFTER SECONDS: two outputs of `switches` for one process, SECONDS apart. Prints, on one
# line, by the thread's name (threads of one name summed), its wake-ups per second and its share
# of one core in between, the busiest first. Threads that started in between count from 0, those
# that ended are lost.
wakeups_by_thread() {
  awk -v idle="$3" '
    NR == FNR { before[$1] = $2; ran[$1] = $3; next }
    { name = $4; for (i = 5; i <= NF; i++) name = name " " $i
      rate[name] += ($2 - ($1 in before ? before[$1] : 0)) / idle
      share[name] += ($3 - ($1 in ran ? ran[$1] : 0)) / 1e9 / idle * 100 }
    END { for (name in rate) printf "%s %.2f/s %.3f%%\n", name, rate[name], share[name] }' \
    "$1" "$2" | sort -t' ' -k2 -rn | paste -sd',' - | sed 's/,/, /g'
}

# PID: marks every page of a process untouched, for touched_kb to count those touched since.
forget_touched() {
  echo 1 >"/proc/$1/clear_refs"
}

# PID: "ALL HEAP", the kilobytes of memory a process touched since forget_touched: of every
# mapping (its code, the libraries' and its data), then of its heap alone. A machine that takes
# back memory left idle for some seconds charges each such page again when it is next touched,
# so a small program at rest pays for its footprint rather than for its instructions.
touched_kb() {
  awk '/^[0-9a-f]+-[0-9a-f]+ / { heap = ($6 == "[heap]") }
       /^Referenced:/ { all += $2; if (heap) onheap += $2 }
       END { print all + 0, onheap + 0 }' "/proc/$1/smaps"
}
