#!/usr/bin/env bash
# The teacher's program for Windows, from the folder the zip holds, under wine:
# - studtest-results.exe on the sample class, in a folder with a Cyrillic name and a space,
#   writes the same summary, CSV tables and workbook as the Linux program, but for what
#   Windows writes its own way: CR LF in the summary, "\" between a path's folders, and the
#   workbook's time of writing;
# - started with that folder and no option, it opens the window over the class, on an X
#   server of its own, and ends with the window's code once the window is closed.
# Pictures of the window go to build/windows-program/results-screenshots. Exits 77 (skipped)
# where wine, Qt Charts or libxlsxwriter built for Windows is missing (tools/windows-libs.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
source tools/xvfb.sh

skip() {
    echo "windows-results-test: skipped: $*" >&2
    exit 77
}
die() {
    echo "windows-results-test: $*" >&2
    exit 1
}
[ -x /usr/lib/wine/wine64 ] || skip "wine64 is not installed (tools/windows-check.sh installs it)"
command -v Xvfb >/dev/null && command -v xdotool >/dev/null || skip "Xvfb or xdotool is missing (tools/setup.sh)"
tools/windows-libs.sh --built >/dev/null || skip "no Qt Charts and libxlsxwriter for Windows here (tools/windows-libs.sh)"

folder="$(tools/windows-program.sh)"
[ -f "$folder/studtest-results.exe" ] && [ -f "$folder/studtest-results-window.exe" ] ||
    die "the Windows folder has no teacher's program: $folder"
# The Linux program, the sample class's writer and the screen grabber, from the test build.
cmake -S . -B build/test -DCMAKE_BUILD_TYPE=Debug -DSTUDTEST_SANITIZE=ON >/dev/null
cmake --build build/test -j"$(($(nproc) > 8 ? 8 : $(nproc)))" --target studtest-results make_class_sample xshot >/dev/null
linux="$root/build/test/bin/studtest-results"
xshot="$root/build/test/tools/xshot"

shots="$root/build/windows-program/results-screenshots"
rm -rf "$shots"
mkdir -p "$shots"
scratch="$(mktemp -d)"
xvfb_pid=""
window_pid=""
# The window's command leads a process group of its own, wine's processes with it.
trap '[ -z "$window_pid" ] || kill -- "-$window_pid" 2>/dev/null; end_processes $window_pid $xvfb_pid; rm -rf "$scratch"' EXIT
# wine.sh runs the program as nobody when root starts it: the folders are open to it.
chmod 755 "$scratch"
class="Класс 1"
build/test/tests/make_class_sample "$scratch/$class"
cp -a "$folder" "$scratch/studtest"
chmod -R a+rX "$scratch"
mkdir -m 777 "$scratch/linux" "$scratch/wine"
# Before wine's first program: its server stays a few seconds, and shows every window of the
# programs it serves then on the display it met first.
start_xvfb "$scratch" 1100x700x24 || die "no X server"
export XDG_RUNTIME_DIR="$scratch/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"
tools/wine.sh --prefix >/dev/null
# Windows of two checkouts' runs on one machine would share that prefix's wine server, which
# left one attempt's keys unanswered here, where each passed alone: one waits for the other.
exec 8>"/var/tmp/studtest-wine-windows-$(id -u).lock"
flock 8

# The workbook's name in Cyrillic too: libxlsxwriter opens it by its name in the ANSI code page.
book="итоги класса.xlsx"
(cd "$scratch" && "$linux" --summary --export linux/csv --xlsx "linux/$book" "$class" >linux/summary.txt) ||
    die "the Linux program failed on the sample class"
(cd "$scratch" && LANG=C.UTF-8 "$root/tools/wine.sh" "$scratch/studtest/studtest-results.exe" \
    --summary --export wine/csv --xlsx "wine/$book" "$class" >wine/summary.txt) ||
    die "the Windows program failed on the sample class"
grep -q "^Файлов отчётов: 10, записей: 32" "$scratch/linux/summary.txt" ||
    die "the Linux program's summary is not the sample class's: $(cat "$scratch/linux/summary.txt")"
