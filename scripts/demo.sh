#!/usr/bin/env bash
# Installs what is missing, builds morva and runs it on the simulated
# server: the full-screen menu on a terminal; without one, the start-up
# lines and a Get Device ID request with its response.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)"

export MORVA_SIM="${MORVA_SIM:-$PWD/build/demo-state.json}"
echo "Simulated server state: $MORVA_SIM"
if [ -t 0 ] && [ -t 1 ]; then
  exec build/morva
fi
exec build/morva -kcs app 01
