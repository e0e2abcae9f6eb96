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

/usr/bin/time -f "quessabrin: %e s, peak %M KB" "$build/src/quessabrin" --analyse "$capture" > "$build/bench-report.txt"
head -3 "$build/bench-report.txt"
/usr/bin/time -f "jq pipeline: %e s, peak %M KB" \
  bash -c "jq -c '.event|keys[0]' '$capture' | sort | uniq -c > /dev/null"
