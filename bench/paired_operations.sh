#!/usr/bin/env bash
# What everyday operations cost, one program against another (this build against an earlier
# release): the CPU time (user + system) of whole program runs of start-up (`--new`), a small save
# (a small document loaded and saved), a VST3 export (`--autosavevst3`) and a JUCE export
# (`--autosavejuce`) of a small document, and, run as root, a teammate's render of a 200 MB take
# over the owner's take in a team folder (written in place, since a new file could not keep its
# owner: users 4671 and 4672 of group 4670, numbers only). For each operation the two programs run
# in turn, A B A B ..., and B's CPU over A's is taken pair by pair, so a drift of the machine's speed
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
import os, re, resource, shutil, statistics, struct, subprocess, sys

runs, work, programs, doc = int(sys.argv[1]), sys.argv[2], {"A": sys.argv[3], "B": sys.argv[4]}, sys.argv[5]
# name: (arguments, run as the teammate)
operations = {
    "start-up (--new)": (["--new"], False),
    "small save": (["--load", "small.wirebench", "--save-as", "saved.wirebench"], False),
    "VST3 export": (["small.wirebench", "--autosavevst3"], False),
    "JUCE export": (["small.wirebench", "--autosavejuce"], False),
}
# The teammate's render in place: 2268 s of 16-bit mono at 44.1 kHz is 200 MB.
owner, teammate, team = 4671, 4672, 4670
take_bytes = 2268 * 44100 * 2
if os.geteuid() == 0:
    operations["teammate's 200 MB take in place"] = (
        ["--new", "--add-module", "Oscillator", "10,10", "--as", "o", "--render-audio", "team/take.wav", "--from",
         "$o:Audio Out", "--duration", "2268"], True)
else:
    print("not root: the teammate's take in place is left out")

def wave_header(data_bytes):
    return (b"RIFF" + struct.pack("<I", 36 + data_bytes) + b"WAVEfmt " +
            struct.pack("<IHHIIHH", 16, 1, 1, 44100, 88200, 2, 16) + b"data" + struct.pack("<I", data_bytes))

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
    if os.geteuid() == 0:
        # The team folder and the owner's take in it; the teammate's own folders.
        os.chmod(work, 0o755)
        os.chmod(folder, 0o755)
        team_folder = os.path.join(folder, "team")
        os.makedirs(team_folder)
        os.chown(team_folder, 0, team)
        os.chmod(team_folder, 0o2770)
        take = os.path.join(team_folder, "take.wav")
        with open(take, "wb") as out:
            out.write(wave_header(take_bytes))
            piece = bytes(1 << 20)
            for _ in range(take_bytes >> 20):
                out.write(piece)
            out.write(bytes(take_bytes & ((1 << 20) - 1)))
        os.chown(take, owner, team)
        os.chmod(take, 0o664)
        for sub in ("teammate-data", "teammate-documents"):
            os.makedirs(os.path.join(folder, sub))
            os.chown(os.path.join(folder, sub), teammate, teammate)
            os.chmod(os.path.join(folder, sub), 0o700)
    return folder, env

def command(side, arguments, as_teammate):
    """The program run, and its environment: the teammate's through setpriv, in a group of the team."""
    folder, env = places[side]
    if not as_teammate:
        return [programs[side]] + arguments, env
    env = dict(env, HOME=os.path.join(folder, "teammate-documents"),
               WIREBENCH_DATA_DIR=os.path.join(folder, "teammate-data"),
               WIREBENCH_DOCUMENTS_DIR=os.path.join(folder, "teammate-documents"))
    return ["setpriv", f"--reuid={teammate}", f"--regid={team}", "--clear-groups", programs[side]] + arguments, env

places = {side: place(side) for side in programs}

def run(side, arguments, as_teammate):
    folder = places[side][0]
    line, env = command(side, arguments, as_teammate)
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    done = subprocess.run(line, cwd=folder, env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    if done.returncode != 0 or b'"ok":false' in done.stdout:
        sys.exit(f"{' '.join(line)} failed: {done.stdout.decode(errors='replace')[-400:]}")
    return ((after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)) * 1000.0

def system_calls(side, arguments, as_teammate):
    if not shutil.which("strace"):
        return None
    folder = places[side][0]
    line, env = command(side, arguments, as_teammate)
    report = os.path.join(work, "strace.txt")
    subprocess.run(["strace", "-c", "-f", "-o", report] + line, cwd=folder, env=env,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    with open(report) as text:
        total = re.search(r"^\S+\s+\S+\s+\S+\s+(\d+)\s+(?:\d+\s+)?total$", text.read(), re.M)
    return int(total.group(1)) if total else None

print(f"A = {sys.argv[3]}\nB = {sys.argv[4]}")
print(f"load average {os.getloadavg()[0]:.2f}, {runs} runs each, in turn; CPU medians (min .. max)")
for name, (arguments, as_teammate) in operations.items():
    for side in programs:  # the settings, module cache and export folders as on any later run
        run(side, arguments, as_teammate)
    cpu = {side: [] for side in programs}
    for _ in range(runs):
        for side in programs:
            cpu[side].append(run(side, arguments, as_teammate))
    ratios = [b / a for a, b in zip(cpu["A"], cpu["B"]) if a > 0]
    calls = {side: system_calls(side, arguments, as_teammate) for side in programs}
    print(f"  {name}")
    for side in programs:
        values = cpu[side]
        shown = f", {calls[side]} system calls" if calls[side] is not None else ""
        print(f"    {side} cpu {statistics.median(values):6.2f} ms ({min(values):.2f} .. {max(values):.2f}){shown}")
    print(f"    B / A, pair by pair: {statistics.median(ratios):.3f} ({min(ratios):.2f} .. {max(ratios):.2f})")
EOF
