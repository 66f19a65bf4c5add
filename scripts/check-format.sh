#!/usr/bin/env bash
# Checks that every C++ file of src/, tests/, bench/ and fuzz/ is formatted as .clang-format
# says. Exits 77 (a skip for CTest) when clang-format is not installed.
#   check-format.sh <source folder>
# To reformat: clang-format -i $(git ls-files 'src/*.cpp' 'src/*.h' ...)
set -uo pipefail
root=${1:?source folder}
cd "$root" || exit 1
if ! command -v clang-format >/dev/null 2>&1; then
    echo "check-format: clang-format is not installed; skipped"
    exit 77
fi
mapfile -t files < <(find src tests bench fuzz -type f \( -name '*.cpp' -o -name '*.h' \) | sort)
clang-format --dry-run -Werror "${files[@]}"
