#!/usr/bin/env bash
# The window's tests for Windows: the view, the main window and whole attempts through them,
# cross-built against the Qt that tools/windows-qt.sh builds and run under wine on Qt's windows
# platform, with the fonts and the font engine the program gets there. Each test runs on a
# screen of its own (tools/wine-window.sh); the programs one after the other, since wine keeps
# one screen size and density for all at a time. Exits 77 (skipped) where that Qt is missing.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"

tools/setup.sh g++-mingw-w64-x86-64-posix wine64 googletest
qt="$(tools/windows-qt.sh --built)" || {
    echo "windows-window-test: skipped: no Qt built for Windows on this machine (tools/windows-qt.sh)" >&2
    exit 77
}

build=build/windows-window
# A build against another Qt starts afresh: CMake keeps where it found the old one.
if [ "$(cat "$build/qt-prefix" 2>/dev/null)" != "$qt" ]; then
    rm -rf "$build"
fi
mkdir -p "$build"
echo "$qt" >"$build/qt-prefix"
cat >"$build/toolchain.cmake" <<EOF
include($root/cmake/mingw-w64-x86_64.cmake)
list(APPEND CMAKE_FIND_ROOT_PATH "$qt")
set(CMAKE_CROSSCOMPILING_EMULATOR $root/tools/wine-window.sh)
EOF
# Debug, as the Linux tests are built; the C++ runtime in DLLs, shared with Qt's.
cmake --no-warn-unused-cli -S . -B "$build/build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/$build/toolchain.cmake" \
    -DCMAKE_BUILD_TYPE=Debug -DCMAKE_EXE_LINKER_FLAGS= -DCMAKE_PREFIX_PATH="$qt" \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    >"$build/configure.log" || { cat "$build/configure.log" >&2; exit 1; }
jobs="$(nproc)"
[ "$jobs" -gt 8 ] && jobs=8
tests=(view_test view_test_scaled view_test_dense)
cmake --build "$build/build" -j"$jobs" --target "${tests[@]}"

launcher="$build/wine-desktop.exe"
if [ ! "$launcher" -nt tools/wine_desktop.c ]; then
    x86_64-w64-mingw32-gcc-posix -O2 -Wall -Wextra -municode -static -o "$launcher" tools/wine_desktop.c
fi
# Another checkout's run of these tests on this machine shares the prefix: it waits.
exec 8>"/var/tmp/studtest-wine-window-$(id -u).lock"
flock 8
# The prefix is made once per machine, before the first test's clock runs.
(cd "$build/build" && STUDTEST_WINE_NAME=wine-window "$root/tools/wine.sh" --prefix >/dev/null)
start=$SECONDS
for test in "${tests[@]}"; do
    ctest --test-dir "$build/build" --output-on-failure -j"$jobs" --timeout 300 -R "^$test\\."
done
echo "windows-window-test: the window's tests ran under wine in $((SECONDS - start)) s with $jobs jobs"
