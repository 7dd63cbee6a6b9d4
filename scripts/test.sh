#!/usr/bin/env bash
# Builds everything and runs every test: the unit tables, the end-to-end tests
# in a real window, and a short run of each fuzz target. Every build treats a
# warning as an error.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${VELMO_BUILD_DIR:-$root/build}"
fuzz_build="${VELMO_FUZZ_BUILD_DIR:-$root/build-fuzz}"
jobs="$(nproc)"

"$root/scripts/install-deps.sh" --test

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_COMPILE_WARNING_AS_ERROR=ON
cmake --build "$build" -j "$jobs"
(cd "$build" && ctest --output-on-failure -j "$jobs")

cmake -S "$root" -B "$fuzz_build" -G Ninja -DVELMO_FUZZ=ON -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
      -DCMAKE_COMPILE_WARNING_AS_ERROR=ON
cmake --build "$fuzz_build" -j "$jobs"
(cd "$fuzz_build" && ctest --output-on-failure -j "$jobs")
