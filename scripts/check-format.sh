#!/usr/bin/env bash
# Checks that every C and C++ file of the tree is laid out as .clang-format
# says, and lists those that are not with the command that lays them out.
#   scripts/check-format.sh          check (what scripts/test.sh runs first)
#   scripts/check-format.sh --fix    lay out the files that differ
# CLANG_FORMAT names another clang-format; the tree is laid out by Debian
# 12's, version 14, and another version may lay some lines out otherwise.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd -P)"
cd "$root"

fix=false
case "${1:-}" in
    "") ;;
    --fix) fix=true ;;
    *) echo "usage: $0 [--fix]" >&2; exit 2 ;;
esac

formatter="${CLANG_FORMAT:-}"
if [[ -z "$formatter" ]]; then
    formatter=clang-format
    command -v clang-format-14 >/dev/null && formatter=clang-format-14
fi
if ! command -v "$formatter" >/dev/null; then
    echo "$formatter is not installed: scripts/install-deps.sh --test installs it" >&2
    exit 1
fi
if [[ ! -f .clang-format ]] || ! "$formatter" --style=file --dump-config >/dev/null; then
    echo "$root/.clang-format is missing or not one that $formatter reads" >&2
    exit 1
fi
version="$("$formatter" --version)"
if [[ "$version" != *"version 14."* ]]; then
    echo "note: $version is not version 14, which lays out this tree; it may differ on some lines" >&2
fi

# The sources, tests, benchmarks and fuzz targets; test data is left as it
# came. Untracked files count too, so that a new file is checked before it
# is committed; a tree that is not a checkout (an unpacked tarball) is
# searched instead.
list_sources() {
    local dirs=() dir
    for dir in src tests bench fuzz; do
        [[ -d "$dir" ]] && dirs+=("$dir")
    done
    [[ ${#dirs[@]} -gt 0 ]] || return 0
    if [[ "$(git rev-parse --show-toplevel 2>/dev/null)" == "$root" ]]; then
        # Each side of a conflict is listed: once is enough.
        git ls-files -z --cached --others --exclude-standard -- "${dirs[@]}" | sort -z -u
    else
        find "${dirs[@]}" -type f -print0
    fi | grep -z -E '\.(c|cc|cpp|cxx|h|hh|hpp|hxx)$' | grep -z -v -E '(^|/)(data|corpus)/' || true
}

mapfile -d '' sources < <(list_sources)
existing=()
for file in "${sources[@]}"; do
    [[ -f "$file" ]] && existing+=("$file") # tracked, but deleted in the working tree
done
if [[ ${#existing[@]} -eq 0 ]]; then
    echo "no C or C++ file found under src/, tests/, bench/ or fuzz/ of $root" >&2
    exit 1
fi

# One formatter per file, several at once: each prints its file's name when
# the file differs from its layout.
mapfile -t differing < <(printf '%s\0' "${existing[@]}" | xargs -0 -n 1 -P "$(nproc)" sh -c \
    '"$0" --dry-run --Werror --style=file "$1" >/dev/null 2>&1 || printf "%s\n" "$1"' "$formatter" | LC_ALL=C sort)

if [[ ${#differing[@]} -eq 0 ]]; then
    echo "format: all ${#existing[@]} C and C++ files match .clang-format"
    exit 0
fi
quoted="$(printf ' %q' "${differing[@]}")"
if $fix; then
    "$formatter" -i --style=file "${differing[@]}"
    echo "format: laid out ${#differing[@]} files:$quoted"
    exit 0
fi
echo "format: ${#differing[@]} of ${#existing[@]} C and C++ files do not match .clang-format:" >&2
printf '  %s\n' "${differing[@]}" >&2
echo "lay them out with: $formatter -i$quoted   (or scripts/check-format.sh --fix)" >&2
exit 1
