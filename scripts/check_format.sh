#!/usr/bin/env bash
# Fails on a source file that does not match .clang-format, naming it. Files go to clang-format in
# batches: one process per file spent most of the time starting clang-format.
set -euo pipefail
cd "$(dirname "$0")/.."
list_sources() {
  git ls-files -z '*.h' '*.hpp' '*.cpp' '*.c' 2>/dev/null ||
    find . -path ./build\* -prune -o \( -name '*.h' -o -name '*.cpp' \) -print0
}
status=0
report=$(list_sources | xargs -0 -r -n 64 -P "$(nproc)" clang-format --dry-run --Werror 2>&1 >/dev/null) || status=$?
if [ "$status" -ne 0 ]; then
  bad=$(grep -oE '^[^:]+:[0-9]+:[0-9]+: error: code should be clang-formatted' <<<"$report" | cut -d: -f1 | sort -u || true)
  if [ -z "$bad" ]; then
    # clang-format itself failed (missing, or a file it cannot read): show what it said.
    echo "$report"
  fi
  for f in $bad; do
    echo "not formatted: $f (run: clang-format -i $f)"
  done
  exit 1
fi
