#!/usr/bin/env bash
# Installs the build into temporary staging folders (DESTDIR) and checks what lands there: the
# executable, its private parts (the widgets library, the calendar reader and the volume space
# reader) where the executable finds them, the desktop entry (which desktop-file-validate must
# accept) and the icon. The staged executable then runs its report, which loads the widgets
# library from its installed place and reads a fixture calendar through the installed calendar
# reader. Last, the README's removal lines take away all an install into a prefix wrote.
# Usage: install_test.sh BUILD_DIR CONFIGURED_PREFIX PRIVATE_DIR
set -euo pipefail
build="$1"
configured_prefix="$2"
library_dir="$3"
fixtures="$(cd "$(dirname "$0")/../fixtures" && pwd)"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAILED: $*" >&2
  failures=$((failures + 1))
}

check_prefix() {
  local stage="$1" prefix="$2" exec_value="$3"
  local root="$stage$prefix"
  [ -x "$root/bin/morvanex" ] || fail "$root/bin/morvanex is not an executable"
  [ -f "$root/$library_dir/libmorvanex-gui.so" ] || fail "no widgets library in $root/$library_dir"
  [ ! -e "$root/bin/libmorvanex-gui.so" ] || fail "the widgets library was put beside the executable"
  local reader="$root/$library_dir/morvanex-calendar-reader"
  [ -x "$reader" ] || fail "no calendar reader in $root/$library_dir"
  [ ! -e "$root/bin/morvanex-calendar-reader" ] || fail "the calendar reader was put in bin"
  local space="$root/$library_dir/morvanex-volume-space"
  [ -x "$space" ] || fail "no volume space reader in $root/$library_dir"
  # libical runs in the calendar reader only.
  if readelf -d "$root/bin/morvanex" | grep NEEDED | grep -q 'libical'; then
    fail "the executable links libical"
  fi
  if [ -x "$reader" ] && ! readelf -d "$reader" | grep NEEDED | grep -q 'libical'; then
    fail "the calendar reader does not link libical"
  fi
  local icon="$root/share/icons/hicolor/scalable/apps/morvanex.svg"
  [ -s "$icon" ] || fail "no icon at $icon"
  grep -q '<svg' "$icon" || fail "$icon is no SVG"
  local entry="$root/share/applications/morvanex.desktop"
  if [ ! -f "$entry" ]; then
    fail "no desktop entry at $entry"
    return
  fi
  local report
  if ! report="$(desktop-file-validate "$entry" 2>&1)" || [ -n "$report" ]; then
    fail "desktop-file-validate: $report"
  fi
  for line in "Type=Application" "Name=Morvanex" "Exec=$exec_value" "Icon=morvanex" \
    "Categories=System;Monitor;" "NoDisplay=false"; do
    grep -qxF -- "$line" "$entry" || fail "$entry lacks the line $line"
  done
  grep -q '^Comment=.' "$entry" || fail "$entry has no Comment"
  # Every installed file is in the manifest (by its path under the prefix), so removing what it
  # lists removes them all.
  for file in "$root/bin/morvanex" "$root/$library_dir/libmorvanex-gui.so" "$reader" "$space" \
    "$entry" "$icon"; do
    grep -qxF -- "${file#"$stage"}" "$build/install_manifest.txt" ||
      fail "${file#"$stage"} is missing from install_manifest.txt"
  done
}

# The configured prefix (/usr/local unless configured otherwise).
DESTDIR="$work/stage" cmake --install "$build" >/dev/null
check_prefix "$work/stage" "$configured_prefix" "$configured_prefix/bin/morvanex"

# A prefix given at install time, with a space in it: the entry's Exec is quoted.
DESTDIR="$work/other" cmake --install "$build" --prefix "/opt/morvanex test" >/dev/null
check_prefix "$work/other" "/opt/morvanex test" "\"/opt/morvanex test/bin/morvanex\""

# The staged executable runs its report, drawing through the library it finds relative to
# itself and reading the fixture calendar (a daily event) through the calendar reader it finds
# there too; in a network namespace of its own where one can be made, so nothing leaves the
# machine.
isolate=()
for options in "--net" "--net --map-current-user" "--net --map-root-user"; do
  # shellcheck disable=SC2086
  if unshare $options -- true 2>/dev/null; then
    read -r -a isolate <<<"unshare $options --"
    break
  fi
done
if [ "${#isolate[@]}" -eq 0 ]; then
  echo "note: no network namespace can be made here; the report runs on this machine's network"
