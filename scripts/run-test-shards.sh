#!/usr/bin/env bash
# Runs GoogleTest programs split into shards, <jobs> shards at a time:
#   scripts/run-test-shards.sh <jobs> <program> [<program>…] [-- <gtest arguments>…]
# Each program is cut into <jobs> shards (GoogleTest's own sharding), and every
# shard runs all its tests in one process. ctest starts one process per test,
# which under a sanitizer costs more than most tests do: the runtime maps its
# shadow memory and Qt sets up fonts and styles again each time. A shard's
# output is printed only when it fails; the script fails when any shard does.
set -euo pipefail
jobs="$1"
shift
programs=()
while [ $# -gt 0 ] && [ "$1" != "--" ]; do
  programs+=("$1")
  shift
done
[ $# -gt 0 ] && shift
arguments=("$@")

# What every test expects, as ctest sets it.
export TZ=UTC LC_ALL=C.UTF-8 LANG=C.UTF-8 QT_QPA_PLATFORM=offscreen
export GTEST_TOTAL_SHARDS="$jobs"

logs="$(mktemp -d)"
trap 'rm -rf "$logs"' EXIT

run_shard() {
  local program="$1" shard="$2" log
  log="$logs/$(basename "$program").$shard"
  # No shard may hang CI: a deadlocked test ends its shard after 20 minutes.
  if GTEST_SHARD_INDEX="$shard" timeout 1200 "$program" --gtest_brief=1 "${arguments[@]}" >"$log" 2>&1; then
    echo "$(basename "$program") shard $shard: $(grep -E '^\[  PASSED  \]' "$log" || echo 'passed')"
  else
    echo "$(basename "$program") shard $shard FAILED:"
    cat "$log"
    touch "$logs/failed"
  fi
}

for program in "${programs[@]}"; do
  for ((shard = 0; shard < jobs; shard++)); do
    # At most <jobs> shards at a time.
    while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do
      wait -n || true
    done
    run_shard "$program" "$shard" &
  done
done
wait
[ ! -e "$logs/failed" ]
