#!/usr/bin/env bash
# The 16-voice reference patch against a peer system, side by side in one run: Pure Data rendering
# the same patch (16 voices of saw, resonant low pass with an enveloped cutoff and an enveloped
# amplifier, 60 s at 48 kHz, written to a file) from the patch file given. Rounds alternate
# engine / program / peer on one core, and each ratio is taken round by round, so a drift of the
# machine's speed cancels; the medians are printed. Targets: the whole program run (start-up, the
# patch built by verbs, 60 s rendered to a file) at or below 0.6 of the peer's time, the engine's
# render alone at or below 0.3. Start-up against Pure Data is bench/startup.sh.
# Usage: bench/peer_ratios.sh <poly16.pd> [rounds] (default 9).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
patch=$(realpath "${1:?usage: bench/peer_ratios.sh <the reference patch for Pure Data> [rounds]}")
rounds=${2:-9}
command -v pd >/dev/null || { echo "pd is not installed (apt-get install puredata-core)"; exit 1; }
build="$root/build-bench"
export CCACHE_BASEDIR="$root"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DWB_TESTS=OFF -DWB_BENCH=ON >/dev/null
cmake --build "$build" --target SynthVoicesBench WirebenchCL >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$root/bench/synth_voices_script.sh" "$work/synth.wav" >"$work/synth.txt"
export WIREBENCH_DATA_DIR="$work/data" WIREBENCH_DOCUMENTS_DIR="$work/documents"
"$build/WirebenchCL" --new >/dev/null 2>&1 # the first start writes the settings and the cache

python3 - "$rounds" "$build" "$work" "$patch" <<'PY'
import json, statistics, subprocess, sys, time

rounds, build, work, patch = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4]
core = ["taskset", "-c", "0"]

def wall(command, cwd=work):
    start = time.perf_counter()
    subprocess.run(core + command, cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
    return time.perf_counter() - start

def engine():
    # The engine's own render of the 16 voices, best of the benchmark's iterations.
    out = subprocess.run(core + [f"{build}/bench/SynthVoicesBench", "--benchmark_filter=Sixty.*voices:16/",
                                 "--benchmark_format=json"], capture_output=True, text=True, check=True).stdout
    runs = json.loads(out)["benchmarks"]
    return min(r["real_time"] for r in runs) / 1000.0  # milliseconds to seconds

program = [f"{build}/WirebenchCL", "--script", f"{work}/synth.txt"]
peer = ["pd", "-nogui", "-batch", "-noaudio", "-r", "48000", patch]
rows = []
for _ in range(rounds):
    e, w, p = engine(), wall(program), wall(peer)
    rows.append((e, w, p))
med = lambda xs: statistics.median(xs)
print(f"seconds (median of {rounds}): engine {med([r[0] for r in rows]):.3f}, "
      f"program run {med([r[1] for r in rows]):.3f}, pd {med([r[2] for r in rows]):.3f}")
print(f"program run / pd: {med([r[1] / r[2] for r in rows]):.2f} (target <= 0.6)")
print(f"engine render / pd: {med([r[0] / r[2] for r in rows]):.2f} (target <= 0.3)")
PY
