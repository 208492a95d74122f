#!/usr/bin/env bash
# The Windows program's benchmark under wine: start-up and question presses of studtest.exe
# against a blank Qt window built the same way (the same mingw-w64, the same Qt for Windows,
# Release, the same DLLs beside it) and a bare window with no Qt, all run the same way under
# wine64 on an X server of its own, in turns, in one run:
#
#   tools/wine-bench.sh [rounds [children [presses]]]     (3 rounds of 5 of each kind, 100 presses)
#
# Builds what it needs first (tools/windows-program.sh, and Qt for Windows where it is not
# built yet), and runs wine in a prefix of its own, so that no test's wine server is shared.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
source tools/xvfb.sh
tools/setup.sh g++-mingw-w64-x86-64-posix wine64

jobs="$(nproc)"
[ "$jobs" -gt 8 ] && jobs=8
program="$(tools/windows-program.sh)"
cmake --build build/windows-program/build -j"$jobs" --target blank-window bare-window >/dev/null
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DSTUDTEST_TESTS=OFF >/dev/null
cmake --build build/release -j"$jobs" --target window_bench >/dev/null

scratch="$(mktemp -d /var/tmp/studtest-wine-bench.XXXXXX)"
xvfb_pid=""
trap 'end_processes $xvfb_pid; rm -rf "$scratch"' EXIT
# The three side by side, stripped alike, loading the very same DLLs and plugins.
folder="$scratch/programs"
cp -r "$program" "$folder"
cp build/windows-program/build/bench/wine/blank-window.exe build/windows-program/build/bench/wine/bare-window.exe \
    "$folder/"
x86_64-w64-mingw32-strip --strip-unneeded "$folder/blank-window.exe" "$folder/bare-window.exe"
chmod -R a+rX "$scratch"

# As tools/wine.sh runs programs: as nobody when root starts it, wine's messages off, no Mono
# or Gecko; but in a prefix of its own.
as=()
if [ "$(id -u)" -eq 0 ]; then
    as=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
fi
prefix="/var/tmp/studtest-wine-bench-$("${as[@]}" id -u)"
launcher=("${as[@]}" env HOME="$prefix" WINEPREFIX="$prefix" WINESERVER=/usr/lib/wine/wineserver64 WINEDEBUG=-all
    WINEDLLOVERRIDES="mscoree,mshtml=")
if [ ! -d "$prefix/drive_c" ]; then
    start=$SECONDS
    "${as[@]}" mkdir -p "$prefix"
    "${launcher[@]}" /usr/lib/wine/wine64 wineboot --init >/dev/null 2>&1
    "${launcher[@]}" /usr/lib/wine/wineserver64 --wait
    [ -d "$prefix/drive_c" ] || { echo "wine-bench: wineboot made no prefix in $prefix" >&2; exit 1; }
    echo "The wine prefix $prefix made in $((SECONDS - start)) s (once per machine; not in the figures)."
fi

start_xvfb "$scratch"
export XDG_RUNTIME_DIR="$scratch/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"
echo "$(nproc) cores, $(/usr/lib/wine/wine64 --version), load $(cut -d' ' -f1-3 /proc/loadavg) at the start"
build/release/bench/window_bench wine "$folder" "$@" -- "${launcher[@]}"
echo "load $(cut -d' ' -f1-3 /proc/loadavg) at the end"
