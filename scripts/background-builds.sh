#!/usr/bin/env bash
# Builds presets one after the other at the lowest priority, for scripts/test.sh to
# run beside its tests: the builds take the processors while the tests wait (on the
# cluster's network file system, on Wine, on processes they start) and little else.
# Each preset leaves DIR/PRESET.log and, once its build has ended, DIR/PRESET.rc
# holding the exit code.
#   scripts/background-builds.sh DIR PRESET...
set -uo pipefail
cd "$(dirname "$0")/.."
dir=$1
shift
# The idle scheduling class: a process of it runs only on a processor nothing else
# wants, and gives way at once to anything that wakes up (the lowest nice value
# still takes a share). nice is the fallback where chrt cannot set it.
idle=(nice -n 19)
if chrt -i 0 true 2>/dev/null; then idle=(chrt -i 0 nice -n 19); fi
for preset in "$@"; do
  log=$dir/$preset.log
  if "${idle[@]}" cmake --preset "$preset" >"$log" 2>&1 &&
     "${idle[@]}" cmake --build --preset "$preset" -j "$(nproc)" >>"$log" 2>&1; then
    echo 0 >"$dir/$preset.rc"
  else
    echo 1 >"$dir/$preset.rc"
  fi
done
