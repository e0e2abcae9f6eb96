#!/usr/bin/env bash
# Checks that every Debian package a build used is installed by scripts/packages.txt:
# either listed there or pulled in by a listed package through Depends/Pre-Depends.
# Recommends do not count, since the install script passes --no-install-recommends.
#   scripts/check-packages.sh <build dir>
# Looks at the CMake package files the build's cache recorded and the shared libraries
# the built programs load. Exits 1 naming each package and the file it was found by.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:?usage: scripts/check-packages.sh <build dir>}"
cache="$build/CMakeCache.txt"
[ -f "$cache" ] || { echo "check-packages: no $cache (build first)" >&2; exit 2; }

listed=()
while read -r pkg; do
  pkg="${pkg%%#*}"
  pkg="${pkg//[[:space:]]/}"
  [ -n "$pkg" ] && listed+=("$pkg")
done < "$root/scripts/packages.txt"

# Everything the listed packages bring in. apt-cache names virtual packages in <…>;
# essential packages are on every Debian machine, so they count as present.
declare -A covered=()
while read -r pkg; do
  covered["${pkg%%:*}"]=1
done < <(
  apt-cache depends --recurse --no-recommends --no-suggests --no-conflicts --no-breaks \
    --no-replaces --no-enhances "${listed[@]}" 2>/dev/null | grep -v '^[[:space:]]' | grep -v '^<'
  dpkg-query -W -f='${Package} ${Essential} ${Priority}\n' | awk '$2 == "yes" || $3 == "required" { print $1 }'
)

# The files whose packages must be covered: each CMake package config the cache
# points at (one directory may hold several packages' files), then every shared
# library the built programs load.
files=()
while IFS= read -r dir; do
  [ -d "$dir" ] || continue
  for config in "$dir"/*Config.cmake "$dir"/*-config.cmake; do
    # A Qt module's folder also holds the configs of the plugins other packages put
    # there (Qt6Gui's holds Qt SVG's icon engine when qt6-svg-dev is installed). The
    # module loads whichever it finds and needs none, so they are no requirement.
    case "$config" in */Qt6*PluginConfig.cmake) continue ;; esac
    [ -f "$config" ] && files+=("$config")
  done
done < <(sed -n 's/^[A-Za-z0-9_]*_DIR:[A-Z]*=\(\/usr\/.*\)$/\1/p' "$cache" | sort -u)

programs=()
while IFS= read -r -d '' program; do
  programs+=("$program")
done < <(find "$build" -type f -perm -u+x \( -path '*/src/*' -o -path '*/tests/*' -o -path '*/tools/*' \) \
  ! -name '*.so*' ! -path '*/CMakeFiles/*' -print0)
for program in "${programs[@]}"; do
  [ "$(head -c 4 "$program" | od -An -c | tr -d ' ')" = '177ELF' ] || continue
  while read -r lib; do
    files+=("$lib")
  done < <(ldd "$program" 2>/dev/null | awk '$2 == "=>" && $3 ~ /^\// { print $3 }')
done

# One dpkg call for all files (one a file takes seconds): each file under its own
# name and under the name its links resolve to, since usrmerge registers some
# libraries under /lib and others under /usr/lib.
mapfile -t files < <(printf '%s\n' "${files[@]}" | sort -u)
declare -A package_of=()
while IFS= read -r line; do
  path="${line#*: }"
  package_of["$path"]="$(cut -d: -f1 <<<"${line%%: *}" | cut -d, -f1)"
done < <(
  for file in "${files[@]}"; do printf '%s\n%s\n' "$file" "$(readlink -f "$file")"; done \
    | sort -u | xargs -d '\n' dpkg -S 2>/dev/null | grep -v '^diversion'
)

declare -A reported=()
missing=0
for file in "${files[@]}"; do
  pkg="${package_of[$file]:-${package_of[$(readlink -f "$file")]:-}}"
  if [ -z "$pkg" ]; then
    echo "check-packages: $file belongs to no Debian package" >&2
    missing=1
  elif [ -z "${covered[$pkg]:-}" ] && [ -z "${reported[$pkg]:-}" ]; then
    reported["$pkg"]=1
    echo "check-packages: $pkg (for $file) is not installed by scripts/packages.txt" >&2
    missing=1
  fi
done

if [ "$missing" -ne 0 ]; then
  echo "check-packages: add the packages above to scripts/packages.txt" >&2
  exit 1
fi
echo "check-packages: every package the build used comes from scripts/packages.txt"
