#!/usr/bin/env bash
# with_xvfb.sh "<server arguments>" <command> [args...]: runs the command on a
# private virtual X server (for example "-screen 0 1280x800x24") and answers
# with its exit status. The server picks a free
# display number itself and reports it (-displayfd), so any number of these
# may start at once; `xvfb-run -a` picks its number racily, which made every
# screenshot test wait for the one before it. -noreset: a server resets when
# its last client leaves and refuses connections meanwhile, so a test that
# polls the display between its own connections would lock out the program
# it started.
set -uo pipefail
read -r -a server_args <<<"$1"
shift
dir="$(mktemp -d "${TMPDIR:-/tmp}/bv-xvfb.XXXXXX")"
mkfifo "$dir/display"
Xvfb -displayfd 3 -nolisten tcp -noreset "${server_args[@]}" 3>"$dir/display" 2>"$dir/log" &
server=$!
stop() {
  kill "$server" 2>/dev/null
  wait "$server" 2>/dev/null
  rm -rf "$dir"
}
if ! read -r -t 60 number <"$dir/display" || [ -z "$number" ]; then
  echo "with_xvfb: Xvfb did not start:" >&2
  cat "$dir/log" >&2
  stop
  exit 1
fi
DISPLAY=":$number" "$@"
status=$?
stop
exit "$status"
