#!/usr/bin/env bash
# The student's program for Windows as a school gets it, into build/package/:
#   studtest-VERSION-windows-x64.zip   a folder that runs where it is unpacked
#   studtest-VERSION-setup.exe         an installer (Debian's NSIS), see packaging/windows/
# Builds Qt for Windows first when this machine has none yet (tools/windows-qt.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
tools/setup.sh nsis zip unzip python3

folder="$(tools/windows-program.sh)"
version="$(sed -n 's/^project(studtest VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)"
numbers="$version"
while [ "$(tr -cd . <<<"$numbers" | wc -c)" -lt 3 ]; do numbers="$numbers.0"; done

out=build/package
stage=build/windows-package
rm -rf "$stage"
mkdir -p "$out" "$stage/studtest"
cp -a "$folder/." "$stage/studtest/"
# Notepad reads UTF-8 with its mark; the name stays ASCII, which every unzip spells alike.
{
    printf '\xef\xbb\xbf'
    sed "s/@VERSION@/$version/g" packaging/windows/README.txt | sed 's/$/\r/'
} >"$stage/studtest/readme.txt"
sed 's/$/\r/' COPYING >"$stage/studtest/COPYING.txt"

# The installer's icon is the window's own, drawn at the sizes Windows asks for, in one .ico.
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DSTUDTEST_TESTS=OFF >/dev/null
cmake --build build/release --target scale_icon >/dev/null
for size in 16 32 48 256; do
    build/release/scale_icon app/StudtestIcon.xpm "$size" "$stage/icon-$size.png"
done
python3 - "$stage" <<'PY'
import struct, sys
stage = sys.argv[1]
sizes = (16, 32, 48, 256)
images = [open("%s/icon-%d.png" % (stage, s), "rb").read() for s in sizes]
entries, data, offset = b"", b"", 6 + 16 * len(sizes)
for size, image in zip(sizes, images):
    entries += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(image), offset + len(data))
    data += image
open(stage + "/studtest.ico", "wb").write(struct.pack("<HHH", 0, 1, len(sizes)) + entries + data)
PY

# What the uninstaller removes: every file installed, then every folder, the deepest first.
(
    cd "$stage/studtest"
    find . -type f | sort | sed 's|^\./||; s|/|\\|g; s|.*|    Delete "$INSTDIR\\&"|'
    find . -mindepth 1 -type d | sort -r | sed 's|^\./||; s|/|\\|g; s|.*|    RMDir "$INSTDIR\\&"|'
) >"$stage/files.nsh"

zip="$out/studtest-$version-windows-x64.zip"
rm -f "$zip"
(cd "$stage" && zip -q -r -X -9 "$OLDPWD/$zip" studtest)
setup="$out/studtest-$version-setup.exe"
rm -f "$setup"
# The name an installer must have warns that Windows treats such names as installers.
if ! makensis -V2 -DSOURCE="$PWD/$stage/studtest" -DFILES="$PWD/$stage/files.nsh" -DOUT="$PWD/$setup" \
    -DICON="$PWD/$stage/studtest.ico" -DVERSION="$version" -DVERSION4="$numbers" packaging/windows/studtest.nsi \
    >"$stage/makensis.log" 2>&1; then
    cat "$stage/makensis.log" >&2
    exit 1
fi
ls -l "$zip" "$setup" | awk '{print $5, $NF}'
