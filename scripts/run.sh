#!/usr/bin/env bash
# Builds velmo-desktop and starts it; under a virtual display with a window
# manager when there is no display. Extra arguments go to cmake, e.g.
#   scripts/run.sh -DVELMO_PANEL_URL=https://app.example.test/app/raviv-utilities?standalone=1
# The tree ($VELMO_BUILD_DIR, default build-release/) is a Release build
# unless told otherwise, and it keeps every setting in its cache until the
# setting is given again: a later plain scripts/run.sh opens the same address.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${VELMO_BUILD_DIR:-$root/build-release}"

"$root/scripts/install-deps.sh"
first=()
[[ -f "$build/CMakeCache.txt" ]] || first=(-DCMAKE_BUILD_TYPE=Release)
cmake -S "$root" -B "$build" -G Ninja -DVELMO_BUILD_TESTS=OFF -DVELMO_BUILD_BENCH=OFF "${first[@]}" "$@"
cmake --build "$build" --target velmo-desktop velmo_web_extension

if [[ -n "${DISPLAY:-}" || -n "${WAYLAND_DISPLAY:-}" ]]; then
    exec "$build/bin/velmo-desktop"
fi
echo "No display: starting velmo-desktop under Xvfb with openbox"
exec xvfb-run -a -s "-screen 0 1920x1080x24" bash -c 'openbox & exec "$0"' "$build/bin/velmo-desktop"
