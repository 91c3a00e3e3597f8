#!/usr/bin/env bash
# Fails when a C++ file of the repository differs from what clang-format (with the repository's .clang-format)
# makes of it; `clang-format -i FILE` fixes it. CMake lists are not C++ and are left to their authors.
set -euo pipefail
cd "$(dirname "$0")/.."
if git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror; then
  echo "check-format: every C++ file is formatted"
else
  echo "check-format: run clang-format -i on the files above" >&2
  exit 1
fi
