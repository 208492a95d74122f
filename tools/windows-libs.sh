#!/usr/bin/env bash
# What the teacher's program needs for Windows beyond Qt's base: cross-builds Debian's own
# qt6-charts (the host's version) and libxlsxwriter with mingw-w64, on top of the Qt that
# tools/windows-qt.sh builds, once per machine and per that Qt, into a folder outside the
# checkout. Prints that folder (a prefix with both) as its one line on standard output.
#
# Only the Charts module, without QML or OpenGL (the Qt has neither). libxlsxwriter is static,
# with its own minizip and Debian's static zlib for Windows (libz-mingw-w64-dev), so that no
# DLL more goes beside the program. With --built it prints the folder only when it is there,
# and fails otherwise.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"
if [ "${1:-}" = "--built" ]; then
    qt="$(tools/windows-qt.sh --built)" || exit 1
else
    qt="$(tools/windows-qt.sh)"
    tools/setup.sh libz-mingw-w64-dev >&2
fi

# The Windows build of each is the host's version, as the Qt is.
charts_version="$(dpkg-query -W -f='${source:Version}' qt6-charts-dev)"
xlsxwriter_version="$(dpkg-query -W -f='${source:Version}' libxlsxwriter-dev)"
zlib_version="$(dpkg-query -W -f='${Version}' libz-mingw-w64-dev 2>/dev/null || echo none)"
cache_root=/var/cache/studtest

charts_options=(
    -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=ON
    -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF
    # Every kind of chart: the window draws bars alone, but 6.4.2's legend and axes do not
    # build without the line charts, and the rest is a few dozen files.
)
xlsxwriter_options=(
    -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=OFF -DBUILD_TESTS=OFF -DBUILD_EXAMPLES=OFF
    -DUSE_SYSTEM_MINIZIP=OFF -DUSE_OPENSSL_MD5=OFF
    # C99's printf, as glibc's, for the numbers in the sheets: msvcrt's differs.
    -DCMAKE_C_FLAGS=-D__USE_MINGW_ANSI_STDIO=1
    -DZLIB_INCLUDE_DIR=/usr/x86_64-w64-mingw32/include -DZLIB_LIBRARY=/usr/x86_64-w64-mingw32/lib/libz.a
)
# A new Qt (its folder's name is its key), a new version or new options is a new folder.
hash="$( { printf '%s\n' "$qt" "$charts_version" "$xlsxwriter_version" "$zlib_version" \
    "${charts_options[@]}" -- "${xlsxwriter_options[@]}"; cat cmake/mingw-w64-x86_64.cmake; } |
    sha256sum | cut -c1-12)"
prefix="$cache_root/$(basename "$qt")-libs-$hash"

source tools/windows-cache.sh
built_or_locked "$prefix" libs.lock "${1:-}"

work="$(mktemp -d /var/tmp/studtest-libs-build.XXXXXX)"
log="$prefix.log"
trap 'rm -rf "$work"' EXIT
rm -rf "$prefix"
echo "Building Qt Charts and libxlsxwriter for Windows into $prefix, once per machine (log: $log) ..." >&2
start=$SECONDS
# For a Qt built before the source list went.
with_source_packages
(
    cd "$work"
    for source in "qt6-charts=$charts_version" "libxlsxwriter=$xlsxwriter_version"; do
        apt-get source -qq "$source" >/dev/null 2>&1 || {
            echo "windows-libs.sh: apt-get source $source failed" >&2
            exit 1
        }
    done
) || exit 1
charts_source="$(find "$work" -mindepth 1 -maxdepth 1 -type d -name 'qt6-charts-*' | head -n1)"
xlsxwriter_source="$(find "$work" -mindepth 1 -maxdepth 1 -type d -name 'libxlsxwriter-*' | head -n1)"

jobs="$(nproc)"
[ "$jobs" -gt 8 ] && jobs=8
# Charts is a Qt module: configured through the Qt's own toolchain file, which loads ours.
if ! {
    cmake -S "$charts_source" -B "$work/charts" -G Ninja --no-warn-unused-cli \
        -DCMAKE_TOOLCHAIN_FILE="$qt/lib/cmake/Qt6/qt.toolchain.cmake" \
        -DQT_CHAINLOAD_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
        -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
        -DCMAKE_INSTALL_PREFIX="$prefix" "${charts_options[@]}" &&
        cmake --build "$work/charts" -j"$jobs" &&
        cmake --install "$work/charts" &&
        cmake -S "$xlsxwriter_source" -B "$work/xlsxwriter" -G Ninja --no-warn-unused-cli \
            -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
            -DCMAKE_INSTALL_PREFIX="$prefix" "${xlsxwriter_options[@]}" &&
        cmake --build "$work/xlsxwriter" -j"$jobs" &&
        cmake --install "$work/xlsxwriter"
} >"$log" 2>&1; then
    tail -n 40 "$log" >&2
    echo "windows-libs.sh: the build failed; the whole log is $log" >&2
    exit 1
fi
printf '%s\n' "$charts_version" "$xlsxwriter_version" >"$stamp"
echo "Qt Charts and libxlsxwriter built in $((SECONDS - start)) s with $jobs jobs." >&2
echo "$prefix"
