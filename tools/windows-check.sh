#!/usr/bin/env bash
# The Windows check: cross-builds every library without Qt and its tests for 64-bit
# Windows with mingw-w64, and runs the tests under wine. Installs what it needs first.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/setup.sh g++-mingw-w64-x86-64-posix wine64 googletest

build=build/windows
cmake --no-warn-unused-cli -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DCMAKE_BUILD_TYPE=Debug \
    -DSTUDTEST_WINDOW=OFF >/dev/null
jobs="$(nproc)"
[ "$jobs" -gt 8 ] && jobs=8
cmake --build "$build" -j"$jobs"
# Made once per machine; from the build folder, so it belongs to whoever runs the tests.
(cd "$build" && ../../tools/wine.sh --prefix >/dev/null)
ctest --test-dir "$build" --output-on-failure -j"$jobs"
