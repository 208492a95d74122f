#!/usr/bin/env bash
# The Windows program as a student uses it: studtest.exe from the zip's folder and installed,
# started
# under wine on an X server of its own, goes through a whole attempt by keys alone, and its
# Reports/Report.rtf must be the same, byte for byte, as the one the Linux program writes
# for the same keys. Pictures of both windows at the registration and at question 1 go to
# build/windows-program/screenshots. Exits 77 (skipped) where wine or the Qt built for
# Windows is missing: tools/windows-qt.sh builds that.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
source tools/xvfb.sh

skip() {
    echo "windows-program-test: skipped: $*" >&2
    exit 77
}
die() {
    echo "windows-program-test: $*" >&2
    exit 1
}
[ -x /usr/lib/wine/wine64 ] || skip "wine64 is not installed (tools/windows-check.sh installs it)"
command -v Xvfb >/dev/null && command -v xdotool >/dev/null || skip "Xvfb or xdotool is missing (tools/setup.sh)"
tools/windows-qt.sh --built >/dev/null || skip "no Qt built for Windows on this machine (tools/windows-qt.sh)"

# The program as the school gets it: the zip and the installer.
tools/windows-package.sh >/dev/null
version="$(sed -n 's/^project(studtest VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)"
zip="$root/build/package/studtest-$version-windows-x64.zip"
setup="$root/build/package/studtest-$version-setup.exe"
# The names in Cyrillic need a typist inside wine.
typist="$root/build/windows-program/unicode-type.exe"
if [ ! "$typist" -nt tools/unicode_type.c ]; then
    x86_64-w64-mingw32-gcc-posix -O2 -Wall -Wextra -municode -static -o "$typist" tools/unicode_type.c
fi
# And a program that holds the report as an editor may, without sharing writes.
holder="$root/build/windows-program/hold-report.exe"
if [ ! "$holder" -nt tools/hold_report.c ]; then
    x86_64-w64-mingw32-gcc-posix -O2 -Wall -Wextra -static -o "$holder" tools/hold_report.c
fi
# The Linux program, built as tools/screenshots.sh builds it, and its screen grabber.
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DSTUDTEST_TESTS=OFF >/dev/null
cmake --build build/release -j"$(($(nproc) > 12 ? 12 : $(nproc)))" --target studtest xshot >/dev/null
xshot="$root/build/release/tools/xshot"

shots="$root/build/windows-program/screenshots"
rm -rf "$shots"
mkdir -p "$shots/linux" "$shots/wine"
scratch="$(mktemp -d)"
xvfb_pid=""
trap 'end_processes $xvfb_pid; rm -rf "$scratch"' EXIT
# wine.sh runs the program as nobody when root starts it: the folders are open to it.
chmod 755 "$scratch"
start_xvfb "$scratch" || die "no X server"
export XDG_RUNTIME_DIR="$scratch/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"
# Made once per machine, before the clock of the first window's start runs.
tools/wine.sh --prefix >/dev/null
# Windows of two checkouts' runs on one machine would share that prefix's wine server, which
# left one attempt's keys unanswered here, where each passed alone: one waits for the other.
exec 8>"/var/tmp/studtest-wine-windows-$(id -u).lock"
flock 8

names=(Примеров Пример Примерович 101)
mkdir -m 777 "$scratch/linux" "$scratch/wine"
python3 tools/keyboard_attempt.py --run "$scratch/linux" --report "$scratch/linux.rtf" \
    --shots "$shots/linux" --xshot "$xshot" --names "${names[@]}" -- "$root/build/release/app/studtest" ||
    die "the Linux program's attempt failed"
# The zip's folder runs where it is unpacked. Wine is slower with each key; a pause more for each.
# Its first press of "Результат" meets the report held by another program: error 32's box.
(cd "$scratch" && unzip -q "$zip" && chmod -R a+rX studtest)
python3 tools/keyboard_attempt.py --run "$scratch/wine" --report "$scratch/wine.rtf" \
    --shots "$shots/wine" --xshot "$xshot" --names "${names[@]}" --pause 0.3 --start-seconds 120 \
    --held-first "$root/tools/wine.sh $holder" \
    --type-with "$root/tools/wine.sh $typist" -- "$root/tools/wine.sh" "$scratch/studtest/studtest.exe" ||
    die "the zip's program's attempt failed"
