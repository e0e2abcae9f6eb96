#!/usr/bin/env bash
# The executable's headless modes, end to end.
#   cli_modes.sh <quessabrin executable> <real captures folder> [capture read where it lies]
# The optional capture is GPL-licensed and never copied into this tree; where it
# is absent its check is skipped with a message.
set -u
exe="$1"
corpus="$2"
outside="${3:-}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# --write-sample: 0 and silent when written; deterministic; replaces a file
# whole, and writes into a pipe in place.
out="$("$exe" --write-sample "$work/a.json" extra-ignored 2>&1)"; rc=$?
[ $rc -eq 0 ] && [ -z "$out" ] && [ -s "$work/a.json" ] || fail "write-sample: rc=$rc out=$out"
"$exe" --write-sample "$work/b.json" && cmp -s "$work/a.json" "$work/b.json" || fail "write-sample is not deterministic"
echo old > "$work/c.json"
"$exe" --write-sample "$work/c.json" && cmp -s "$work/a.json" "$work/c.json" || fail "write-sample over a file"
"$exe" --write-sample /dev/stdout | cmp -s - "$work/a.json" || fail "write-sample into a pipe"
[ -z "$(find "$work" -name '.tmp-*')" ] || fail "write-sample left a temporary file"

# A full disk: a private 1 MiB tmpfs (in a user and mount namespace of its
# own) holds an old capture; the failed write names the path and the reason,
# and leaves the old file whole with no temporary beside it.
mkdir "$work/small"
full_disk="$(exe="$exe" dir="$work/small" unshare --user --map-root-user --mount bash -c '
  mount -t tmpfs -o size=1m tmpfs "$dir" 2>/dev/null || { echo unavailable; exit 0; }
  echo precious > "$dir/old.json"
  err="$("$exe" --write-sample "$dir/old.json" 2>&1)"; rc=$?
  echo "rc=$rc err=$err old=$(head -c 40 "$dir/old.json") files=$(ls -A "$dir" | tr "\n" " ")"
' 2>/dev/null)"
case "$full_disk" in
  "" | unavailable) echo "no private tmpfs (user namespaces or mount refused): full-disk case skipped" ;;
  *) want="rc=1 err=Couldn't write \u201c$work/small/old.json\u201d: No space left on device. old=precious files=old.json "
     [ "$full_disk" = "$(printf "$want")" ] || fail "write-sample onto a full disk: $full_disk" ;;
esac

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
# error they must give ("@usage" stands for the usage text), then the
# command (run by bash, so it may redirect). Standard output is not checked.
# Cases that need /dev/full are skipped with a message where the machine has
# none. A mode without its arguments must not start the window: under the
# offscreen platform that would run until the timeout.
usage='usage: quessabrin --analyse <capture file, "-" for the sample incident, or --stream-test>
       quessabrin --write-sample <path>
       quessabrin --eslogger-helper <fifo path> <application pid> <event names>
       quessabrin [--screen <name>] [--sample] [capture file ...]
       quessabrin --help'
