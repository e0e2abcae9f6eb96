#!/usr/bin/env bash
# Configures and builds one build tree: every target, or the targets named after "--".
#   scripts/build.sh <dir> [extra cmake arguments…] [-- target…]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
dir="$1"; shift
configure=()
targets=()
while (($#)); do
  if [[ "$1" == "--" ]]; then
    shift
    targets=("$@")
    break
  fi
  configure+=("$1")
  shift
done
cmake -S "$root" -B "$root/$dir" -G Ninja "${configure[@]}" >/dev/null
if ((${#targets[@]})); then
  cmake --build "$root/$dir" --parallel "$("$root/scripts/jobs.sh")" --target "${targets[@]}"
else
  cmake --build "$root/$dir" --parallel "$("$root/scripts/jobs.sh")"
fi
