#!/usr/bin/env bash
# Fails on a source file that does not match .clang-format, naming it.
set -euo pipefail
cd "$(dirname "$0")/.."
status=0
while IFS= read -r f; do
  if ! clang-format --dry-run --Werror "$f" >/dev/null 2>&1; then
    echo "not formatted: $f (run: clang-format -i $f)"
    status=1
  fi
done < <(git ls-files '*.h' '*.hpp' '*.cpp' '*.c' 2>/dev/null || find . -path ./build\* -prune -o \( -name '*.h' -o -name '*.cpp' \) -print)
exit $status
