#!/usr/bin/env bash
# Runs the bundle in a real host: Ardour's headless Lua session on its Dummy
# backend, with folders of its own so nothing of the user's Ardour set-up
# takes part. Exits 77 (skipped) only when Ardour is not installed.
# Usage: ardour_host.sh BUNDLE_FOLDER LUA_SCRIPT
set -euo pipefail
bundle="$1"
script="$2"

lua_session=""
for name in ardour7-lua ardour8-lua ardour-lua; do
  lua_session="$(command -v "$name" 2>/dev/null || true)"
  [ -n "$lua_session" ] && break
done
if [ -z "$lua_session" ]; then
  echo "SKIP: Ardour's Lua session program (Debian package ardour) is not installed; scripts/setup installs it"
  exit 77
fi
# The wrapper names the library folder the scanner lives in.
lib_dir="$(sed -n 's/^export ARDOUR_DLL_PATH=//p' "$lua_session")"
scanner="$lib_dir/ardour-vst3-scanner"
[ -x "$scanner" ] || { echo "no VST3 scanner at $scanner"; exit 1; }
major="$(basename "$lib_dir" | tr -dc 0-9)"

work="$(mktemp -d)"
trap '[ -n "${BV_ARDOUR_KEEP:-}" ] || rm -rf "$work"' EXIT
mkdir -p "$work/config/ardour$major" "$work/cache" "$work/vst3" "$work/data"
cp -r "$bundle" "$work/vst3/"
# Ardour takes a cache entry for stale when it is not clearly younger than
# the bundle (the scanner stamps it in whole seconds).
find "$work/vst3" -exec touch -d "@$(( $(date +%s) - 60 ))" {} +
# Ardour hides its Dummy backend unless its configuration asks for it.
cat > "$work/config/ardour$major/config" <<'EOF'
<?xml version="1.0" encoding="UTF-8"?>
<Ardour>
  <Config>
    <Option name="hide-dummy-backend" value="0"/>
  </Config>
</Ardour>
EOF
export XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache" VST3_PATH="$work/vst3"
export HOME="$work" BRONTAVALE_DATA_HOME="$work/data"

# The headless session reads plug-ins from Ardour's cache only; its own
# scanner fills the cache for the bundle.
LD_LIBRARY_PATH="$lib_dir" "$scanner" -q -f "$work/vst3/$(basename "$bundle")"

for phase in create reload; do
  log="$work/$phase.log"
  status=0
  timeout "${BV_ARDOUR_TIMEOUT:-300}" stdbuf -oL -eL "$lua_session" "$script" "$work/session" "$phase" > "$log" 2>&1 ||
    status=$?
  cat "$log"
  if [ "$status" -ne 0 ] || ! grep -q "^ardour host: " "$log"; then
    echo "Ardour session ($phase) failed (exit $status)"
    exit 1
  fi
done
