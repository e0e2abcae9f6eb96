#!/usr/bin/env bash
# Installs whatever scripts/packages.txt names and the machine lacks. When nothing is
# missing it reads dpkg's database once and touches neither apt-get nor sudo.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"

# What is installed, each package under its own name and under every name it provides
# (a virtual name such as "c++-compiler" counts as present when a provider is installed).
declare -A installed=()
while read -r status pkg provides; do
  [ "$status" = ii ] || continue
  installed["${pkg%%:*}"]=1
  IFS=',' read -ra names <<<"$provides"
  for name in "${names[@]}"; do
    name="${name%%(*}"
    name="${name//[[:space:]]/}"
    [ -n "$name" ] && installed["$name"]=1
  done
done < <(dpkg-query -W -f='${db:Status-Abbrev} ${Package} ${Provides}\n' 2>/dev/null)

missing=()
while read -r pkg; do
  pkg="${pkg%%#*}"
  pkg="${pkg//[[:space:]]/}"
  [ -z "$pkg" ] && continue
  [ -n "${installed[$pkg]:-}" ] || missing+=("$pkg")
done < "$here/packages.txt"

[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo_cmd=()
[ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
