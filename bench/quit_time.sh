#!/usr/bin/env bash
# How long the window takes to end once it has been asked to quit, with a
# large capture loaded: the screenshot run loads the capture, renders one
# screen, writes its picture and quits; the time from the picture to the
# end of the process is the quit. Offscreen, private settings, no bus.
#   bench/quit_time.sh [executable] [copies of the sample] [runs]
# Defaults: build/quessabrin, 40 copies (78,720 events), 5 runs.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
exe="${1:-$root/build/quessabrin}"
copies="${2:-40}"
runs="${3:-5}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

"$exe" --write-sample "$work/sample.json"
for _ in $(seq "$copies"); do cat "$work/sample.json"; done > "$work/capture.json"
events="$("$exe" --analyse "$work/capture.json" | sed -n 's/.*  events: \([0-9]*\) .*/\1/p')"

export XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" XDG_RUNTIME_DIR="$work/runtime"
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
export DBUS_SESSION_BUS_ADDRESS="unix:path=$work/no-bus" QT_QPA_PLATFORM=offscreen
export QUESSABRIN_SNAPSHOT_SCREENS=dashboard

now() { date +%s.%N; }
echo "capture: $events events, $(du -m "$work/capture.json" | cut -f1) MB; $exe"
for run in $(seq "$runs"); do
  shots="$work/shots-$run"
  QUESSABRIN_SNAPSHOT_DIR="$shots" "$exe" "$work/capture.json" 2>/dev/null &
  pid=$!
  until [ -f "$shots/dashboard.png" ]; do
    kill -0 "$pid" 2>/dev/null || { echo "the run ended without a picture"; exit 1; }
    sleep 0.002
  done
  asked="$(now)"
  wait "$pid" || true
  ended="$(now)"
  awk -v a="$asked" -v b="$ended" -v r="$run" 'BEGIN { printf "run %d: quit took %.3f s\n", r, b - a }'
done
