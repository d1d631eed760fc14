#!/usr/bin/env bash
# Start-up cost: the CPU time (user + system) of a whole program run that starts, makes a new
# document and quits (`WirebenchCL --new`), against Pure Data starting and quitting an empty
# patch (`pd -nogui -batch -noaudio`, a patch that only sends "pd quit" on load) when pd is
# installed. The two run in turn, A B A B ..., and the ratio is taken pair by pair, so a drift of
# the machine's speed cancels; the medians are printed. Target: a ratio under 1.5.
# Usage: bench/startup.sh [runs] (default 40). Builds the release program into build-bench/, or
# times the program named by WIREBENCH_PROGRAM instead.
# The settings file and module cache are written by a first run, as on any start but the first.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-bench"
runs=${1:-40}

program=${WIREBENCH_PROGRAM:-}
if [ -z "$program" ]; then
  export CCACHE_BASEDIR="$root"
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DWB_TESTS=OFF -DWB_BENCH=ON >/dev/null
  cmake --build "$build" --target WirebenchCL >/dev/null
  program="$build/WirebenchCL"
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf '#N canvas 0 0 450 300 12;\n#X obj 10 10 loadbang;\n#X msg 10 40 \\; pd quit;\n#X connect 0 0 1 0;\n' \
  >"$work/quit.pd"
export WIREBENCH_DATA_DIR="$work/data" WIREBENCH_DOCUMENTS_DIR="$work/documents"
"$program" --new >/dev/null 2>&1

python3 - "$runs" "$program" "$work/quit.pd" <<'EOF'
import os, resource, shutil, statistics, subprocess, sys, time

runs, program, patch = int(sys.argv[1]), sys.argv[2], sys.argv[3]
commands = {"WirebenchCL --new": [program, "--new"]}
if shutil.which("pd"):
    commands["pd -nogui -batch -noaudio"] = ["pd", "-nogui", "-batch", "-noaudio", patch]

def run(command):
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.perf_counter()
    subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
    wall = time.perf_counter() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    return cpu * 1000.0, wall * 1000.0

for command in commands.values():  # warm-up
    run(command)
figures = {name: [] for name in commands}
for _ in range(runs):
    for name, command in commands.items():
        figures[name].append(run(command))

print(f"load average {os.getloadavg()[0]:.2f}, {runs} runs each, in turn; medians (min .. max)")
for name, values in figures.items():
    cpu = [c for c, _ in values]
    wall = [w for _, w in values]
    print(f"  {name:28} cpu {statistics.median(cpu):6.2f} ms ({min(cpu):.2f} .. {max(cpu):.2f}), "
          f"wall {statistics.median(wall):6.2f} ms")
if len(figures) == 2:
    ours, theirs = figures.values()
    ratios = [a[0] / b[0] for a, b in zip(ours, theirs) if b[0] > 0]
    print(f"  cpu ratio WirebenchCL / pd, pair by pair: {statistics.median(ratios):.2f} "
          f"({min(ratios):.2f} .. {max(ratios):.2f})")
else:
    print("  pd is not installed: no ratio (apt-get install puredata-core)")
EOF
