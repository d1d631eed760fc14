#!/usr/bin/env bash
# Builds the benchmarks in release form into build-bench/ and renders the 16-voice patch of
# SynthVoicesBench: 60 s at 48 kHz on one thread. Prints the render time per run and the peak memory
# of the whole process. Targets: under 0.3 s per 60 s render, under 50 MB.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-bench"

export CCACHE_BASEDIR="$root"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DWB_TESTS=OFF -DWB_BENCH=ON >/dev/null
cmake --build "$build" --target SynthVoicesBench >/dev/null

# One core: the engine renders on one thread, and the figure must not borrow another.
/usr/bin/time -f "peak memory: %M KB" taskset -c 0 "$build/bench/SynthVoicesBench" "$@"
