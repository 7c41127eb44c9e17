#!/usr/bin/env bash
# Installs what is missing, builds morva and runs it on the simulated
# server: the full-screen menu on a terminal, the board and interface lines
# and the release-date answer otherwise.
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
build/morva -release_date
echo "exit code $? (1: firmware dated on or before 2009-05-17)"
