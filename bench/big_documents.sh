#!/usr/bin/env bash
# Builds the benchmarks in release form into build-bench/ and times flat documents of 1 000, 10 000
# and 40 000 modules: building each by a script of verbs (and saving it), loading the saved file,
# saving it again and closing it, in CPU seconds and microseconds per module. The documents are
# made on each run (BigDocumentsBench writes the script into a temporary folder).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-bench"

export CCACHE_BASEDIR="$root"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DWB_TESTS=OFF -DWB_BENCH=ON >/dev/null
cmake --build "$build" --target BigDocumentsBench >/dev/null
"$build/bench/BigDocumentsBench" "$@"
