#!/usr/bin/env bash
# Installs what is missing, then builds and runs every test: once as a
# normal build and once with AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
jobs="$(nproc)"
# The guest tests download their kernel once for both builds.
export MORVA_VM_CACHE="${MORVA_VM_CACHE:-$PWD/.vm-cache}"

for variant in build build-asan; do
  flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo)
  [ "$variant" = build-asan ] && flags+=(-DMORVA_SANITIZE=ON)
  echo "== $variant"
  cmake -S . -B "$variant" -G Ninja "${flags[@]}" >/dev/null
  cmake --build "$variant" -j"$jobs"
  (cd "$variant" && ctest --output-on-failure -j"$jobs" </dev/null)
done
