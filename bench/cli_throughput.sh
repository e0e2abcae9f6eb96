#!/usr/bin/env bash
# Times `quessabrin --analyse` on a large generated capture, beside the jq
# pipeline a user would otherwise reach for, and reports peak memory.
#   bench/cli_throughput.sh [size in MB, default 1100]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
size="${1:-1100}"
build="$root/build"
capture="$build/bench-capture-${size}MB.ndjson"

command -v jq >/dev/null || { echo "installing jq"; apt-get install -y -qq jq >/dev/null; }
[ -x /usr/bin/time ] || { echo "installing time"; apt-get install -y -qq time >/dev/null; }
cmake --build "$build" --target quessabrin make_large_capture >/dev/null
[ -s "$capture" ] || "$build/bench/make_large_capture" "$capture" "$size"

bytes=$(stat -c %s "$capture")
echo "capture: $capture ($((bytes / 1000000)) MB), cores: $(nproc)"
cat "$capture" > /dev/null # warm the page cache for both tools

# `/usr/bin/time -v`, cut to the wall time and the peak resident memory.
timed() {
  local label="$1"
  shift
  /usr/bin/time -v "$@" 2> "$build/bench-time.txt" > "$build/bench-report.txt"
  awk -v label="$label" '/Elapsed \(wall clock\)/ { wall = $NF } /Maximum resident set size/ { peak = $NF }
    END { printf "%s: %s wall, peak %d MB\n", label, wall, peak / 1024 }' "$build/bench-time.txt"
}

# Three runs each on all cores and on two: on a virtual machine the first run
# after a pause can pay for the host handing memory back to the guest.
for cores in all 2; do
  pin=()
  if [ "$cores" = 2 ]; then
    [ "$(nproc)" -gt 2 ] || continue
    pin=(taskset -c 0,1)
  fi
  for run in 1 2 3; do
    timed "quessabrin ($cores cores, run $run)" "${pin[@]}" "$build/quessabrin" --analyse "$capture"
  done
done
head -3 "$build/bench-report.txt"
timed "jq pipeline" bash -c "jq -c '.event|keys[0]' '$capture' | sort | uniq -c > /dev/null"