cp "$scratch/linux.rtf" "$scratch/wine.rtf" "$shots/"

# The attempt was the example student's: 24 right and the names typed, in Windows-1251.
for text in "Количество правильных ответов: 24" "ФИО: ${names[0]} ${names[1]} ${names[2]}"; do
    grep -qF "$(iconv -f UTF-8 -t CP1251 <<<"$text")" "$scratch/linux.rtf" ||
        die "the Linux program's record lacks \"$text\""
done
if ! cmp "$scratch/linux.rtf" "$scratch/wine.rtf"; then
    diff <(iconv -f CP1251 -t UTF-8 "$scratch/linux.rtf") <(iconv -f CP1251 -t UTF-8 "$scratch/wine.rtf") >&2 || true
    die "the Windows program's record differs from the Linux program's"
fi
# Installed silently for a classroom folder: the program under Program Files, the shortcut in
# the Start menu, starting in that folder; then started there as the shortcut starts it.
prefix="$(tools/wine.sh --prefix)"
class="studtest-class-$$"
programs="$prefix/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs"
installed="$prefix/drive_c/Program Files/studtest"
LANG=C.UTF-8 tools/wine.sh "$setup" /S "/FOLDER=C:\\$class" || die "the installer failed"
[ -x "$installed/studtest.exe" ] && [ -f "$installed/uninstall.exe" ] || die "nothing was installed in $installed"
shortcut="$programs/Студенческий тест.lnk"
[ -f "$shortcut" ] || die "the installer made no Start-menu shortcut"
# The teacher's program beside it, with a shortcut of its own to the window.
results_shortcut="$programs/Результаты теста.lnk"
[ -f "$installed/studtest-results.exe" ] && [ -f "$installed/studtest-results-window.exe" ] ||
    die "the installer left out the teacher's program"
[ -f "$results_shortcut" ] && grep -qaF studtest-results-window.exe "$results_shortcut" ||
    die "the installer made no shortcut to the teacher's window"
python3 - "$shortcut" "C:\\$class" <<'PY' || die "the shortcut does not start in the classroom folder"
import sys
link = open(sys.argv[1], "rb").read()
sys.exit(0 if (sys.argv[2] + "\0").encode("utf-16-le") in link else 1)
PY
# The first press meets a file in the report folder's place: the error box, then the record.
mkdir -p "$shots/installed"
python3 tools/keyboard_attempt.py --run "$prefix/drive_c/$class" --report "$scratch/installed.rtf" \
    --shots "$shots/installed" --xshot "$xshot" --refused-first \
    --names "${names[@]}" --pause 0.3 --start-seconds 120 \
    --type-with "$root/tools/wine.sh $typist" -- "$root/tools/wine.sh" 'C:\Program Files\studtest\studtest.exe' ||
    die "the installed program's attempt failed"
cmp "$scratch/linux.rtf" "$scratch/installed.rtf" || die "the installed program's record differs from the Linux program's"

# The uninstaller takes what it installed and leaves the report.
tools/wine.sh "$installed/uninstall.exe" /S || die "the uninstaller failed"
for _ in $(seq 50); do [ -e "$installed" ] || break; sleep 0.2; done
[ ! -e "$installed" ] && [ ! -e "$shortcut" ] && [ ! -e "$results_shortcut" ] ||
    die "the uninstaller left $installed or a shortcut"
cmp -s "$scratch/linux.rtf" "$prefix/drive_c/$class/Reports/Report.rtf" || die "the uninstaller took the report"
rm -rf "${prefix:?}/drive_c/$class"

echo "windows-program-test: the zip's and the installed program's records are the Linux program's," \
    "$(stat -c %s "$scratch/wine.rtf") bytes; $(stat -c %s "$zip") bytes of zip, $(stat -c %s "$setup") of installer"
