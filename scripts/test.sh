#!/usr/bin/env bash
# Installs what is needed, builds everything with AddressSanitizer and
# UndefinedBehaviorSanitizer into build-test/, and runs every test; then runs
# the inter-thread queue tests under ThreadSanitizer from build-tsan/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/setup.sh" --deps-only

export CCACHE_BASEDIR="$root"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
jobs=$(nproc)
# Line tables are enough for sanitizer reports and build noticeably faster than full debug info.
debug_flags=(-DCMAKE_CXX_FLAGS_DEBUG=-g1 -DCMAKE_C_FLAGS_DEBUG=-g1)
cmake -S "$root" -B "$root/build-test" -G Ninja -DCMAKE_BUILD_TYPE=Debug "${debug_flags[@]}" -DWB_SANITIZE=ON -DWB_TESTS=ON -DWB_UNITY=ON
cmake --build "$root/build-test" -j "$jobs"
# The default build compiles each source alone, where a batch may hide a missing include. The
# program's sources are checked; the test sources too would take CI past its time on two cores.
python3 "$root/scripts/check_compiles_alone.py" "$root/build-test" -j "$jobs" --except "$root/tests"
cd "$root/build-test"
ctest --output-on-failure -j "$jobs" --timeout 600

# The inter-thread queue tests once more under ThreadSanitizer, in a small build folder of their
# own that builds only their program.
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
cmake -S "$root" -B "$root/build-tsan" -G Ninja -DCMAKE_BUILD_TYPE=Debug "${debug_flags[@]}" -DWB_TSAN=ON -DWB_TESTS=ON -DWB_UNITY=ON
cmake --build "$root/build-tsan" -j "$jobs" --target queue_tests
"$root/build-tsan/tests/queue_tests" --gtest_brief=1
# The runtime bridge's audio-thread tests under ThreadSanitizer as well.
cmake --build "$root/build-tsan" -j "$jobs" --target runtime_tests
"$root/build-tsan/tests/runtime_tests" --gtest_brief=1