python3 - "$scratch/linux" "$scratch/wine" "$book" <<'PY' || die "the Windows program's tables differ from the Linux program's"
import os, re, sys, zipfile
linux, wine, book = sys.argv[1:]
failed = False

def same(name, ours, theirs):
    global failed
    if ours != theirs:
        at = next(i for i in range(min(len(ours), len(theirs)) + 1) if ours[i:i + 1] != theirs[i:i + 1])
        print(f"{name}: differs at byte {at}: {ours[at - 20:at + 40]!r} against {theirs[at - 20:at + 40]!r}")
        failed = True

def windows_paths(data):
    # The Linux tables name no "\": every one in the Windows tables is a path's own.
    return data.replace(b"\\", b"/")

def read(path):
    with open(path, "rb") as f:
        return f.read()

same("summary", read(f"{linux}/summary.txt"), read(f"{wine}/summary.txt").replace(b"\r\n", b"\n"))
tables = sorted(os.listdir(f"{linux}/csv"))
same("CSV tables", " ".join(tables).encode(), " ".join(sorted(os.listdir(f"{wine}/csv"))).encode())
for table in tables:
    ours = read(f"{linux}/csv/{table}")
    if b"\\" in ours:
        print(f"{table}: the Linux table holds a \\, which the comparison cannot tell from a path's")
        failed = True
    same(table, ours, windows_paths(read(f"{wine}/csv/{table}")))
written = re.compile(rb"(<dcterms:(created|modified)[^>]*>)[^<]*")
books = [zipfile.ZipFile(f"{side}/{book}") for side in (linux, wine)]
names = [workbook.namelist() for workbook in books]
same("workbook's parts", "\n".join(names[0]).encode(), "\n".join(names[1]).encode())
for name in names[0]:
    ours, theirs = (written.sub(rb"\1", workbook.read(name)) for workbook in books)
    same(f"{book}: {name}", ours, windows_paths(theirs))
sys.exit(1 if failed else 0)
PY

# The window, as the teacher starts it: the command with the class's folder.
(cd "$scratch" && LANG=C.UTF-8 exec setsid "$root/tools/wine.sh" "$scratch/studtest/studtest-results.exe" "$class" \
    >"$scratch/window.log" 2>&1) &
window_pid=$!
title="Результаты теста — $class"
window=""
for _ in $(seq 400); do
    kill -0 "$window_pid" 2>/dev/null || die "the program ended before its window showed: $(cat "$scratch/window.log")"
    window="$(xdotool search --onlyvisible --name "^$title\$" 2>/dev/null | head -n1)" && [ -n "$window" ] && break
    sleep 0.3
done
if [ -z "$window" ]; then
    "$xshot" "$shots/no-window.png" 2>/dev/null || true
    die "no window named \"$title\" in 120 s; the windows: $(for id in $(xdotool search --name . 2>/dev/null); do
        xdotool getwindowname "$id"; done | tr '\n' ';')"
fi
xdotool windowmove "$window" 0 0
xdotool windowsize "$window" 1100 700
# No window manager: the keyboard follows the pointer.
xdotool mousemove 550 300
xdotool windowfocus "$window" 2>/dev/null || true
sleep 4
"$xshot" "$shots/sheet.png"
for tab in 2:histogram 3:questions 5:problems; do
    xdotool key --clearmodifiers "alt+${tab%%:*}"
    sleep 2
    "$xshot" "$shots/${tab#*:}.png"
done
# Windows closes a window with Alt+F4; the command ends with the window's code.
xdotool key --clearmodifiers alt+F4
status=0
for _ in $(seq 100); do
    kill -0 "$window_pid" 2>/dev/null || break
    sleep 0.2
done
kill -0 "$window_pid" 2>/dev/null && die "the command did not end when its window was closed"
wait "$window_pid" || status=$?
window_pid=""
[ "$status" -eq 0 ] || die "the command ended with $status after its window: $(cat "$scratch/window.log")"
echo "windows-results-test: the Windows summary, tables and workbook are the Linux program's;" \
    "the window opened \"$class\" (pictures in ${shots#"$root"/})"
