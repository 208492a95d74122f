#!/usr/bin/env bash
# Installs the Debian packages that building, testing and running need, when any is
# missing. Quick when all are there; a normal user is told the one line to run.
# A script that needs more names the extra packages as arguments.
set -euo pipefail

# The second line is for the accessibility test: the AT-SPI buses, Python's bindings of
# them and keys sent through XTEST; libxtst-dev and libxdamage-dev are for the benchmarks' presses and frames. The third is
# for the view test that needs a desktop's frame: a window manager, and xprop to wait for it.
# The fourth is for the teacher's window: it draws with Qt Charts, whose CMake files need Qt's
# OpenGL module, which Debian's qt6-charts-dev does not pull in; Qt's own dialogs speak
# Russian with qt6-translations-l10n; its printouts are read back with poppler's tools. The
# fifth writes the teacher's workbook, and reads it back in its test. The last line is for
# the screen reader test: Orca, speaking through speech-dispatcher with espeak-ng.
packages=(cmake g++ make libgtest-dev qt6-base-dev libfontconfig-dev libxtst-dev libxdamage-dev xvfb xauth fonts-liberation2
          at-spi2-core dbus python3-gi gir1.2-atspi-2.0 xdotool
          openbox x11-utils
          qt6-charts-dev libqt6opengl6-dev qt6-translations-l10n poppler-utils
          libxlsxwriter-dev python3-openpyxl
          orca speech-dispatcher speech-dispatcher-espeak-ng "$@")

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$package")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
    echo "studtest needs some packages first. As root (for instance with sudo), run:" >&2
    echo "  apt-get install -y ${missing[*]}" >&2
    exit 1
fi

echo "Installing ${missing[*]} ..."
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}" </dev/null >/dev/null
