#!/usr/bin/env bash
# The peak memory of `quessabrin --analyse` against the capture's size, on
# generated captures of each shape that costs the most for its size: tiny
# events with nothing to share, distinct paths, execs with long argument
# lists, and a few huge strings. The reader's memory check admits a capture
# when memoryToAnalyse (3 times its size and 96 MiB) fits, so every ratio
# here must stay below 3.
#   bench/peak_memory.sh [scale]   (1 = about 500 MB a capture; default 1)
# QUESSABRIN_BUILD=<build folder> measures another build's program with this
# build's capture generator. The captures are kept in the build folder.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build"
program="${QUESSABRIN_BUILD:-$build}/quessabrin"
scale="${1:-1}"
[ -x /usr/bin/time ] || { echo "GNU time (/usr/bin/time) is missing: run scripts/install-packages.sh" >&2; exit 1; }
"$root/scripts/build.sh" build -- quessabrin make_large_capture >/dev/null
make="$build/bench/make_large_capture"

# Makes a capture once and keeps it: written beside its name and renamed
# when whole, so a run cut short leaves no partial capture to measure later.
shapes=()
add_shape() { # <label> <name> <make_large_capture option> <count>
  local path="$build/bench-peak-$2-x$scale.ndjson"
  if [ ! -s "$path" ]; then
    if ! "$make" "$3" "$path.part" "$4"; then
      rm -f "$path.part"
      echo "couldn't make the capture $path" >&2
      exit 1
    fi
    mv "$path.part" "$path"
  fi
  shapes+=("$1|$path")
}

add_shape "tiny events" tiny --tiny $((3000000 * scale))
add_shape "distinct paths" paths --paths $((700000 * scale))
add_shape "execs, each by a new process" chain --chain $((140000 * scale))
add_shape "huge strings" strings --strings $((500 * scale))
add_shape "two huge arguments" long-args --long-args $((100 * scale))

printf "%-32s %10s %10s %7s\n" "capture" "size MB" "peak MB" "ratio"
for shape in "${shapes[@]}"; do
  name="${shape%%|*}"
  path="${shape#*|}"
  bytes=$(stat -L -c %s "$path")
  /usr/bin/time -f "%M" -o "$build/bench-peak.txt" "$program" --analyse "$path" >/dev/null
  kib=$(tail -1 "$build/bench-peak.txt")
  awk -v n="$name" -v b="$bytes" -v k="$kib" 'BEGIN {
    printf "%-32s %10.0f %10.0f %6.2fx\n", n, b / 1e6, k * 1024 / 1e6, k * 1024 / b }'
done
