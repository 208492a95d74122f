#!/usr/bin/env bash
# Qt for the Windows program: cross-builds Debian's own qt6-base, the same version as the
# host's Qt, with mingw-w64, once per machine, into a folder outside the checkout. Prints
# that folder (the Qt prefix) as its one line on standard output; quick when it is built.
#
# Only what the programs and the window's tests use: Core, Gui, Widgets, Print Support, Test,
# the windows platform plugin and the Windows styles, shared and in Release, with Qt's own copies of zlib, PCRE2, HarfBuzz,
# FreeType, libpng and libjpeg, since Debian has none of them built for Windows. Qt's tools
# (moc, rcc, uic) are the host's. With --built it prints the folder only when it is there,
# and fails otherwise.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"
if [ "${1:-}" = "--built" ]; then
    command -v x86_64-w64-mingw32-g++-posix >/dev/null || exit 1
else
    tools/setup.sh g++-mingw-w64-x86-64-posix qt6-base-dev-tools ninja-build dpkg-dev xz-utils >&2
fi

package=qt6-base
version="$(dpkg-query -W -f='${Version}' libqt6core6)"
upstream="${version%%+*}"
cache_root=/var/cache/studtest

options=(
    -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=ON
    -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF
    -DFEATURE_gui=ON -DFEATURE_widgets=ON
    -DFEATURE_network=OFF -DFEATURE_sql=OFF -DFEATURE_dbus=OFF
    # Qt Test, for the window's tests under wine.
    -DFEATURE_testlib=ON
    -DFEATURE_concurrent=OFF -DFEATURE_xml=OFF
    # For the teacher's program to come; it adds 35 of some 1100 build steps.
    -DFEATURE_printsupport=ON
    -DFEATURE_opengl=OFF -DFEATURE_dynamicgl=OFF -DFEATURE_vulkan=OFF
    # Direct2D stays: Qt 6.4 builds its DirectWrite font database only along with it.
    # The dfsg tarball has no wintab.h.
    -DFEATURE_tabletevent=OFF
    -DFEATURE_icu=OFF -DFEATURE_zstd=OFF -DFEATURE_openssl=OFF
    # The mingw zlib Debian ships would make Qt's DLLs need a zlib1.dll beside them.
    -DFEATURE_system_zlib=OFF -DFEATURE_system_pcre2=OFF -DFEATURE_system_harfbuzz=OFF
    -DFEATURE_system_freetype=OFF -DFEATURE_system_png=OFF -DFEATURE_system_jpeg=OFF
    -DFEATURE_freetype=ON -DFEATURE_harfbuzz=ON -DFEATURE_png=ON -DFEATURE_jpeg=ON
)
compiler="$(x86_64-w64-mingw32-g++-posix --version | head -n1)"
# A change of the options, the compiler, the source or the toolchain file is a new folder.
hash="$( { printf '%s\n' "$version" "$compiler" "${options[@]}"; cat cmake/mingw-w64-x86_64.cmake; } |
    sha256sum | cut -c1-12)"
prefix="$cache_root/qt-$upstream-mingw64-$hash"

source tools/windows-cache.sh
built_or_locked "$prefix" qt.lock "${1:-}"
with_source_packages

work="$(mktemp -d /var/tmp/studtest-qt-build.XXXXXX)"
log="$cache_root/qt-$upstream-mingw64-$hash.log"
trap 'rm -rf "$work"' EXIT
rm -rf "$prefix"
echo "Building Qt $upstream for Windows into $prefix, once per machine (log: $log) ..." >&2
start=$SECONDS
(
    cd "$work"
    apt-get source -qq "$package=$version" >/dev/null 2>&1 || {
        echo "windows-qt.sh: apt-get source $package=$version failed" >&2
        exit 1
    }
) || exit 1
source_dir="$(find "$work" -mindepth 1 -maxdepth 1 -type d -name "$package-*" | head -n1)"

jobs="$(nproc)"
[ "$jobs" -gt 12 ] && jobs=12
if ! {
    cmake -S "$source_dir" -B "$work/build" -G Ninja --no-warn-unused-cli \
        -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
        -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
        -DCMAKE_INSTALL_PREFIX="$prefix" "${options[@]}" &&
        cmake --build "$work/build" -j"$jobs" &&
        cmake --install "$work/build"
} >"$log" 2>&1; then
    tail -n 40 "$log" >&2
    echo "windows-qt.sh: the Qt build failed; the whole log is $log" >&2
    exit 1
fi
echo "$version" >"$stamp"
echo "Qt built in $((SECONDS - start)) s with $jobs jobs." >&2
echo "$prefix"
