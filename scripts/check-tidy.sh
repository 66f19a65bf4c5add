#!/usr/bin/env bash
# Runs clang-tidy (.clang-tidy) on the C++ files this branch changed: against the merge base
# with main when there is a main, else against the previous commit, plus what is not yet
# committed. A changed header is checked through its own .cpp. Exits 77 (a skip for CTest)
# when clang-tidy, git or the build's compile_commands.json is missing.
#   check-tidy.sh <source folder> <build folder>
set -uo pipefail
root=${1:?source folder}
build=${2:?build folder}
cd "$root" || exit 1

if ! command -v clang-tidy >/dev/null 2>&1; then
    echo "check-tidy: clang-tidy is not installed; skipped"
    exit 77
fi
if ! git rev-parse --git-dir >/dev/null 2>&1 || [ ! -f "$build/compile_commands.json" ]; then
    echo "check-tidy: no git checkout or no compile_commands.json; skipped"
    exit 77
fi

base=""
for ref in main origin/main; do
    if git rev-parse -q --verify "$ref^{commit}" >/dev/null; then
        base=$(git merge-base HEAD "$ref" 2>/dev/null) && break
    fi
done
# On main itself (or without one) the last commit is what changed.
if [ -z "$base" ] || [ "$base" = "$(git rev-parse HEAD)" ]; then
    base=$(git rev-parse -q --verify HEAD~ 2>/dev/null) || base=""
fi
if [ -z "$base" ]; then
    echo "check-tidy: nothing to compare with; skipped"
    exit 77
fi

mapfile -t changed < <({ git diff --name-only --diff-filter=ACMR "$base" -- 'src/*' 'tests/*' 'bench/*' 'fuzz/*';
    git ls-files --others --exclude-standard -- 'src/*' 'tests/*' 'bench/*' 'fuzz/*'; } | sort -u)
files=()
for f in "${changed[@]}"; do
    case "$f" in
    *.cpp) candidate=$f ;;
    *.h) candidate=${f%.h}.cpp ;;
    *) continue ;;
    esac
    # Only files the build compiles (fuzz targets need clang's fuzzer build, for one).
    if [ -f "$candidate" ] && grep -qF "\"file\": \"$root/$candidate\"" "$build/compile_commands.json"; then
        files+=("$candidate")
    fi
done
mapfile -t files < <(printf '%s\n' "${files[@]}" | sort -u | sed '/^$/d')
if [ ${#files[@]} -eq 0 ]; then
    echo "check-tidy: no changed C++ file since $(git rev-parse --short "$base")"
    exit 0
fi
echo "check-tidy: ${#files[@]} changed file(s) since $(git rev-parse --short "$base")"
jobs=${ORVALEN_TIDY_JOBS:-2}
printf '%s\n' "${files[@]}" | xargs -P "$jobs" -n 1 clang-tidy -p "$build" --quiet 2>/dev/null
status=$?
if [ $status -ne 0 ]; then
    echo "check-tidy: findings above"
    exit 1
fi
