#!/usr/bin/env bash
# scripts/readme-renders runs the render dump on a stage of its own: what the dump can see there
# holds nothing of this machine (processes, resolver, interfaces, addresses, host name, system
# bus) and shows a machine at work (busy workers, a connected link, a ping host that answers).
# A stand-in for morvanex notes what it sees into the one picture the README names; the script
# copies that into the tree's docs/renders.
# Skipped (77) where no namespaces can be made.
# Usage: readme_renders_test.sh SOURCE_DIR
set -euo pipefail
source_dir="$1"
if ! unshare --user --map-root-user --mount --net --pid --fork --mount-proc true 2>/dev/null &&
    ! unshare --mount --net --pid --fork --mount-proc true 2>/dev/null; then
  echo "no namespaces here: skipped" >&2
  exit 77
fi
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

failures=0
fail() {
  echo "FAILED: $*" >&2
  failures=$((failures + 1))
}

# A copy of the script in a tree of its own, whose README names a single picture.
mkdir -p "$work/tree/scripts" "$work/bin"
cp "$source_dir/scripts/readme-renders" "$work/tree/scripts/"
echo '<img src="docs/renders/seen.png">' >"$work/tree/README.md"

# Only builtins until the list of processes is taken: every process the stand-in sees is the
# stage's. Run by bash itself, so that its process is named after its file.
{
  echo "#!$BASH"
  cat <<'EOF'
[ "$1" = --dump ] || exit 2
mkdir -p "$2"
{
  for process in /proc/[0-9]*; do
    read -r name <"$process/comm" && echo "process $name"
  done
  for interface in /sys/class/net/*; do
    echo "interface ${interface##*/} $(<"$interface/address")"
  done
  echo "hostname $(</proc/sys/kernel/hostname)"
  echo "uptime $(cut -d. -f1 /proc/uptime)"
  grep nameserver /etc/resolv.conf | sed 's/^/resolver /'
  grep -o '192\.0\.2\.10\b' /proc/net/fib_trie | head -1 | sed 's/^/address /'
  [ -e /run/dbus/system_bus_socket ] && echo "system bus"
  if command -v ping >/dev/null; then
    ping -c 1 -W 5 1.1.1.1 >/dev/null 2>&1 && echo "ping answered"
  else
    echo "ping answered" # nothing here to ask with
  fi
  grep -q pingHost "$HOME/.config/Morvanex/Morvanex.conf" && echo "settings of its own"
  # Until the far end's worker has sent a good deal (or 10 s have gone).
  counter=/sys/class/net/eth0/statistics/rx_bytes
  for ((wait = 0; wait < 100; wait++)); do
    (($(<"$counter") > 100000)) && break
    sleep 0.1
  done
  echo "eth0 received $(<"$counter")"
} >"$2/seen.png" 2>&1
EOF
} >"$work/bin/morvanex"
chmod +x "$work/bin/morvanex"

seen="$work/tree/docs/renders/seen.png"

# Where no namespace can be made, the script stops before the dump: no picture of this machine.
mkdir -p "$work/refused"
printf '#!/bin/sh\nexit 1\n' >"$work/refused/unshare"
chmod +x "$work/refused/unshare"
if PATH="$work/refused:$PATH" "$work/tree/scripts/readme-renders" "$work/bin/morvanex" \
  2>"$work/errors"; then
  fail "the script rendered without namespaces"
fi
grep -q "no namespaces" "$work/errors" || fail "the refusal said: $(cat "$work/errors")"
[ -e "$seen" ] && fail "a picture was made without namespaces"

"$work/tree/scripts/readme-renders" "$work/bin/morvanex" 2>"$work/errors" ||
  fail "the script failed: $(cat "$work/errors")"
[ -s "$seen" ] || {
  echo "FAILED: nothing seen" >&2
  exit 1
}
has() { grep -qx -- "$1" "$seen" || fail "expected '$1'"; }

# The processes: the stage's workers, the far end's echo, the stage itself and the dump.
stage='session|build-index|render-thumbs|backup-sync|fetch-updates|echo-delay|morvanex'
foreign=$(sed -n 's/^process //p' "$seen" | { grep -vxE "$stage" || true; } | sort -u |
  tr '\n' ' ' | cut -c1-100)
[ -z "$foreign" ] || fail "processes of the machine show, such as: $foreign"
for name in build-index render-thumbs backup-sync fetch-updates morvanex; do
  has "process $name"
done

# The network: loopback and the stage's link, with documentation addresses only.
[ "$(grep -c '^interface ' "$seen")" = 2 ] || fail "other interfaces show"
has "interface lo 00:00:00:00:00:00"
has "interface eth0 00:00:5e:00:53:10"
has "address 192.0.2.10"
[ "$(grep -c '^resolver ' "$seen")" = 1 ] || fail "other resolvers show"
has "resolver nameserver 192.0.2.53"
has "ping answered"
received=$(sed -n 's/^eth0 received //p' "$seen")
[ "${received:-0}" -gt 100000 ] || fail "the link carried ${received:-nothing} bytes in"

has "hostname workstation"
grep -qx "system bus" "$seen" && fail "the system bus is in reach"
has "settings of its own"
# Where the kernel has time namespaces, the fixed uptime (3 days, 6 hours, 12 minutes).
if unshare --user --map-root-user --time --fork true 2>/dev/null; then
  late=$(($(sed -n 's/^uptime //p' "$seen") - 281520))
  if [ "$late" -lt 0 ] || [ "$late" -ge 600 ]; then
    fail "uptime $late seconds off 3 days, 6 hours and 12 minutes"
  fi
fi

# Nothing of this machine's resolver, addresses or name.
if [ -r /etc/resolv.conf ]; then
  while read -r key server _; do
    if [ "$key" = nameserver ] && grep -qwF "$server" "$seen"; then
      fail "this machine's resolver $server shows"
    fi
  done </etc/resolv.conf
fi
for address in $(hostname -I 2>/dev/null); do
  grep -qwF "$address" "$seen" && fail "this machine's address $address shows"
done
grep -qwF "$(hostname)" "$seen" && fail "this machine's name shows"

if [ "$failures" -gt 0 ]; then
  echo "The stand-in saw (without its processes):" >&2
  grep -v '^process ' "$seen" >&2
  exit 1
fi
echo "readme-renders: the stage holds nothing of this machine"
