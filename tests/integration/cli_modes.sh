#!/usr/bin/env bash
# The executable's headless modes, end to end.
#   cli_modes.sh <quessabrin executable> <real captures folder>
set -u
exe="$1"
corpus="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# --write-sample: 0 and silent when written, 1 and silent when not; deterministic.
out="$("$exe" --write-sample "$work/a.json" extra-ignored 2>&1)"; rc=$?
[ $rc -eq 0 ] && [ -z "$out" ] && [ -s "$work/a.json" ] || fail "write-sample: rc=$rc out=$out"
"$exe" --write-sample "$work/b.json" && cmp -s "$work/a.json" "$work/b.json" || fail "write-sample is not deterministic"
out="$("$exe" --write-sample "$work/missing/x.json" 2>&1)"; rc=$?
[ $rc -eq 1 ] && [ -z "$out" ] || fail "write-sample into a missing folder: rc=$rc out=$out"

# --analyse of the written sample equals --analyse - but for the parse time.
strip() { sed -E 's/parse: [0-9.]+s/parse: Xs/'; }
diff <("$exe" --analyse "$work/a.json" | strip) <("$exe" --analyse - | strip) >/dev/null \
  || fail "the written sample and the built-in one report differently"

# Unreadable input: only the standard-error line and status 1.
out="$("$exe" --analyse "$work/nope.json" 2>"$work/err")"; rc=$?
[ $rc -eq 1 ] && [ -z "$out" ] && [ "$(cat "$work/err")" = "cannot read $work/nope.json" ] || fail "unreadable input"

# Standard input is read to its end (not mapped).
"$exe" --analyse /dev/stdin < "$work/a.json" | grep -q '  issues: 0  ' || fail "analyse /dev/stdin"

"$exe" --analyse --stream-test >/dev/null || fail "stream self-test"

# Failures of the headless modes, one case a line: the status and standard
# error they must give, then the command (run by bash, so it may redirect).
# Standard output is not checked. Cases that need /dev/full are skipped
# with a message where the machine has none.
cases=(
  "1|cannot write the report: No space left on device|\"\$exe\" --analyse \"\$work/a.json\" >/dev/full"
  "1|cannot write the report: No space left on device|\"\$exe\" --analyse - >/dev/full"
  "1|cannot write the report: No space left on device|\"\$exe\" --analyse --stream-test >/dev/full"
)
for entry in "${cases[@]}"; do
  IFS='|' read -r want_rc want_err command <<<"$entry"
  if [[ "$command" == *"/dev/full"* ]] && ! { : >/dev/full; } 2>/dev/null; then
    echo "no /dev/full: skipped: $command"
    continue
  fi
  err="$(exe="$exe" work="$work" bash -c "$command" 2>&1 >/dev/null)"; rc=$?
  [ "$rc" -eq "$want_rc" ] && [ "$err" = "$want_err" ] || fail "$command: rc=$rc err=$err"
done

# Genuine eslogger captures read without an issue.
if [ -d "$corpus" ]; then
  for capture in "$corpus"/*.json "$corpus"/*.ndjson; do
    [ -e "$capture" ] || continue
    "$exe" --analyse "$capture" | head -1 | grep -q '  issues: 0  ' || fail "issues in $(basename "$capture")"
  done
else
  echo "no real captures at $corpus: skipped"
fi

echo "$failures failed"
[ $failures -eq 0 ]