cases=(
  "2|@usage|timeout 10 \"\$exe\" --analyse"
  "2|@usage|timeout 10 \"\$exe\" --write-sample"
  "2|@usage|timeout 10 \"\$exe\" --eslogger-helper"
  "2|@usage|timeout 10 \"\$exe\" --eslogger-helper /tmp/f 2"
  "2|@usage|timeout 10 \"\$exe\" --screen"
  "2|@usage|timeout 10 \"\$exe\" --sample --screen"
  "1|Couldn't write \u201c/dev/full\u201d: No space left on device.|\"\$exe\" --write-sample /dev/full"
  "1|Couldn't write \u201c\$work/missing/x.json\u201d: No such file or directory.|\"\$exe\" --write-sample \"\$work/missing/x.json\""
  "1|Couldn't write \u201c\$work/a.json/x.json\u201d: Not a directory.|\"\$exe\" --write-sample \"\$work/a.json/x.json\""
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
  if [ "$want_err" = "@usage" ]; then want_err="$usage"; else want_err="$(printf "${want_err//\$work/$work}")"; fi
  [ "$rc" -eq "$want_rc" ] && [ "$err" = "$want_err" ] || fail "$command: rc=$rc err=$err"
done

# Help, and a window asked for where none can open: without an X or Wayland
# display (and no platform that needs none) the usage and the reason go to
# standard error with status 2, never Qt's abort; help is status 0 with the
# help text on standard output, display or not. One case a line: status, standard
# output ("@usage" for the usage, "@help" for the help, "-" for nothing), standard error ("@usage"
# for the usage, "@nodisplay" for the usage and the reason), command.
# Help is the usage, then the screens' raw names that --screen takes.
help="$usage

screens (--screen <name>):
  dashboard   Overview              Ctrl+1
  events      Events                Ctrl+2
  processes   Processes             Ctrl+3
  findings    Findings              Ctrl+4
  files       File Activity         Ctrl+5
  access      Access & Privilege    Ctrl+6
  live        Live Monitor          Ctrl+7
  monitor     Background Monitor    Ctrl+8
  sources     Capture Files         Ctrl+9
  setup       ES Setup
  reference   Reference"
no_display='env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM'
no_display_err="$usage
quessabrin: no display found (neither DISPLAY nor WAYLAND_DISPLAY is set): the window cannot open, the headless modes need none"
window_cases=(
  "2|-|@nodisplay|timeout 10 $no_display \"\$exe\""
  "2|-|@nodisplay|timeout 10 $no_display \"\$exe\" --screen nonsense"
  "2|-|@nodisplay|timeout 10 $no_display \"\$exe\" --no-such-option"
  "2|-|@nodisplay|timeout 10 $no_display \"\$exe\" --sample \"\$work/a.json\""
  "2|-|@nodisplay|timeout 10 $no_display QT_QPA_PLATFORM=xcb \"\$exe\""
  "2|-|@nodisplay|timeout 10 $no_display DISPLAY= \"\$exe\" --sample"
  "2|-|@nodisplay|timeout 10 $no_display \"\$exe\" -platform wayland"
  "0|@help|-|timeout 10 $no_display \"\$exe\" --help"
  "0|@help|-|timeout 10 $no_display \"\$exe\" -h"
  "0|@help|-|timeout 10 $no_display \"\$exe\" --screen events --help"
  "0|@help|-|timeout 10 \"\$exe\" --help"
  "0|@help|-|timeout 10 \"\$exe\" -h"
)
for entry in "${window_cases[@]}"; do
  IFS='|' read -r want_rc want_out want_err command <<<"$entry"
  out="$(exe="$exe" work="$work" bash -c "$command" 2>"$work/err")"; rc=$?
  err="$(cat "$work/err")"
  case "$want_out" in "@usage") want_out="$usage" ;; "@help") want_out="$help" ;; "-") want_out="" ;; esac
  case "$want_err" in "@usage") want_err="$usage" ;; "@nodisplay") want_err="$no_display_err" ;; "-") want_err="" ;; esac
  [ "$rc" -eq "$want_rc" ] && [ "$out" = "$want_out" ] && [ "$err" = "$want_err" ] \
    || fail "$command: rc=$rc out=$out err=$err"
done

# A display that is named but cannot be reached (a stale DISPLAY) ends the
# window the same way, with Qt's reason, never with an abort.
if [ ! -e /tmp/.X11-unix/X4242 ]; then
  for platform in "" "QT_QPA_PLATFORM=xcb"; do
    err="$(timeout 20 env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM DISPLAY=:4242 $platform "$exe" --sample 2>&1 >/dev/null)"; rc=$?
    [ $rc -eq 2 ] && [[ "$err" == *"quessabrin: the window cannot open: no display could be reached (DISPLAY=:4242)"* ]] \
      || fail "an unreachable display ($platform): rc=$rc err=$err"
  done
fi

# The headless modes need the executable alone: the window is a module beside
# it, loaded only to open a window. Without the module the executable still
# analyses, and a window asked of it fails with the loader's reason.
mkdir "$work/alone"
cp "$exe" "$work/alone/quessabrin"
"$work/alone/quessabrin" --analyse - | head -1 | grep -q '  issues: 0  ' || fail "analyse without the window module"
err="$(timeout 10 "$work/alone/quessabrin" 2>&1 >/dev/null)"; rc=$?
[ $rc -eq 1 ] && [[ "$err" == "cannot load the window: "*"No such file or directory" ]] \
  || fail "a window without its module: rc=$rc err=$err"

