#!/usr/bin/env bash
# Installs what building, running and testing velmo-desktop needs on Debian 12.
#   scripts/install-deps.sh          build and run
#   scripts/install-deps.sh --test   also everything the tests use
set -euo pipefail

packages=(
    cmake ninja-build g++ pkg-config
    libgtk-3-dev libwebkit2gtk-4.1-dev libglib2.0-dev-bin glib-networking
    nlohmann-json3-dev libicu-dev
    # compiles the catalogues of the shell's words and translates the desktop
    # entry and the metadata with them; refreshes the template
    gettext
    # the plugin with which the page processes play the shell's own media
    libgstreamer1.0-dev
    # checks the signatures of installers
    libsodium-dev
    # renders the desktop icons from icons/icon.svg
    librsvg2-bin
    # what the program starts: spd-say for speech, xdg-open to hand over a
    # downloaded .deb (the package depends on both)
    speech-dispatcher xdg-utils
    # what the engine confines its page processes with: the sandbox and the
    # filter of their session bus (the package depends on both)
    bubblewrap xdg-dbus-proxy
    # a virtual display for machines without one
    xvfb xauth openbox
)
if [[ "${1:-}" == "--test" ]]; then
    packages+=(
        libgtest-dev libgmock-dev
        # the tests of installer signatures hold their cases against it, and
        # the test build makes with it the key its signed variant trusts
        minisign
        clang libclang-rt-14-dev
        # the layout of C and C++ (scripts/check-format.sh)
        clang-format
        python3 openssl ca-certificates iproute2 util-linux mount
        dbus dbus-bin dbus-daemon x11-utils xdotool wmctrl imagemagick
        # the end-to-end tests read the window's widgets as a screen reader
        # does, change keyboard layouts, and stand in for a desktop's
        # default applications and file manager
        at-spi2-core python3-gi gir1.2-atspi-2.0 gir1.2-glib-2.0 libglib2.0-bin
        shared-mime-info x11-xkb-utils
        # the package and its checks (scripts/package.sh, tests/package)
        dpkg-dev lintian appstream desktop-file-utils man-db
        # a headless Wayland compositor for the Wayland test
        sway
        # the tests run the program in Persian too (the locale is made below)
        locales
    )
fi

sudo=""
[[ $(id -u) -ne 0 ]] && sudo="sudo"
missing=()
for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
if [[ ${#missing[@]} -gt 0 ]]; then
    echo "Installing: ${missing[*]}"
    $sudo apt-get update -q
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# The locale the tests run the program in besides C.UTF-8, made once (a
# fresh Debian has none but C); `locale -a` names it fa_IR.utf8.
if [[ "${1:-}" == "--test" ]] && ! locale -a 2>/dev/null | grep -qx 'fa_IR.utf8'; then
    echo "Making the locale fa_IR.UTF-8"
    $sudo localedef -i fa_IR -f UTF-8 fa_IR.UTF-8
fi
