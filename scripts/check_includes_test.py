#!/usr/bin/env python3
"""The include-arrows check on a small tree of its own: a forbidden include is caught in every
spelling, and the allowed ones pass."""
import os
import subprocess
import sys
import tempfile
import unittest

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "check_includes.py")

# low may not include high; high may include low.
CMAKE = "wb_add_subsystem(low DEPS)\nwb_add_subsystem(high DEPS low SOMELIB::SOMELIB)\n"

# file: (its text, the name it includes)
FORBIDDEN = {
    "low/quoted.cpp": ('#include "high/h.h"\n', "high/h.h"),
    "low/angle.cpp": ("#include <high/h.h>\n", "high/h.h"),
    "low/relative.cpp": ('#include "../high/h.h"\n', "../high/h.h"),
    "low/sub/deeper.cpp": ('#include "../../high/h.h"\n', "../../high/h.h"),
    "low/spaced.h": ("  #  include   <high/h.h>  // a remark\n", "high/h.h"),
    "low/missing.cpp": ("#include <high/not_there_yet.h>\n", "high/not_there_yet.h"),
    "low/missing_relative.cpp": ('#include "../high/not_there_yet.h"\n', "../high/not_there_yet.h"),
}

ALLOWED = {
    "high/quoted.cpp": '#include "low/l.h"\n',
    "high/angle.cpp": "#include <low/l.h>\n",
    "high/relative.cpp": '#include "../low/l.h"\n',
    "high/own.cpp": '#include "h.h"\n#include "high/h.h"\n',
    "low/beside.cpp": '#include "l.h"\n#include "sub/deep.h"\n#include <vector>\n#include <tinyxml2.h>\n',
}


def make_tree(folder, sources):
    files = {"CMakeLists.txt": CMAKE, "high/h.h": "", "low/l.h": "", "low/sub/deep.h": ""}
    files.update(sources)
    for name, text in files.items():
        path = os.path.join(folder, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)


def run_check(folder):
    return subprocess.run([sys.executable, CHECK, folder], capture_output=True, text=True)


class IncludeArrows(unittest.TestCase):
    def test_every_spelling_of_a_forbidden_include_is_caught(self):
        for name, (text, target) in FORBIDDEN.items():
            with self.subTest(spelling=text.strip()), tempfile.TemporaryDirectory() as folder:
                make_tree(folder, {name: text})
                result = run_check(folder)
                self.assertEqual(result.returncode, 1, result.stdout)
                self.assertEqual(result.stdout.splitlines(),
                                 [f"{name}:1: includes high/ ({target}) "
                                  "but the arrow low -> high is not declared in CMakeLists.txt"])

    def test_allowed_includes_pass(self):
        with tempfile.TemporaryDirectory() as folder:
            make_tree(folder, ALLOWED)
            result = run_check(folder)
            self.assertEqual(result.returncode, 0, result.stdout)
            self.assertEqual(result.stdout, "")


if __name__ == "__main__":
    unittest.main()
