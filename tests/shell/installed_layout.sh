#!/usr/bin/env bash
# An installed copy finds its web-process extension as the build tree does:
# install into a fresh prefix, put the page probe next to the installed
# program, and let it check that pages get the page API there too.
set -euo pipefail
build="$1"
probe="$2"
prefix="$(mktemp -d)"
trap 'rm -rf "$prefix"' EXIT

cmake --install "$build" --prefix "$prefix" > /dev/null
test -x "$prefix/bin/velmo-desktop"
cp "$probe" "$prefix/bin/"
dbus-run-session -- xvfb-run -a -s "-screen 0 1280x1024x24" "$prefix/bin/$(basename "$probe")"
