#!/usr/bin/env bash
# Builds the shell, its start-up variant and the floors in <root>/build (or
# $VELMO_BUILD_DIR), then measures them against each other.
#   bench/run.sh [--quick] [--only invoke,burst,startup,sandbox,streaming,hold,call] [--json FILE]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${VELMO_BUILD_DIR:-$root/build}"

"$root/scripts/install-deps.sh" --test
cmake -S "$root" -B "$build" -G Ninja -DVELMO_BUILD_BENCH=ON
cmake --build "$build" --target velmo-bench -j "$(nproc)"
exec /usr/bin/python3 -B "$root/bench/run.py" --build-dir "$build" "$@"
