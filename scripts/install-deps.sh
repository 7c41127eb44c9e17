#!/usr/bin/env bash
# Installs what building and testing morva needs on Debian, when missing.
set -euo pipefail

packages=(g++ cmake ninja-build pkg-config libncurses-dev nlohmann-json3-dev
          libgtest-dev libgmock-dev libbenchmark-dev tmux ncurses-term)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" </dev/null
