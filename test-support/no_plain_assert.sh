#!/usr/bin/env bash
# Fails when a source the audio thread runs holds a plain assert: release
# builds keep assertions, and one that fires on the audio thread aborts the
# host with the plug-in. Checks there are BV_AUDIO_CHECK (set-up code that may
# stop says so with BV_SETUP_CHECK). The list names the module adapters, the
# prepared chain and block render, the graph runtime, the effects, the FFT
# and pitch code they call, the rings, the plug-in's processor and the audio
# device layer.
# Usage: no_plain_assert.sh <checkout> [path...]; paths replace the list.
set -euo pipefail
root="${1:?checkout}"
shift
paths=("$@")
if [ ${#paths[@]} -eq 0 ]; then
  paths=(
    fx-core/src fx-core/include
    fx-core/graph/src fx-core/graph/include
    fft-core/src fft-core/include
    pitch-core/src pitch-core/include
    sync-core/include
    brontavale-engine/src/chain.cpp brontavale-engine/src/catalog.cpp
    brontavale-engine/src/render.cpp brontavale-engine/src/tuner.cpp
    brontavale-engine/session/src/engine_render.cpp brontavale-engine/session/src/capture.cpp
    brontavale-engine/src/modules.cpp brontavale-engine/src/modules_dynamics.cpp
    brontavale-engine/src/modules_graph.cpp brontavale-engine/src/modules_pitch.cpp
    brontavale-engine/src/modules_time.cpp brontavale-engine/src/modules_tone.cpp
    brontavale-engine/include/bv_engine/chain.hpp brontavale-engine/include/bv_engine/modules.hpp
    brontavale-engine/include/bv_engine/catalog.hpp brontavale-engine/include/bv_engine/rack.hpp
    brontavale/plugin/src brontavale/plugin/include
    audio-device/src audio-device/include
    brontavale/audio/src brontavale/audio/include
  )
fi
cd "$root"
for p in "${paths[@]}"; do
  if [ ! -e "$p" ]; then
    echo "no_plain_assert: listed path $p is missing" >&2
    exit 2
  fi
done
# assert( not preceded by a letter, digit or underscore (static_assert and
# the check macros pass).
if found=$(grep -rnHE --include='*.cpp' --include='*.hpp' --include='*.h' '(^|[^[:alnum:]_])assert[[:space:]]*\(' "${paths[@]}"); then
  echo "plain assert on the audio path (use BV_AUDIO_CHECK, or BV_SETUP_CHECK in set-up code):" >&2
  echo "$found" >&2
  exit 1
fi
echo "no plain assert in ${#paths[@]} listed paths"
