#!/usr/bin/env bash
# Builds studtest and starts it. The report goes under the directory this is run from.
set -euo pipefail
here="$(pwd)"
cd "$(dirname "$0")"
tools/setup.sh
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DSTUDTEST_TESTS=OFF >/dev/null
cmake --build build/release -j"$(nproc)" >/dev/null
program="$(pwd)/build/release/app/studtest"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "studtest: there is no display to open the window on; without one, try: xvfb-run -a $program" >&2
    exit 1
fi
cd "$here"
exec "$program"
