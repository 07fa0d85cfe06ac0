#!/usr/bin/env bash
# Runs every test: the native unit tests under ASan/UBSan, then the Windows tests
# (unit and end-to-end) under Wine on a virtual display of their own: the 32-bit build
# under wine32 where this machine can run 32-bit code, else the 64-bit build under
# wine64 (WINDOWS_BUILD=win32|win64 forces one). Ends with a summary line
# "N passed, N failed" over every run (", N skipped" added when tests could not run
# here) and exit code 0 only when all passed.
set -uo pipefail
cd "$(dirname "$0")/.."
ROOT_DIR=$(pwd)
started=$(date +%s)
# Only the native tree is built before the tests start. The fuzz tree and the two
# Windows trees (the one the tests run on, and the other: never run here but kept
# building, since the 64-bit one is what machines without 32-bit code run and the
# 32-bit one is what ships) are built while the tests run, at the lowest priority
# (scripts/background-builds.sh): they take the processors while the native and
# cluster tests wait (on the cluster's network file system, on processes they
# start) and little else. They run in a process group of their own, so that an
# early end of this script ends them.
source scripts/windows-build.sh
choose_windows_build || exit 1
case $WINDOWS_BUILD in win32) other_windows_build=win64 ;; *) other_windows_build=win32 ;; esac
bash scripts/build.sh native || { echo "build failed"; exit 1; }
background_dir=$ROOT_DIR/build/background
rm -rf "$background_dir"
mkdir -p "$background_dir"
setsid bash scripts/background-builds.sh "$background_dir" fuzz "$WINDOWS_BUILD" "$other_windows_build" &
background_pid=$!
stop_background_builds() { kill -- -"$background_pid" 2>/dev/null || true; }
trap stop_background_builds EXIT
# wait_for_build PRESET: waits until the background build of PRESET has ended;
# shows its log and fails when it failed.
wait_for_build() {
  local rc=$background_dir/$1.rc
  while [ ! -f "$rc" ] && kill -0 "$background_pid" 2>/dev/null; do sleep 1; done
  if [ "$(cat "$rc" 2>/dev/null)" = 0 ]; then
    echo "$1 build done beside the tests (log: build/background/$1.log)"
    return 0
  fi
  cat "$background_dir/$1.log"
  echo "$1 build failed"
  return 1
}

passed=0
failed=0
skipped=0
status=0
# run_ctest PRESET [CTEST ARGS]: runs the preset's tests and adds its counts to the totals.
run_ctest() {
  local log
  log=$(mktemp)
  ctest --preset "$@" 2>&1 | tee "$log"
  local rc=${PIPESTATUS[0]}
  local line total bad
  line=$(grep -E '[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | tail -n1)
  if [ -n "$line" ]; then
    total=$(sed -E 's/.* out of ([0-9]+).*/\1/' <<<"$line")
    bad=$(sed -E 's/.*passed, ([0-9]+) tests? failed.*/\1/' <<<"$line")
    passed=$((passed + total - bad))
    failed=$((failed + bad))
  elif [ "$rc" -ne 0 ]; then
    failed=$((failed + 1))  # ctest itself failed before running anything
  fi
  [ "$rc" -eq 0 ] || status=1
  rm -f "$log"
}

run_ctest native

# Tables shared between machines: the tests across clients on a GlusterFS volume
# with the file-server settings docs/network.md asks for, then the one about the
# client's quick-read cache on a volume with the default options. Where glusterd
# or FUSE cannot run they are counted as skipped, never as passed.
# run_cluster ADVISED [ONLY]
run_cluster() {
  local log line counts
  log=$(mktemp)
  GLUSTER_ADVISED=$1 CLUSTER_ONLY=${2:-} bash tests/cluster/gluster_rig.sh build/native/cluster \
    /usr/bin/python3 tests/cluster/across_clients.py build/native/tests/engine/table_tool \
    build/native/tests/order/order_tool build/native/tools/dbfcheck/dbfcheck 2>&1 | tee "$log"
  line=$(grep -E '^cluster tests: [0-9]+ passed, [0-9]+ failed, [0-9]+ skipped$' "$log" | tail -n1)
  rm -f "$log"
  if [ -z "$line" ]; then
    failed=$((failed + 1)); status=1  # the rig or the script broke before its summary
    return
  fi
  read -r -a counts <<<"$(sed -E 's/[^0-9]+/ /g' <<<"$line")"
  passed=$((passed + counts[0]))
  failed=$((failed + counts[1]))
  skipped=$((skipped + counts[2]))
  [ "${counts[1]}" -eq 0 ] || status=1
}
run_cluster 1
run_cluster 0 cached_copy

# The libFuzzer targets (clang), each over its seed corpus for a short fixed count.
if wait_for_build fuzz; then
  run_ctest fuzz
else
  failed=$((failed + 1)); status=1  # counted, so the summary line says so
fi

# Both Windows trees are done before the Windows tests start: the GUI tests wait
# on window activation under Wine, which a build beside them can delay.
wait_for_build "$WINDOWS_BUILD" || { echo "build failed"; exit 1; }
wait_for_build "$other_windows_build" || { failed=$((failed + 1)); status=1; }
export WINE_VIRTUAL_DISPLAY=1
source scripts/wine-env.sh || { echo "no Wine session"; exit 1; }
echo "Windows tests: $WINDOWS_BUILD_LINE"
trap 'stop_wine_session; stop_background_builds' EXIT
prepare_wine_prefix
# One Wine session for the whole run instead of one per test program, started before
# ctest: the first program of a session waits for Wine's services, which would eat the
# few seconds ctest allows for listing a test program's tests.
wineserver -p
wine cmd /c exit >/dev/null 2>&1 || true
# Screenshots of the windows the end-to-end tests open land here, for people to look at.
export SCREENSHOT_DIR=$ROOT_DIR/build/screenshots
rm -rf "$SCREENSHOT_DIR"
mkdir -p "$SCREENSHOT_DIR"
run_ctest "$WINDOWS_BUILD"

# The files that ship are the 32-bit ones, whichever build the tests ran on: checked
# as Windows loads them, which needs no Wine.
if /usr/bin/python3 tests/shipped/check_shipped.py build/win32/bin engine/api/ace32.def; then
  passed=$((passed + 1))
else
  failed=$((failed + 1)); status=1
fi

echo "Windows tests ran: $WINDOWS_BUILD_LINE"
summary="$passed passed, $failed failed"
[ "$skipped" -eq 0 ] || summary+=", $skipped skipped"
echo "$summary ($(( $(date +%s) - started )) s)"
exit $status
