#!/usr/bin/env bash
# What everyday operations cost, one program against another (this build against an earlier
# release): the CPU time (user + system) and the wall time of whole program runs of start-up
# (`--new`), a small save (a small document loaded and saved), a VST3 export (`--autosavevst3`) and a
# JUCE export (`--autosavejuce`) of a small document, and, run as root, a teammate's render of a
# 200 MB take over the owner's take in a team folder (written in place, since a new file could not
# keep its owner: users 4671 and 4672 of group 4670, numbers only), the same file written over again
# and again, and the ordinary order: the owner renders a fresh take (66 s of stereo at 768 kHz,
# 202 MB), then the teammate records over it, in place; only the teammate's run is timed. For each
# operation the two programs run in turn, A B A B ..., and B's CPU over A's is taken pair by pair, so
# a drift of the machine's speed cancels; the medians are printed, and the system calls of one run
# of each (`strace -c -f`, where strace is installed). WB_BENCH_LOAD=<n> loads the machine while it
# measures: n processes that spin on a core each, and one that writes 512 MB and syncs it, over and
# over. WB_BENCH_ONLY=<text> measures only the operations whose names hold that text. Every folder (data, documents, VST3) lies in a new folder under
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
load=
trap 'for p in $load; do kill $p 2>/dev/null; done; rm -rf "$work"' EXIT
for _ in $(seq "${WB_BENCH_LOAD:-0}"); do
  sh -c 'while :; do :; done' &
  load="$load $!"
done
if [ "${WB_BENCH_LOAD:-0}" -gt 0 ]; then
  sh -c 'while :; do dd if=/dev/zero of="$1/load.bin" bs=1M count=512 conv=fsync status=none; done' sh "$work" &
  load="$load $!"
fi
doc='<Document file_format="150000" vst_dll_name="Bench Synth"><master_container type="Container" handle="1"><modules><module type="Container" handle="2"><modules><module type="Oscillator" handle="3"/></modules></module></modules></master_container></Document>'

python3 - "$runs" "$work" "$a" "$b" "$doc" <<'EOF'
import os, re, resource, shutil, statistics, struct, subprocess, sys, time

runs, work, programs, doc = int(sys.argv[1]), sys.argv[2], {"A": sys.argv[3], "B": sys.argv[4]}, sys.argv[5]
# name: (arguments, who runs it, the owner's run before each (untimed) or None)
operations = {
    "start-up (--new)": (["--new"], None, None),
    "small save": (["--load", "small.wirebench", "--save-as", "saved.wirebench"], None, None),
    "VST3 export": (["small.wirebench", "--autosavevst3"], None, None),
    "JUCE export": (["small.wirebench", "--autosavejuce"], None, None),
}
# The teammate's render in place: 2268 s of 16-bit mono at 44.1 kHz is 200 MB.
owner, teammate, team = 4671, 4672, 4670
take_bytes = 2268 * 44100 * 2
# The ordinary order: 66 s of 16-bit stereo at 768 kHz is 202 MB, I/O more than rendering.
fresh_take = ["--new", "--add-module", "Oscillator", "10,10", "--as", "o", "--render-audio", "team/fresh.wav",
              "--from", "$o:Audio Out", "--from-r", "$o:Audio Out", "--duration", "66", "--rate", "768000"]
if os.geteuid() == 0:
    operations["teammate's 200 MB take in place"] = (
        ["--new", "--add-module", "Oscillator", "10,10", "--as", "o", "--render-audio", "team/take.wav", "--from",
         "$o:Audio Out", "--duration", "2268"], teammate, None)
    operations["teammate's 202 MB take over the owner's fresh one"] = (fresh_take, teammate, fresh_take)
else:
    print("not root: the teammate's takes in place are left out")
only = os.environ.get("WB_BENCH_ONLY", "")
operations = {name: operation for name, operation in operations.items() if only in name}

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
        for who, user in (("teammate", teammate), ("owner", owner)):
            for sub in ("data", "documents"):
                os.makedirs(os.path.join(folder, f"{who}-{sub}"))
                os.chown(os.path.join(folder, f"{who}-{sub}"), user, user)
                os.chmod(os.path.join(folder, f"{who}-{sub}"), 0o700)
    return folder, env