# The read limit follows the process's own limits: a capture whose analysis
# cannot fit in the address-space or data-size limit (tighter here than the
# machine's memory) is refused before anything is read, and the message says
# what it would need and which limit allows how much. A sparse file stands in.
truncate -s 3G "$work/big.json"
for limit in "v|address-space limit, RLIMIT_AS" "d|data-size limit, RLIMIT_DATA"; do
  IFS='|' read -r flag why <<<"$limit"
  err="$( (ulimit -"$flag" 2097152 && "$exe" --analyse "$work/big.json") 2>&1 >/dev/null)"; rc=$?
  [ $rc -eq 1 ] && [ "$err" = "not enough memory to analyse $work/big.json (9.76 GB needed, 2.15 GB allowed by the $why)" ] \
    || fail "ulimit -$flag: rc=$rc err=$err"
done
# Running out of memory during the parse all the same (objects of 19 bytes
# that each become an event, far more than the estimate) is a named error
# with status 1, never an abort.
yes '{"event":{"x":{}}}' | head -n 1600000 > "$work/dense.json"
out="$( (ulimit -v 409600 && "$exe" --analyse "$work/dense.json") 2>"$work/dense.err")"; rc=$?
[ $rc -eq 1 ] && [ -z "$out" ] \
  && [ "$(cat "$work/dense.err")" = "not enough memory to analyse $work/dense.json (419.4 MB allowed by the address-space limit, RLIMIT_AS)" ] \
  || fail "out of memory in the parse: rc=$rc out=$out err=$(head -c 300 "$work/dense.err")"
rm -f "$work/dense.json"
rm -f "$work/big.json"

# No address-space limit ends the analysis with a signal, wherever memory
# runs out (the start, the parse, the analysis): the sample's 200 first
# lines, then an exec with two 2 MiB arguments first, read whole as soon as
# the program fits at all. Each limit twice: the failures this guards
# against struck one run in three.
"$exe" --write-sample "$work/sample.json"
head -n 200 "$work/sample.json" > "$work/small.json"
exec_line="$(grep -m1 '"exec":' "$work/sample.json")"
rest="${exec_line#*\"args\":[}"
long() { head -c 2097152 /dev/zero | tr '\0' "$1"; }
{ printf '%s"args":["/bin/echo","' "${exec_line%%\"args\":[*}"; long a; printf '","'; long b
  printf '"]%s\n' "${rest#*]}"; head -n 200 "$work/sample.json"; } > "$work/args.json"
out="$("$exe" --analyse "$work/args.json")"
[[ "$out" == "bytes: 4"*"  events: 201  issues: 0  "* ]] || fail "the capture of long arguments: $(head -c 200 <<<"$out")"
for capture in small args; do
  for kib in 90000 100000 110000 120000 130000 150000 180000 220000 300000; do
    for run in 1 2; do
      out="$( (ulimit -v $kib && "$exe" --analyse "$work/$capture.json") 2>"$work/limit.err")"; rc=$?
      [ $rc -le 1 ] || fail "$capture.json under ulimit -v $kib: rc=$rc err=$(head -c 200 "$work/limit.err")"
      [ $rc -ne 0 ] || [[ "$out" == "bytes: "*"  events: "*"  issues: 0  "* ]] \
        || fail "$capture.json under ulimit -v $kib: $(head -c 200 <<<"$out")"
    done
  done
done
rm -f "$work/sample.json" "$work/small.json" "$work/args.json" "$work/limit.err"

# Genuine eslogger captures read without an issue.
captures=("$corpus"/*.json)
[ -e "${captures[0]}" ] || fail "no real captures in $corpus"
if [ -n "$outside" ]; then
  if [ -e "$outside" ]; then captures+=("$outside"); else echo "no $outside: skipped"; fi
fi
for capture in "${captures[@]}"; do
  [ -e "$capture" ] || continue
  "$exe" --analyse "$capture" | head -1 | grep -q '  issues: 0  ' || fail "issues in $(basename "$capture")"
done

echo "$failures failed"
[ $failures -eq 0 ]
