#!/usr/bin/env bash
# with_openbox.sh <command> [args...]: runs the command on $DISPLAY under the
# openbox window manager, as a user's desktop has one. Exits 77 (skipped)
# when openbox is not installed.
set -uo pipefail
command -v openbox >/dev/null || { echo "SKIP: openbox is not installed"; exit 77; }
openbox --sm-disable >/dev/null 2>&1 &
wm=$!
# The manager owns the screen once it answers for WM_S0. Its first start on
# a new machine builds the font caches first, which can take seconds; a
# manager that arrived in the middle of the command would move its windows.
for _ in $(seq 300); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
  sleep 0.1
done
"$@"
status=$?
kill "$wm" 2>/dev/null
wait "$wm" 2>/dev/null
exit "$status"
