#!/usr/bin/env bash
# Checks the layout of the C and C++ files and the include structure of src/,
# then builds everything and runs every test: the unit tables, the end-to-end
# tests in a real window, the unit tables once more under AddressSanitizer and
# UndefinedBehaviorSanitizer, and a short run of each fuzz target. The main
# and fuzz builds (and the package the tests build) treat a warning as an
# error.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${VELMO_BUILD_DIR:-$root/build}"
sanitize_build="${VELMO_SANITIZE_BUILD_DIR:-$root/build-sanitize}"
fuzz_build="${VELMO_FUZZ_BUILD_DIR:-$root/build-fuzz}"
jobs="$(nproc)"

"$root/scripts/install-deps.sh" --test
# Before the long build: a file laid out otherwise than .clang-format says
# fails at once, with the command that lays it out.
"$root/scripts/check-format.sh"
# The rooms of src/shell/ as they include each other; fails on an include
# that runs up a floor (or across one).
"$root/scripts/include-structure.py"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_COMPILE_WARNING_AS_ERROR=ON
cmake --build "$build" -j "$jobs"
(cd "$build" && ctest --output-on-failure -j "$jobs")

# A Debug tree of its own: optimised, GCC's flow warnings go wrong under the
# sanitizers, so its warnings stay warnings. Each table runs whole.
cmake -S "$root" -B "$sanitize_build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVELMO_SANITIZE=ON -DVELMO_BUILD_BENCH=OFF
cmake --build "$sanitize_build" -j "$jobs" --target velmo-unit-tables
(cd "$sanitize_build" && ctest -L sanitized --output-on-failure -j "$jobs")

cmake -S "$root" -B "$fuzz_build" -G Ninja -DVELMO_FUZZ=ON -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
      -DCMAKE_COMPILE_WARNING_AS_ERROR=ON
cmake --build "$fuzz_build" -j "$jobs"
(cd "$fuzz_build" && ctest --output-on-failure -j "$jobs")
