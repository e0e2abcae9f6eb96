#!/usr/bin/env bash
# Times `quessabrin --analyse` on a large generated capture, beside the jq
# pipeline a user would otherwise reach for, and reports peak memory.
#   bench/cli_throughput.sh [size in MB, default 1100] [runs, default 5]
# QUESSABRIN=<binary> times another build of the program on the same capture.
# Warm: quessabrin run after run, each meeting the memory the last one gave
# back. Cold: quessabrin and jq in alternation, so that every quessabrin run
# follows a jq run, as a first run after other work would; the ratio is jq's
# median wall time over quessabrin's. Both on all the cores the script may
# use and pinned to the first two of them.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
size="${1:-1100}"
runs="${2:-5}"
build="$root/build"
capture="$build/bench-capture-${size}MB.ndjson"

command -v jq >/dev/null || { echo "installing jq"; apt-get install -y -qq jq >/dev/null; }
[ -x /usr/bin/time ] || { echo "installing time"; apt-get install -y -qq time >/dev/null; }
cmake --build "$build" --target quessabrin make_large_capture >/dev/null
[ -s "$capture" ] || "$build/bench/make_large_capture" "$capture" "$size"

bytes=$(stat -L -c %s "$capture")
echo "capture: $capture ($((bytes / 1000000)) MB), cores: $(nproc), load: $(cut -d' ' -f1-3 /proc/loadavg)"
cat "$capture" > /dev/null # warm the page cache for both tools

# One run under `/usr/bin/time`, which leaves "<wall seconds> <peak KiB>" in
# $build/bench-time.txt. A failed run stops the script: its time means nothing.
timed() {
  if ! /usr/bin/time -f "%e %M" -o "$build/bench-time.txt" "$@" > "$build/bench-report.txt"; then
    echo "failed: $*" >&2
    exit 1
  fi
}

# The first two of the cores this script may run on: run it under taskset to
# keep both measurements off cores that something else is timing on.
firstTwoCores() {
  awk '/^Cpus_allowed_list/ {
    n = split($2, runs, ",")
    for (i = 1; i <= n && count < 2; i++) {
      split(runs[i], range, "-")
      last = range[2] == "" ? range[1] : range[2]
      for (core = range[1]; core <= last && count < 2; core++) { list = list (count ? "," : "") core; count++ }
    }
    print list
  }' /proc/self/status
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

analyse=("${QUESSABRIN:-$build/quessabrin}" --analyse "$capture")
jqPipeline=(bash -c "jq -c '.event|keys[0]' '$capture' | sort | uniq -c > /dev/null")

for cores in all 2; do
  pin=()
  if [ "$cores" = 2 ]; then
    [ "$(nproc)" -gt 2 ] || continue
    pin=(taskset -c "$(firstTwoCores)")
  fi
  warm=()
  peak=0
  for ((run = 0; run <= runs; run++)); do
    timed "${pin[@]}" "${analyse[@]}"
    read -r wall kib < "$build/bench-time.txt"
    [ "$run" -eq 0 ] && continue # the first run only warms
    warm+=("$wall")
    [ "$kib" -gt "$peak" ] && peak=$kib
  done
  warmWall=$(printf '%s\n' "${warm[@]}" | median)
  cold=()
  jqs=()
  for ((run = 0; run < runs; run++)); do
    timed "${pin[@]}" "${jqPipeline[@]}"
    read -r wall _ < "$build/bench-time.txt"
    jqs+=("$wall")
    timed "${pin[@]}" "${analyse[@]}"
    read -r wall _ < "$build/bench-time.txt"
    cold+=("$wall")
  done
  coldWall=$(printf '%s\n' "${cold[@]}" | median)
  jqWall=$(printf '%s\n' "${jqs[@]}" | median)
  awk -v cores="$cores" -v warm="$warmWall" -v cold="$coldWall" -v jq="$jqWall" -v peak="$peak" \
    -v bytes="$bytes" -v load="$(cut -d' ' -f1 /proc/loadavg)" 'BEGIN {
      printf "%s cores: warm %.2f s (%.2f GB/s), cold %.2f s, jq %.2f s: cold ratio %.1fx; peak %d MB (%.2fx the capture); load %s\n",
        cores, warm, bytes / warm / 1e9, cold, jq, jq / cold, peak * 1024 / 1e6, peak * 1024 / bytes, load }'
done
head -3 "$build/bench-report.txt"
