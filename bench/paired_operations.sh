#!/usr/bin/env bash
# What everyday operations cost, one program against another (this build against an earlier
# release): the CPU time (user + system) of whole program runs of start-up (`--new`), a small save
# (a small document loaded and saved), a VST3 export (`--autosavevst3`) and a JUCE export
# (`--autosavejuce`) of a small document. For each operation the two programs run in turn,
# A B A B ..., and B's CPU over A's is taken pair by pair, so a drift of the machine's speed
# cancels; the medians are printed, and the system calls of one run of each (`strace -c -f`,
# where strace is installed). Every folder (data, documents, VST3) lies in a new folder under
# /tmp; each program has its own, with its settings file and module cache written by a first run,
# as on any start but the first. Each program runs from a copy in that folder (with its drawing
# library and Resources), so both lie at the same depth: every folder on the way to the program is
# walked, and a deeper build folder would cost its program more calls. Run it as the user the
# figures are for (the README's: root).
# Usage: bench/paired_operations.sh <program A> <program B> [runs] (default 40).
set -euo pipefail
if [ $# -lt 2 ]; then
  echo "usage: $0 <program A> <program B> [runs]" >&2
  exit 2
fi
a=$(realpath "$1")
b=$(realpath "$2")
runs=${3:-40}

work=$(mktemp -d /tmp/wb-paired.XXXXXX)
trap 'rm -rf "$work"' EXIT
doc='<Document file_format="150000" vst_dll_name="Bench Synth"><master_container type="Container" handle="1"><modules><module type="Container" handle="2"><modules><module type="Oscillator" handle="3"/></modules></module></modules></master_container></Document>'

python3 - "$runs" "$work" "$a" "$b" "$doc" <<'EOF'
import os, re, resource, shutil, statistics, subprocess, sys

runs, work, programs, doc = int(sys.argv[1]), sys.argv[2], {"A": sys.argv[3], "B": sys.argv[4]}, sys.argv[5]
operations = {
    "start-up (--new)": ["--new"],
    "small save": ["--load", "small.wirebench", "--save-as", "saved.wirebench"],
    "VST3 export": ["small.wirebench", "--autosavevst3"],
    "JUCE export": ["small.wirebench", "--autosavejuce"],
}

def place(side):
    folder = os.path.join(work, side)
    for sub in ("data", "documents", "vst3"):
        os.makedirs(os.path.join(folder, sub), exist_ok=True)
    built = os.path.dirname(programs[side])
    copy = os.path.join(folder, "program")
    os.makedirs(copy)
    for name in (os.path.basename(programs[side]), "libwirebench_drawing.so"):
        if os.path.exists(os.path.join(built, name)):
            shutil.copy2(os.path.join(built, name), copy)
    if os.path.isdir(os.path.join(built, "Resources")):
        shutil.copytree(os.path.join(built, "Resources"), os.path.join(copy, "Resources"), symlinks=True)
    programs[side] = os.path.join(copy, os.path.basename(programs[side]))
    with open(os.path.join(folder, "small.wirebench"), "w") as out:
        out.write(doc + "\n")
    env = dict(os.environ, WIREBENCH_DATA_DIR=os.path.join(folder, "data"),
               WIREBENCH_DOCUMENTS_DIR=os.path.join(folder, "documents"),
               WIREBENCH_VST3_DIR=os.path.join(folder, "vst3"))
    return folder, env

places = {side: place(side) for side in programs}

def run(side, arguments):
    folder, env = places[side]
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    done = subprocess.run([programs[side]] + arguments, cwd=folder, env=env,
                          stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    if done.returncode != 0 or b'"ok":false' in done.stdout:
        sys.exit(f"{programs[side]} {' '.join(arguments)} failed: {done.stdout.decode(errors='replace')[-400:]}")
    return ((after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)) * 1000.0

def system_calls(side, arguments):
    if not shutil.which("strace"):
        return None
    folder, env = places[side]
    report = os.path.join(work, "strace.txt")
    subprocess.run(["strace", "-c", "-f", "-o", report, programs[side]] + arguments, cwd=folder, env=env,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    with open(report) as text:
        total = re.search(r"^\S+\s+\S+\s+\S+\s+(\d+)\s+(?:\d+\s+)?total$", text.read(), re.M)
    return int(total.group(1)) if total else None

print(f"A = {sys.argv[3]}\nB = {sys.argv[4]}")
print(f"load average {os.getloadavg()[0]:.2f}, {runs} runs each, in turn; CPU medians (min .. max)")
for name, arguments in operations.items():
    for side in programs:  # the settings, module cache and export folders as on any later run
        run(side, arguments)
    cpu = {side: [] for side in programs}
    for _ in range(runs):
        for side in programs:
            cpu[side].append(run(side, arguments))
    ratios = [b / a for a, b in zip(cpu["A"], cpu["B"]) if a > 0]
    calls = {side: system_calls(side, arguments) for side in programs}
    print(f"  {name}")
    for side in programs:
        values = cpu[side]
        shown = f", {calls[side]} system calls" if calls[side] is not None else ""
        print(f"    {side} cpu {statistics.median(values):6.2f} ms ({min(values):.2f} .. {max(values):.2f}){shown}")
    print(f"    B / A, pair by pair: {statistics.median(ratios):.3f} ({min(ratios):.2f} .. {max(ratios):.2f})")
EOF
