#!/usr/bin/env bash
# Installs what is needed, builds everything with AddressSanitizer and
# UndefinedBehaviorSanitizer into build-test/, and runs every test.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/setup.sh" --deps-only

export CCACHE_BASEDIR="$root"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
jobs=$(nproc)
cmake -S "$root" -B "$root/build-test" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DWB_SANITIZE=ON -DWB_TESTS=ON
cmake --build "$root/build-test" -j "$jobs"
cd "$root/build-test"
ctest --output-on-failure -j "$jobs" --timeout 600
