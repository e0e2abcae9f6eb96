#!/usr/bin/env bash
# The executable's screenshot run, end to end, on the offscreen platform.
#   snapshot_run.sh <quessabrin executable>
set -u
exe="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# Private settings, data and runtime folders, and no session bus: nothing of
# the user's is read or written, and no running instance is reached.
export XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" XDG_RUNTIME_DIR="$work/runtime"
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
export DBUS_SESSION_BUS_ADDRESS="unix:path=$work/no-bus" QT_QPA_PLATFORM=offscreen
unset QUESSABRIN_SNAPSHOT_SCREENS QUESSABRIN_ALERTS_PATH

# A safety net only: a run that hangs fails instead of blocking the suite.
run() { timeout 300 "$exe" "$@"; }

# Width and height of a PNG, from its header.
png_size() { od -An -tu1 -j16 -N8 "$1" | awk '{ printf "%dx%d", $3 * 256 + $4, $7 * 256 + $8 }'; }

screens="dashboard events processes findings files access live monitor sources setup reference"

# The sample, every screen: eleven 1440×900 pictures named by the raw names.
QUESSABRIN_SNAPSHOT_DIR="$work/all" run --sample 2>"$work/err"; rc=$?
[ $rc -eq 0 ] || fail "sample run: rc=$rc $(cat "$work/err")"
for screen in $screens; do
  picture="$work/all/$screen.png"
  if [ -f "$picture" ]; then
    [ "$(png_size "$picture")" = "1440x900" ] || fail "$screen.png is $(png_size "$picture")"
  else
    fail "no $screen.png"
  fi
done
[ "$(ls "$work/all" | wc -l)" -eq 11 ] || fail "sample run wrote: $(ls "$work/all")"

# A chosen list: unknown names skipped, the order kept.
QUESSABRIN_SNAPSHOT_DIR="$work/some" QUESSABRIN_SNAPSHOT_SCREENS="events,bogus,dashboard" run --sample; rc=$?
order="$(cd "$work/some" && find . -name '*.png' -printf '%T@ %f\n' | sort -n | awk '{ printf "%s ", $2 }')"
[ $rc -eq 0 ] && [ "$order" = "events.png dashboard.png " ] || fail "chosen list: rc=$rc order=$order"

# A name after --screen that is no screen's: the window opens all the same
# (on the Overview), and the terminal gets one line saying so.
QUESSABRIN_SNAPSHOT_DIR="$work/unknown" QUESSABRIN_SNAPSHOT_SCREENS="dashboard" run --sample --screen nonsense 2>"$work/err"; rc=$?
[ $rc -eq 0 ] && [ -f "$work/unknown/dashboard.png" ] \
  && [ "$(grep -cxF "quessabrin: no screen is named “nonsense”; the window opens on the Overview" "$work/err")" -eq 1 ] \
  || fail "unknown screen: rc=$rc $(cat "$work/err")"

# A folder that cannot be made: status 1, each picture named on standard error.
touch "$work/plain-file"
QUESSABRIN_SNAPSHOT_DIR="$work/plain-file/out" QUESSABRIN_SNAPSHOT_SCREENS="events,findings" run --sample 2>"$work/err"; rc=$?
[ $rc -eq 1 ] || fail "unwritable folder: rc=$rc"
for screen in events findings; do
  grep -qF "$work/plain-file/out/$screen.png" "$work/err" || fail "unwritable folder: $screen.png not named: $(cat "$work/err")"
done

# A capture without events ends at once with status 1.
echo '{}' > "$work/no-events.json"
QUESSABRIN_SNAPSHOT_DIR="$work/none" run "$work/no-events.json" 2>"$work/err"; rc=$?
[ $rc -eq 1 ] && [ -s "$work/err" ] || fail "capture without events: rc=$rc $(cat "$work/err")"
[ ! -e "$work/none" ] || [ -z "$(ls "$work/none")" ] || fail "capture without events wrote pictures"

# With an alerts file, the monitor step takes the sample's findings at or
# above the default threshold (high) into it.
expected="$("$exe" --analyse - | grep -cE '^ +\[(High|Critical) *\]')"
QUESSABRIN_ALERTS_PATH="$work/alerts.json" QUESSABRIN_SNAPSHOT_DIR="$work/monitor" QUESSABRIN_SNAPSHOT_SCREENS="monitor" \
  run --sample; rc=$?
alerts="$(grep -c '"kind": "finding"' "$work/alerts.json" 2>/dev/null)"
critical="$(grep -c '"severityRaw": 4' "$work/alerts.json" 2>/dev/null)"
below="$(grep -cE '"severityRaw": [0-2],' "$work/alerts.json" 2>/dev/null)"
[ $rc -eq 0 ] && [ "$expected" -gt 0 ] && [ "$alerts" = "$expected" ] && [ "$critical" -gt 0 ] && [ "$below" = 0 ] \
  || fail "alerts file: rc=$rc alerts=$alerts expected=$expected critical=$critical below=$below"

[ $failures -eq 0 ] && echo "all screenshot-run checks passed"
exit $((failures > 0))
