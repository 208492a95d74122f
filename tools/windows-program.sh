#!/usr/bin/env bash
# The student's program for Windows: cross-builds studtest.exe in Release against the Qt
# that tools/windows-qt.sh builds, and lays it out with the DLLs it needs in
# build/windows-program/studtest, the folder to copy to a PC. Prints that folder.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"
qt="$(tools/windows-qt.sh)"
# Charts and libxlsxwriter, for the teacher's program.
libs="$(tools/windows-libs.sh)"

build=build/windows-program
folder="$build/studtest"
# A build against another Qt starts afresh: CMake keeps where it found the old one.
if [ "$(cat "$build/qt-prefix" 2>/dev/null)" != "$qt $libs" ]; then
    rm -rf "$build"
fi
mkdir -p "$build"
echo "$qt $libs" >"$build/qt-prefix"
# The project's toolchain, with the Qt prefix as one more root to find Windows packages in.
cat >"$build/toolchain.cmake" <<EOF
include($root/cmake/mingw-w64-x86_64.cmake)
list(APPEND CMAKE_FIND_ROOT_PATH "$qt" "$libs")
EOF
# The program links the C++ runtime's DLLs, as Qt's DLLs do, so both share one runtime.
cmake --no-warn-unused-cli -S . -B "$build/build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/$build/toolchain.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_EXE_LINKER_FLAGS= -DCMAKE_PREFIX_PATH="$qt;$libs" -DQT_ADDITIONAL_PACKAGES_PREFIX_PATH="$libs" \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DSTUDTEST_TESTS=OFF >"$build/configure.log" || { cat "$build/configure.log" >&2; exit 1; }
jobs="$(nproc)"
[ "$jobs" -gt 12 ] && jobs=12
cmake --build "$build/build" -j"$jobs" >&2
rm -rf "$folder"
cmake --install "$build/build" --prefix "$folder" >/dev/null

# Every DLL that something in the folder loads and that Qt or the compiler made must be in
# the folder; the rest are Windows' own.
ours="$(mktemp)"
trap 'rm -f "$ours"' EXIT
{
    find "$qt" "$libs" -iname '*.dll' -printf '%f\n'
    find /usr/lib/gcc/x86_64-w64-mingw32 /usr/x86_64-w64-mingw32/lib -iname '*.dll' -printf '%f\n'
} | tr '[:upper:]' '[:lower:]' | sort -u >"$ours"
missing=0
while IFS= read -r -d '' file; do
    while read -r dll; do
        if grep -qxF "$(tr '[:upper:]' '[:lower:]' <<<"$dll")" "$ours" && [ ! -e "$folder/$dll" ]; then
            echo "windows-program.sh: ${file#"$folder"/} needs $dll, which is not beside the program" >&2
            missing=1
        fi
    done < <(x86_64-w64-mingw32-objdump -p "$file" | sed -n 's/^\s*DLL Name: //p')
done < <(find "$folder" -type f \( -iname '*.exe' -o -iname '*.dll' \) -print0)
[ "$missing" -eq 0 ] || exit 1
echo "$folder"
