#!/usr/bin/env python3
"""Fails when a source file includes a header of a folder its own folder does not depend on.

The arrows are the DEPS lists of wb_add_subsystem() in CMakeLists.txt, followed transitively;
tests/ and bench/ may include anything. Also fails on a cycle between the declared arrows.

Every spelling counts: "folder/x.h" and <folder/x.h> name a header from the top of the tree;
a quoted name is first looked up beside the including file, as the compiler does, so
"../folder/x.h" and "x.h" land where the compiler finds them.

Usage: check_includes.py [TREE] (the repository this script lives in when not given)."""
import os
import re
import sys

root = os.path.abspath(sys.argv[1]) if len(sys.argv) > 1 else \
    os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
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


def included_folder(including_dir, target, quoted):
    """The top-level folder of the tree that holds the included file, or None outside the tree."""
    candidates = []
    if quoted:
        candidates.append(os.path.join(including_dir, target))
    candidates.append(os.path.join(root, target))
    for candidate in candidates:
        resolved = os.path.normpath(candidate)
        if not os.path.isfile(resolved):
            continue
        rel = os.path.relpath(resolved, root)
        if rel.startswith(os.pardir):
            return None
        parts = rel.split(os.sep)
        return parts[0] if len(parts) > 1 else None
    # A header that is not in the tree still names a folder by its spelling.
    if quoted and target.startswith(("./", "../")):
        rel = os.path.relpath(os.path.normpath(os.path.join(including_dir, target)), root)
    else:
        rel = os.path.normpath(target)
    parts = rel.split(os.sep)
    return parts[0] if len(parts) > 1 and parts[0] in deps else None


allowed = {name: closure(name) | {name} for name in deps}
include = re.compile(r'^\s*#\s*include\s*(?:"([^"]+)"|<([^>]+)>)')
for name in sorted(deps):
    for folder, _, files in os.walk(os.path.join(root, name)):
        for fn in sorted(files):
            if not fn.endswith((".h", ".hpp", ".cpp", ".c")):
                continue
            path = os.path.join(folder, fn)
            with open(path, encoding="utf-8", errors="replace") as f:
                for lineno, line in enumerate(f, 1):
                    m = include.match(line)
                    if not m:
                        continue
                    quoted = m.group(1) is not None
                    target = m.group(1) if quoted else m.group(2)
                    reached = included_folder(folder, target, quoted)
                    if reached in deps and reached not in allowed[name]:
                        rel = os.path.relpath(path, root)
                        failures.append(f"{rel}:{lineno}: includes {reached}/ ({target}) but the arrow "
                                        f"{name} -> {reached} is not declared in CMakeLists.txt")

for line in failures:
    print(line)
sys.exit(1 if failures else 0)
