#!/usr/bin/env bash
# Prints how many compile jobs (and test processes) this machine can run at once: one per
# core, but no more than one per 2 GB of the memory available, since a Qt-heavy file or a
# sanitized link can take that much. QUESSABRIN_JOBS overrides it.
set -euo pipefail
if [ -n "${QUESSABRIN_JOBS:-}" ]; then
  echo "$QUESSABRIN_JOBS"
  exit 0
fi
cores="$(nproc)"
kib="$(awk '/^MemAvailable:/ { print $2 }' /proc/meminfo)"
# A cgroup v2 limit on this process's group is tighter still.
limit="$(cat "/sys/fs/cgroup$(sed -n 's/^0:://p' /proc/self/cgroup 2>/dev/null)/memory.max" 2>/dev/null || true)"
if [[ "$limit" =~ ^[0-9]+$ ]] && [ $((limit / 1024)) -lt "$kib" ]; then
  kib=$((limit / 1024))
fi
jobs=$((kib / (2 * 1024 * 1024)))
[ "$jobs" -gt "$cores" ] && jobs="$cores"
[ "$jobs" -lt 1 ] && jobs=1
echo "$jobs"