def command(side, arguments, user):
    """The program run, and its environment: a team member's through setpriv, in a group of the team."""
    folder, env = places[side]
    if user is None:
        return [programs[side]] + arguments, env
    who = "owner" if user == owner else "teammate"
    env = dict(env, HOME=os.path.join(folder, f"{who}-documents"),
               WIREBENCH_DATA_DIR=os.path.join(folder, f"{who}-data"),
               WIREBENCH_DOCUMENTS_DIR=os.path.join(folder, f"{who}-documents"))
    line = ["setpriv", f"--reuid={user}", f"--regid={team}", "--clear-groups"]
    if user == owner:  # untimed: the owner's take is made one the team may write
        line += ["sh", "-c", 'umask 002; exec "$@"', "sh"]
    return line + [programs[side]] + arguments, env

places = {side: place(side) for side in programs}

def run(side, arguments, user, before_run):
    """CPU (user + system) and wall milliseconds of one run, after the owner's untimed run when given."""
    folder = places[side][0]
    if before_run is not None:
        line, env = command(side, before_run, owner)
        done = subprocess.run(line, cwd=folder, env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        if done.returncode != 0 or b'"ok":false' in done.stdout:
            sys.exit(f"{' '.join(line)} failed: {done.stdout.decode(errors='replace')[-400:]}")
    line, env = command(side, arguments, user)
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.monotonic()
    done = subprocess.run(line, cwd=folder, env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    wall = (time.monotonic() - start) * 1000.0
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    if done.returncode != 0 or b'"ok":false' in done.stdout:
        sys.exit(f"{' '.join(line)} failed: {done.stdout.decode(errors='replace')[-400:]}")
    if before_run is not None and b"written in place" not in done.stdout:
        sys.exit(f"{' '.join(line)} did not write the owner's take in place")
    return ((after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)) * 1000.0, wall

def system_calls(side, arguments, user, before_run):
    if not shutil.which("strace"):
        return None
    folder = places[side][0]
    if before_run is not None:
        line, env = command(side, before_run, owner)
        subprocess.run(line, cwd=folder, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    line, env = command(side, arguments, user)
    report = os.path.join(work, "strace.txt")
    subprocess.run(["strace", "-c", "-f", "-o", report] + line, cwd=folder, env=env,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    with open(report) as text:
        total = re.search(r"^\S+\s+\S+\s+\S+\s+(\d+)\s+(?:\d+\s+)?total$", text.read(), re.M)
    return int(total.group(1)) if total else None

print(f"A = {sys.argv[3]}\nB = {sys.argv[4]}")
print(f"load average {os.getloadavg()[0]:.2f}, {runs} runs each, in turn; medians (min .. max)")
for name, (arguments, user, before_run) in operations.items():
    for side in programs:  # the settings, module cache and export folders as on any later run
        run(side, arguments, user, before_run)
    cpu = {side: [] for side in programs}
    wall = {side: [] for side in programs}
    for _ in range(runs):
        for side in programs:
            spent, took = run(side, arguments, user, before_run)
            cpu[side].append(spent)
            wall[side].append(took)
    ratios = [b / a for a, b in zip(cpu["A"], cpu["B"]) if a > 0]
    wall_ratios = [b / a for a, b in zip(wall["A"], wall["B"]) if a > 0]
    calls = {side: system_calls(side, arguments, user, before_run) for side in programs}
    print(f"  {name}")
    for side in programs:
        values = cpu[side]
        shown = f", {calls[side]} system calls" if calls[side] is not None else ""
        print(f"    {side} cpu {statistics.median(values):6.2f} ms ({min(values):.2f} .. {max(values):.2f}), "
              f"wall {statistics.median(wall[side]):6.2f} ms{shown}")
    print(f"    B / A, pair by pair: cpu {statistics.median(ratios):.3f} ({min(ratios):.2f} .. {max(ratios):.2f}), "
          f"wall {statistics.median(wall_ratios):.3f} ({min(wall_ratios):.2f} .. {max(wall_ratios):.2f})")
print(f"load average {os.getloadavg()[0]:.2f} at the end")
EOF
