#!/usr/bin/env bash
# Where `quessabrin --analyse` takes fresh memory on a capture: page faults and
# huge-page faults of one run, its peak, and a cold run's system time against
# a warm one's (on a virtual machine that hands freed memory back to its host,
# fresh memory after a pause costs the most); then the events' bytes by part
# (event_memory) and the allocator's live and resident bytes after each phase
# (analyse_phases).
#   bench/fresh_memory.sh [capture ...]   (default: the 400 MB generated capture)
# QUESSABRIN_BUILD=<build folder> measures another build (its program and tools).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${QUESSABRIN_BUILD:-$root/build}"
cmake --build "$build" --target quessabrin event_memory analyse_phases make_large_capture >/dev/null
captures=("$@")
if [ ${#captures[@]} -eq 0 ]; then
  captures=("$build/bench-capture-400MB.ndjson")
  [ -s "${captures[0]}" ] || "$build/bench/make_large_capture" "${captures[0]}" 400
fi
[ -x /usr/bin/time ] || { echo "installing time"; apt-get install -y -qq time >/dev/null; }

# "<huge pages faulted in> <faults that fell back to small pages>", so far.
thp() { awk '$1 == "thp_fault_alloc" { a = $2 } $1 == "thp_fault_fallback" { f = $2 } END { print a, f }' /proc/vmstat; }

for capture in "${captures[@]}"; do
  bytes=$(stat -L -c %s "$capture")
  echo "== $capture ($((bytes / 1000000)) MB), load $(cut -d' ' -f1-3 /proc/loadavg)"
  cat "$capture" > /dev/null
  analyse=("$build/quessabrin" --analyse "$capture")
  "${analyse[@]}" > /dev/null # warms the program and the page cache
  if command -v perf > /dev/null; then
    perf stat -x, -e page-faults,minor-faults,major-faults "${analyse[@]}" 2>&1 > /dev/null |
      awk -F, '{ printf "  %-14s %s\n", $3, $1 }'
  else
    echo "  page faults: perf is not installed (apt-get install linux-perf)"
  fi
  read -r allocBefore fallbackBefore <<< "$(thp)"
  /usr/bin/time -f "%e %U %S %M" -o "$build/bench-time.txt" "${analyse[@]}" > /dev/null
  read -r wall user sys kib < "$build/bench-time.txt"
  read -r allocAfter fallbackAfter <<< "$(thp)"
  echo "  huge pages faulted in: $((allocAfter - allocBefore)) ($(((allocAfter - allocBefore) * 2)) MB)," \
    "fell back to small pages: $((fallbackAfter - fallbackBefore))"
  awk -v w="$wall" -v u="$user" -v s="$sys" -v k="$kib" -v b="$bytes" 'BEGIN {
    printf "  warm: %.2f s wall, %.2f s user, %.2f s system; peak %d MB (%.2fx the capture)\n", w, u, s, k * 1024 / 1e6, k * 1024 / b }'
  sleep 5 # long enough for the host to take back the memory the last run gave up
  /usr/bin/time -f "%e %U %S" -o "$build/bench-time.txt" "${analyse[@]}" > /dev/null
  read -r wall user sys < "$build/bench-time.txt"
  echo "  cold (after 5 s idle): $wall s wall, $user s user, $sys s system"
  "$build/bench/event_memory" "$capture" | sed 's/^/  /'
  "$build/bench/analyse_phases" "$capture" | sed 's/^/  /'
done
