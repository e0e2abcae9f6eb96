#!/usr/bin/env bash
# One running application per session bus: a second launch hands over and
# ends with 0; a screenshot run never forwards.
#   single_instance.sh <quessabrin executable>
# Runs itself again inside a private session bus.
set -u
exe="$1"
if [ -z "${QUESSABRIN_PRIVATE_BUS:-}" ]; then
  command -v dbus-run-session >/dev/null || { echo "dbus-run-session not found"; exit 1; }
  QUESSABRIN_PRIVATE_BUS=1 exec dbus-run-session -- "$0" "$@"
fi

work="$(mktemp -d)"
first=""
cleanup() { [ -n "$first" ] && kill "$first" 2>/dev/null; wait 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

export XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" XDG_RUNTIME_DIR="$work/runtime"
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
export QT_QPA_PLATFORM=offscreen QUESSABRIN_ALERTS_PATH="$work/alerts.json"
unset QUESSABRIN_SNAPSHOT_DIR QUESSABRIN_SNAPSHOT_SCREENS

owned() {
  dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner string:org.quessabrin.Quessabrin 2>/dev/null | grep -q 'boolean true'
}

"$exe" & first=$!
for _ in $(seq 1 300); do owned && break; sleep 0.1; done
owned || fail "the first launch did not take the bus name"

"$exe" --write-sample "$work/capture.json"
timeout 60 "$exe" "$work/capture.json"; rc=$?
[ $rc -eq 0 ] || fail "second launch: rc=$rc"
kill -0 "$first" 2>/dev/null || fail "the first launch ended"

# Every file named goes over, whatever is there, as an absolute path named
# from the second launch's own folder; a name that is not UTF-8 goes as a
# file URL of its bytes (the bus carries UTF-8 only).
if command -v dbus-monitor >/dev/null; then
  mkdir -p "$work/sub"
  dbus-monitor --session "interface='org.quessabrin.Quessabrin',member='Open'" >"$work/calls" 2>/dev/null &
  monitor=$!
  sleep 0.5
  program="$(realpath "$exe")"
  (cd "$work/sub" && timeout 60 "$program" missing.json . $'caf\xe9.json' --screen events); rc=$?
  sleep 0.5
  kill "$monitor" 2>/dev/null; wait "$monitor" 2>/dev/null
  [ $rc -eq 0 ] || fail "hand-off of unreadable files: rc=$rc"
  for want in "string \"$work/sub/missing.json\"" "string \"$work/sub\"" "string \"file://$work/sub/caf%E9.json\""; do
    grep -qF "$want" "$work/calls" || fail "not handed over: $want"
  done
  grep -qF 'string "events"' "$work/calls" && fail "the value of --screen was handed over as a file"
else
  echo "no dbus-monitor: hand-off contents not checked"
fi

# A screenshot run renders its own data even while another instance runs.
QUESSABRIN_SNAPSHOT_DIR="$work/pictures" QUESSABRIN_SNAPSHOT_SCREENS=dashboard timeout 120 "$exe" --sample; rc=$?
[ $rc -eq 0 ] && [ -f "$work/pictures/dashboard.png" ] || fail "screenshot run beside a running instance: rc=$rc"

[ $failures -eq 0 ] && echo "all single-instance checks passed"
exit $((failures > 0))
