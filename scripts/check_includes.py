#!/usr/bin/env python3
"""Fails when a source file includes a header of a folder its own folder does not depend on.

The arrows are the DEPS lists of wb_add_subsystem() in CMakeLists.txt, followed transitively;
tests/ and bench/ may include anything. Also fails on a cycle between the declared arrows."""
import os
import re
import sys

root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
cmake = open(os.path.join(root, "CMakeLists.txt"), encoding="utf-8").read()

deps = {}
for m in re.finditer(r"wb_add_subsystem\((\w+)([^)]*)\)", cmake):
    name, rest = m.group(1), m.group(2)
    words = rest.split()
    listed = words[words.index("DEPS") + 1:] if "DEPS" in words else []
    deps[name] = [w for w in listed if not w.isupper()]
for name in deps:
    deps[name] = [d for d in deps[name] if d in deps]

failures = []


def closure(name, seen=None, path=()):
    if name in path:
        failures.append("cycle between folders: " + " -> ".join(path + (name,)))
        return set()
    out = set()
    for d in deps[name]:
        out.add(d)
        out |= closure(d, None, path + (name,))
    return out


allowed = {name: closure(name) | {name} for name in deps}
include = re.compile(r'^\s*#\s*include\s*"([^"/]+)/')
for name in sorted(deps):
    for folder, _, files in os.walk(os.path.join(root, name)):
        for fn in sorted(files):
            if not fn.endswith((".h", ".hpp", ".cpp", ".c")):
                continue
            path = os.path.join(folder, fn)
            with open(path, encoding="utf-8", errors="replace") as f:
                for lineno, line in enumerate(f, 1):
                    m = include.match(line)
                    if m and m.group(1) in deps and m.group(1) not in allowed[name]:
                        rel = os.path.relpath(path, root)
                        failures.append(f"{rel}:{lineno}: includes {m.group(1)}/ but the arrow "
                                        f"{name} -> {m.group(1)} is not declared in CMakeLists.txt")

for line in failures:
    print(line)
sys.exit(1 if failures else 0)
