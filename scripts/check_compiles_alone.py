#!/usr/bin/env python3
"""Fails when a source that a batched build compiles in a batch does not compile on its own, naming
it with the compiler's first errors.

A batched build (WB_UNITY) compiles a batch's sources as one file, so a source that uses what it
never includes still builds there when a source before it in the batch included it; the default
build, which compiles each source alone, then fails. This check compiles each such source alone,
syntax only, with its batch's flags from the build folder's compile_commands.json less the
sanitizers and debug information (the test programs' precompiled GoogleTest headers included, as in
every build), in parallel. The first source
of a batch and the sources that are never batched are compiled alone by the build itself.

Usage: check_compiles_alone.py BUILD_FOLDER [-j JOBS] [--except FOLDER ...]

--except leaves out the sources under a folder (the test command leaves out the project's tests/ to
keep a full CI run within its time on two cores)."""
import argparse
import concurrent.futures
import json
import os
import re
import shlex
import subprocess
import sys

# Options that name an output or a dependency file: of no use to a syntax-only pass.
WITH_VALUE = {"-o", "-MF", "-MT", "-MQ"}
ALONE = {"-c", "-MD", "-MMD"}
# Sanitizers and debug information: the default build has neither, and they only slow the pass.
NOT_CHECKED = ("-fsanitize", "-fno-sanitize", "-g")
BATCH = re.compile(r"unity_\d+_(cxx|c)\.(cxx|c)$")
INCLUDED = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.MULTILINE)
ERROR_LINES = 12


def batched_sources(batch):
    with open(batch, encoding="utf-8") as f:
        return [os.path.realpath(os.path.join(os.path.dirname(batch), name)) for name in INCLUDED.findall(f.read())]


def alone_command(entry, batch, source):
    """The batch's command, syntax only, for `source` in place of the batch."""
    words = entry["arguments"] if "arguments" in entry else shlex.split(entry["command"])
    # A compiler launcher (ccache) goes: nothing is to be kept.
    if os.path.basename(words[0]) == "ccache":
        words = words[1:]
    kept = []
    skip = False
    for word in words:
        if skip:
            skip = False
        elif word in WITH_VALUE:
            skip = True
        elif word in ALONE or word.startswith(NOT_CHECKED):
            pass
        elif os.path.realpath(os.path.join(entry["directory"], word)) == batch:
            kept.append(source)
        else:
            kept.append(word)
    return kept + ["-fsyntax-only"]


def check(job):
    source, directory, command = job
    result = subprocess.run(command, cwd=directory, capture_output=True, text=True)
    return source, result.returncode, result.stderr


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("-j", "--jobs", type=int, default=os.cpu_count() or 1)
    parser.add_argument("--except", dest="excepted", action="append", default=[], metavar="FOLDER")
    args = parser.parse_args()
    excepted = [os.path.join(os.path.realpath(folder), "") for folder in args.excepted]
    with open(os.path.join(args.build, "compile_commands.json"), encoding="utf-8") as f:
        entries = json.load(f)

    jobs = {}
    for entry in entries:
        batch = os.path.realpath(os.path.join(entry["directory"], entry["file"]))
        if not BATCH.search(batch):
            continue
        for source in batched_sources(batch)[1:]:
            if any(source.startswith(folder) for folder in excepted):
                continue
            command = alone_command(entry, batch, source)
            if source not in command:
                print(f"{batch}: its command does not name it, so {source} cannot be put in its place")
                return 1
            # A source batched into several programs with the same flags is compiled once.
            jobs.setdefault((source, tuple(command)), (source, entry["directory"], command))
    if not jobs:
        print("no batched sources in " + os.path.join(args.build, "compile_commands.json"))
        return 1

    problems = []
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, args.jobs)) as pool:
        for source, code, errors in pool.map(check, jobs.values()):
            if code != 0:
                first = "\n".join(errors.splitlines()[:ERROR_LINES])
                problems.append(f"{source} does not compile on its own:\n{first}")
    for problem in sorted(problems):
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
