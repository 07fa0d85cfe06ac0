#!/usr/bin/env bash
# Builds the native (portable parts, sanitizers) and the Windows trees: the 32-bit
# program that ships, and the same sources for 64-bit Windows (tests where 32-bit
# code cannot run).
#   scripts/build.sh [native|win32|win64|bench]...   (default: native win32 win64)
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
presets=("$@")
[ ${#presets[@]} -gt 0 ] || presets=(native win32 win64)
for p in "${presets[@]}"; do
  cmake --preset "$p" >/dev/null
  cmake --build --preset "$p" -j "$(nproc)"
done