fi
home="$work/home"
mkdir -p "$home/config" "$home/runtime"
cp -R "$fixtures/install/data" "$home/data"
chmod 700 "$home/runtime"
if ! output="$(cd "$work" && env HOME="$home" XDG_CONFIG_HOME="$home/config" \
  XDG_DATA_HOME="$home/data" XDG_RUNTIME_DIR="$home/runtime" QT_QPA_PLATFORM=offscreen TZ=UTC \
  QT_LOGGING_RULES="morvanex.services.debug=true" \
  "${isolate[@]}" "$work/other/opt/morvanex test/bin/morvanex" --dump 2>&1)"; then
  fail "the installed executable's report failed: $output"
fi
if grep -q "widgets library could not be loaded" <<<"$output"; then
  fail "the installed executable did not find its widgets library: $output"
fi
# The daily event falls on each of the days the events are read for.
if ! grep -Eq "Calendar file $home/data/calendars/checks/daily.ics: [1-9][0-9]* events read" \
  <<<"$output"; then
  fail "the installed executable read no event of the fixture calendar: $output"
fi

# The installed agent server answers from the history the tray keeps, and never with a point
# after this computer's now: the last two minutes stand beside a row dated a year ahead, as a
# clock that ran ahead or a history copied from another machine leaves one. The history is
# write-ahead logged, as the tray keeps it, and the server leaves it as the file alone.
history_home="$work/history-home"
mkdir -p "$history_home/data/Morvanex"
now="$(date +%s)"
sqlite3 "$history_home/data/Morvanex/history.sqlite" >/dev/null \
  "PRAGMA journal_mode=WAL;
   CREATE TABLE raw (ts INTEGER PRIMARY KEY, cpu_user REAL);
   WITH RECURSIVE s(t) AS (SELECT $now - 120 UNION ALL SELECT t + 1 FROM s WHERE t < $now - 1)
   INSERT INTO raw SELECT t, 5 FROM s;
   INSERT INTO raw VALUES ($now + 31536000, 99);"
request='{"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"get_history","arguments":{"metric":"cpu_user","range":"1h"}}}'
if ! answer="$(env HOME="$history_home" XDG_CONFIG_HOME="$history_home/config" \
  XDG_DATA_HOME="$history_home/data" TZ=UTC "${isolate[@]}" \
  "$work/other/opt/morvanex test/bin/morvanex" --mcp <<<"$request" 2>/dev/null)"; then
  fail "the installed agent server failed: $answer"
elif ! grep -qF '\"max\" : 5,' <<<"$answer" || grep -qF '99' <<<"$answer"; then
  fail "the installed agent server did not answer the last two minutes alone: $answer"
fi
left="$(ls -A "$history_home/data/Morvanex" | tr '\n' ' ')"
[ "$left" = "history.sqlite " ] || fail "the installed agent server left beside the history: $left"

# The README's removal lines, run as written (without sudo) beside the build folder, leave
# nothing of an install into a prefix: no file and no folder of the program's own. The install
# goes to a real prefix, not a staging folder: the manifest lists paths without the staging
# folder, so removing after a staged install would reach the machine's own prefix.
# shellcheck disable=SC2016 # the backquotes are the README's code fence
removal="$(sed -n '/^Before removing/,/^```$/p' "$(dirname "$0")/../../README.md" |
  sed -n '/^```sh$/,/^```$/{/^```/d;p}')"
removed_prefix="$work/removed prefix"
mkdir -p "$work/beside"
ln -s "$(realpath "$build")" "$work/beside/build"
if [ -z "$removal" ]; then
  fail "the README's removal lines were not found"
elif ! grep -q '^sudo xargs' <<<"$removal"; then
  fail "the README's removal lines start otherwise than expected: $removal"
else
  cmake --install "$build" --prefix "$removed_prefix" >/dev/null
  # The lines remove what the manifest lists: only ever files of this test's prefix.
  if grep -qvF -- "$removed_prefix/" "$build/install_manifest.txt"; then
    fail "install_manifest.txt lists files outside $removed_prefix; nothing was removed"
  else
    if ! output="$(cd "$work/beside" && bash -euo pipefail -c "${removal//sudo /}" 2>&1)"; then
      fail "the README's removal lines failed: $output"
    fi
    left="$(find "$removed_prefix" \( -type f -o -type l -o -name '*morvanex*' \) -print)"
    [ -z "$left" ] || fail "the README's removal lines left behind: $left"
  fi
fi

if [ "$failures" -gt 0 ]; then
  echo "0 passed, $failures failed"
  exit 1
fi
echo "install checks passed"
