#!/usr/bin/env bash
# The emulator the window's tests for Windows run with (tools/windows-window-test.sh builds
# them): each program under wine on an X server of its own, on a wine desktop of its own of
# the screen's size and density (tools/wine_desktop.c), in a wine prefix of the window tests'
# own, since the density is a setting of the whole prefix. Qt's DLLs and plugins are found
# where tools/windows-qt.sh installed them, the compiler's runtime where Debian keeps it.
#   tools/wine-window.sh --screen=WIDTHxHEIGHT[@DPI] PROGRAM [ARGUMENT...]
set -euo pipefail
tools="$(cd "$(dirname "$0")" && pwd)"
build="$tools/../build/windows-window"

screen=1024x768
dpi=96
case "${1:-}" in
--screen=*@*) screen="${1#--screen=}" dpi="${screen#*@}" screen="${screen%@*}" && shift ;;
--screen=*) screen="${1#--screen=}" && shift ;;
esac
[ $# -gt 0 ] || { echo "usage: wine-window.sh --screen=WIDTHxHEIGHT[@DPI] PROGRAM [ARGUMENT...]" >&2; exit 2; }

windows_path() {
    printf 'Z:%s' "${1//\//\\}"
}
qt="$(cat "$build/qt-prefix")"
dlls=("$qt/bin")
for dll in libstdc++-6.dll libwinpthread-1.dll; do
    dlls+=("$(dirname "$(x86_64-w64-mingw32-g++-posix -print-file-name=$dll)")")
done
WINEPATH="$(for d in "${dlls[@]}"; do windows_path "$d"; printf ';'; done)"
export WINEPATH

source "$tools/xvfb.sh"
scratch="$(mktemp -d)"
xvfb_pid=""
trap 'end_processes $xvfb_pid; rm -rf "$scratch"' EXIT
start_xvfb "$scratch" "${screen}x24"
export STUDTEST_WINE_NAME=wine-window
status=0
"$tools/wine.sh" "$build/wine-desktop.exe" "$screen" "$dpi" "$(windows_path "$(realpath "$1")")" "${@:2}" || status=$?
exit "$status"
