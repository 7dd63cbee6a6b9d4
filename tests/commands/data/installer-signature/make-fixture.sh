#!/usr/bin/env bash
# Makes the signature fixture afresh with the minisign tool: two key pairs
# made without a password, whose secret keys are thrown away at the end, and
# the signatures the tests read. Run it only to replace the fixture; the
# tests compare against what is committed.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

minisign -G -W -p "$work/update-key.pub" -s "$work/update-key.key" >/dev/null
minisign -G -W -p "$work/other-key.pub" -s "$work/other-key.key" >/dev/null
printf '#!/bin/sh\necho "velmo-desktop 1.2.0"\n' > "$here/installer.AppImage"

sign() { minisign -S -s "$work/$1.key" -m "$here/installer.AppImage" -x "$here/$2" -t "velmo-desktop 1.2.0 x86_64" "${@:3}" >/dev/null; }
sign update-key installer.AppImage.minisig
sign update-key installer.AppImage.legacy.minisig -l
sign other-key installer.AppImage.other-key.minisig
cp "$work/update-key.pub" "$work/other-key.pub" "$here/"
