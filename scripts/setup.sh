#!/usr/bin/env bash
# Installs what WirebenchCL needs on Debian 12 (as root) and builds a release binary
# into build/. Packages already installed are skipped.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

packages=(
  cmake ninja-build g++ ccache pkg-config
  libtinyxml2-dev libtinyxml-dev libjsoncpp-dev libutfcpp-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libcairo2-dev libpango1.0-dev libfontconfig-dev libpng-dev fonts-dejavu-core
  libxml2-utils sox python3 pngcheck libliquid-dev python3-yaml clang-format
  libacl1-dev acl
  libxxhash-dev # the digests of a write's new bytes, inlined from its header
  strace # the tests that watch the program sync its files
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

if [ "${1:-}" = "--deps-only" ]; then
  exit 0
fi

export CCACHE_BASEDIR="$root"
# Batched compilations build the program about three times as fast from a cold cache, with the
# same bytes in every render and picture.
cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DWB_TESTS=OFF -DWB_UNITY=ON
cmake --build "$root/build" --target WirebenchCL
echo "Built $root/build/WirebenchCL"
