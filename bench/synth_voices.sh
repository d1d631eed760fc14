#!/usr/bin/env bash
# Builds the benchmarks in release form into build-bench/ and renders the 16-voice patch of
# SynthVoicesBench: 60 s at 48 kHz on one core. Prints the render time per run and the peak memory
# of the whole process (target: under 50 MB), then the same patch with 1, 4, 64 and 256 voices and
# the seconds of render per voice-second (each voice is first rendered alone: the benchmark fails
# when one is silent), then the time to build the engine for large voice counts.
# The peer figures the project compares against come from the same patch (16 voices of saw, resonant
# low pass with an enveloped cutoff and an enveloped amplifier, 60 s at 48 kHz, written to a file)
# built in Pure Data, SuperCollider, Faust and Csound and timed on the same machine in the same run;
# compare ratios, not absolute times.
# Then builds the same patch through the program's own verbs (bench/synth_voices_script.sh) and
# renders it with render-audio, timing the whole program run.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-bench"

export CCACHE_BASEDIR="$root"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DWB_TESTS=OFF -DWB_BENCH=ON >/dev/null
cmake --build "$build" --target SynthVoicesBench WirebenchCL >/dev/null

# One core: the engine renders on one thread, and the figure must not borrow another.
# The reference patch (16 voices) alone first, for its peak memory; then 1 to 256 voices.
/usr/bin/time -f "peak memory: %M KB" taskset -c 0 "$build/bench/SynthVoicesBench" \
  --benchmark_filter='voices:16/' "$@"
taskset -c 0 "$build/bench/SynthVoicesBench" --benchmark_filter='Sixty.*voices:(1|4|64|256)/' "$@"
# Building the engine for 1 000, 4 000 and 16 000 voices: time per module.
taskset -c 0 "$build/bench/SynthVoicesBench" --benchmark_filter='BM_BuildEngine' "$@"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$root/bench/synth_voices_script.sh" "$work/synth.wav" >"$work/synth.txt"
echo "program run (start-up, 16 x 5 modules added and wired, 60 s rendered to a file):"
(cd "$work" && WIREBENCH_DATA_DIR="$work/data" WIREBENCH_DOCUMENTS_DIR="$work/documents" \
  /usr/bin/time -f "  %e s wall, peak memory %M KB" taskset -c 0 "$build/WirebenchCL" --script "$work/synth.txt" \
  | grep '"cmd":"render-audio"' || true)
