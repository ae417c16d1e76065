#!/usr/bin/env bash
# Runs the built program through its real argument list and streams.
# Usage: program_test.sh <program> <scratch-folder>
set -u
program="$1"
scratch="$2"
failures=0

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# expect <name> <code> <stdout-file> <stderr-file> -- args...
expect() {
  local name="$1" code="$2" want_out="$3" want_err="$4"
  shift 5
  "$program" "$@" >"$scratch/out" 2>"$scratch/err"
  local got=$?
  [ "$got" -eq "$code" ] || fail "$name: exit code $got, expected $code"
  cmp -s "$scratch/out" "$want_out" || fail "$name: standard output differs: $(head -c 300 "$scratch/out")"
  cmp -s "$scratch/err" "$want_err" || fail "$name: standard error differs: $(head -c 300 "$scratch/err")"
}

rm -rf "$scratch"
mkdir -p "$scratch/render"
: >"$scratch/empty"

printf 'brontavale 0.1.5\n' >"$scratch/version"
printf 'Brontavale\n\nUsage: brontavale [--acceptance-smoke --output-dir <directory> | --version | --help]\n' >"$scratch/help"
printf 'Usage: brontavale --acceptance-smoke --output-dir <existing-directory>\n' >"$scratch/usage"

expect version 0 "$scratch/version" "$scratch/empty" -- --version
expect help 0 "$scratch/help" "$scratch/empty" -- --help
expect usage-alone 2 "$scratch/empty" "$scratch/usage" -- --acceptance-smoke
expect usage-joined 2 "$scratch/empty" "$scratch/usage" -- --acceptance-smoke "--output-dir=$scratch/render"
expect usage-extra 2 "$scratch/empty" "$scratch/usage" -- --acceptance-smoke --output-dir "$scratch/render" more

printf 'Brontavale acceptance smoke failed: output directory does not exist: %s\n' "$scratch/missing" >"$scratch/missing-err"
expect missing-dir 1 "$scratch/empty" "$scratch/missing-err" -- --acceptance-smoke --output-dir "$scratch/missing"

# The smoke run prints exactly what it wrote into report.json.
"$program" --acceptance-smoke --output-dir "$scratch/render" >"$scratch/smoke-out" 2>"$scratch/smoke-err"
code=$?
[ "$code" -eq 0 ] || fail "smoke: exit code $code: $(cat "$scratch/smoke-err")"
[ -s "$scratch/smoke-err" ] && fail "smoke: wrote to standard error"
cmp -s "$scratch/smoke-out" "$scratch/render/report.json" || fail "smoke: standard output differs from report.json"
size=$(stat -c %s "$scratch/render/preview.f32le" 2>/dev/null || echo 0)
[ "$size" -eq 2048000 ] || fail "smoke: preview is $size bytes"

# A version or report that cannot be written is a failure, told on standard error.
"$program" --version >/dev/full 2>"$scratch/err"
code=$?
[ "$code" -eq 1 ] || fail "full-output: exit code $code"
printf 'Brontavale could not write to standard output: No space left on device\n' >"$scratch/full-err"
cmp -s "$scratch/err" "$scratch/full-err" || fail "full-output: standard error differs: $(head -c 300 "$scratch/err")"
"$program" --acceptance-smoke --output-dir "$scratch/render" >/dev/full 2>"$scratch/err"
code=$?
[ "$code" -eq 1 ] || fail "full-output smoke: exit code $code"
cmp -s "$scratch/err" "$scratch/full-err" || fail "full-output smoke: standard error differs: $(head -c 300 "$scratch/err")"

# Any other list opens the window; without a display to open it on the
# program says why on standard error and fails, before it touches its data.
printf 'Brontavale could not start: cannot open a window: no display (DISPLAY is not set)\n' >"$scratch/no-display"
BRONTAVALE_DATA_HOME="$scratch/data" env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER "$program" \
  >"$scratch/out" 2>"$scratch/err"
code=$?
[ "$code" -eq 1 ] || fail "no-display: exit code $code"
[ -s "$scratch/out" ] && fail "no-display: wrote to standard output"
cmp -s "$scratch/err" "$scratch/no-display" || fail "no-display: standard error differs: $(head -c 300 "$scratch/err")"
[ -e "$scratch/data" ] && fail "no-display: the data folder was made"
BRONTAVALE_DATA_HOME="$scratch/data" env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER "$program" --help --help \
  >"$scratch/out" 2>"$scratch/err"
code=$?
[ "$code" -eq 1 ] || fail "no-display with other arguments: exit code $code"
cmp -s "$scratch/err" "$scratch/no-display" || fail "no-display with other arguments: standard error differs"

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "program checks passed"
