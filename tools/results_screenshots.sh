#!/usr/bin/env bash
# Takes pictures of the teacher's window over a sample class, reached only through its keys:
#   tools/results_screenshots.sh [out-dir]     (default build/results-screenshots)
#   tools/results_screenshots.sh --docs        (the same, then the pictures the docs show into docs/pictures)
# First the window at its first start, before any folder. Then writes the sample class with the
# test's own steps (make_class_sample), starts
# studtest-results on it under a private Xvfb, and grabs each tab, a record shown as its file
# holds it and, after a record is added while the window is open, the grade sheet again, and
# the two records of a pair, and one student's attempt.
# Saves the grade sheet, the histogram and the attempt as PDF from the window and turns their pages into
# PNGs with pdftoppm.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

# The pictures README.md and docs/ link, at the window's first size; --docs puts exactly these
# into docs/pictures, so that a retake replaces each and leaves no other.
docs_pictures=(first-start.png sheet.png histogram.png questions-single.png answers.png problems.png record.png attempt.png)
docs=""
if [ "${1:-}" = --docs ]; then
    docs=$root/docs/pictures
    shift
fi

out=${1:-build/results-screenshots}
mkdir -p "$out"
out=$(cd "$out" && pwd)

die() {
    echo "results_screenshots: $*" >&2
    exit 1
}

tools/setup.sh xdotool poppler-utils

cmake -S . -B build/test -DCMAKE_BUILD_TYPE=Debug -DSTUDTEST_SANITIZE=ON >/dev/null
cmake --build build/test -j"$(nproc)" --target studtest-results make_class_sample xshot >/dev/null
program=$root/build/test/bin/studtest-results
xshot=$root/build/test/tools/xshot
sample=$root/build/test/tests/make_class_sample

source tools/xvfb.sh

scratch=$(mktemp -d)
xvfb_pid=""
app_pid=""
cleanup() {
    end_processes $app_pid $xvfb_pid
    rm -rf "$scratch"
}
trap cleanup EXIT
trap 'echo "results_screenshots: failed at line $LINENO: $BASH_COMMAND" >&2' ERR

# The screen as large as the window at its first size: each picture is the window whole.
start_xvfb "$scratch" 1100x700x24 || die "no X server"
export XDG_RUNTIME_DIR=$scratch/runtime
export XDG_CONFIG_HOME=$scratch/config
mkdir -m 700 "$XDG_RUNTIME_DIR"

class=$scratch/class
"$sample" "$class"
find "$class" -name Report.rtf | sort | sed "s|$scratch/||" >"$out/class.txt"

# The first start, before any class is open.
"$program" >"$scratch/results-first.log" 2>&1 &
app_pid=$!
windows=$(timeout 30 xdotool search --sync --onlyvisible --name "Результаты теста") ||
    die "the window did not appear at the first start: $(cat "$scratch/results-first.log")"
window=${windows%%$'\n'*}
xdotool windowsize "$window" 1100 700
xdotool windowmove "$window" 0 0
sleep 2
"$xshot" "$out/first-start.png" 2>/dev/null || die "could not save first-start.png"
echo "saved $out/first-start.png"
end_processes "$app_pid"
app_pid=""

"$program" "$class" >"$scratch/results.log" 2>&1 &
app_pid=$!
windows=$(timeout 30 xdotool search --sync --onlyvisible --name "Результаты теста") ||
    die "the window did not appear: $(cat "$scratch/results.log")"
window=${windows%%$'\n'*}
xdotool windowsize "$window" 1100 700
xdotool windowmove "$window" 0 0
# No window manager here: the keyboard follows the pointer, so keep it on the window.
xdotool mousemove 550 300
xdotool windowfocus --sync "$window" 2>/dev/null || true

alive() {
    kill -0 "$app_pid" 2>/dev/null || die "studtest-results ended early: $(cat "$scratch/results.log")"
}
settle() {
    sleep "${1:-0.6}"
    alive
}
shot() {
    settle
    "$xshot" "$out/$1" 2>/dev/null || die "could not save $1"
    echo "saved $out/$1"
}
press() {
    xdotool key --clearmodifiers "$@"
    settle 0.3
}

settle 2
press alt+1
shot sheet.png
press alt+2
shot histogram.png
press ctrl+g
press Down Down Return
shot histogram-group.png
press ctrl+g
press Up Up Return
press alt+3
# Question 28, a multiple-choice one, then question 6.
press Down Down Down Down Down Down Down Down Down Down Down Down Down Down Down Down Down Down Down Down Down Down Down Down Down Down Down
shot questions-multiple.png
press Up Up Up Up Up Up Up Up Up Up Up Up Up Up Up Up Up Up Up Up Up Up
shot questions-single.png
press alt+4
shot answers.png
# The last question's column: the names stay in view as the answers scroll under them.
press End
shot answers-right.png
# The bottom: the key's row and each question's share right, below the students.
press ctrl+End
shot answers-key.png
press ctrl+Home
press alt+5
shot problems.png
# The damaged record: the problems are in the order found, PC03's torn one first.
press Down Return
shot record.png
press Escape
xdotool windowfocus --sync "$window" 2>/dev/null || true

# PC03 finishes the record it was writing while the window is open.
"$sample" --record "$scratch/late.rtf"
tail -c +401 "$scratch/late.rtf" >>"$class/PC03/Reports/Report.rtf"
settle 1.5
shot problems-live.png
press alt+1
shot sheet-live.png

# Two students of one group with the same wrong answers: the pair, found last, shown side by side.
"$sample" --pair "$class"
settle 1.5
press alt+5
press ctrl+End Return
shot record-pair.png
press Escape
xdotool windowfocus --sync "$window" 2>/dev/null || true

# The PDFs, through the window's own save dialogs; without a window manager the focus goes
# back to the window by hand once a dialog is closed.
save_pdf() {
    press "$1"
    settle 1.5
    xdotool type --delay 30 "$scratch/$2.pdf"
    press Return
    for _ in $(seq 50); do
        [ -s "$scratch/$2.pdf" ] && break
        sleep 0.2
    done
    xdotool windowfocus --sync "$window" 2>/dev/null || true
}
save_pdf ctrl+s sheet
save_pdf ctrl+shift+s histogram

# One student's attempt at 1100×700, opened by Enter on Павлов's row (17th, once the pair is
# in), whose record was edited by hand, and its PDF through the view's own save dialog.
press alt+1
press ctrl+Home Down Down Down Down Down Down Down Down Down Down Down Down Down Down Down Down Return
views=$(timeout 10 xdotool search --sync --onlyvisible --name "Попытка: ") || die "no attempt view"
view=${views%%$'\n'*}
xdotool windowsize "$view" 1100 700
xdotool windowmove "$view" 0 0
xdotool windowfocus --sync "$view" 2>/dev/null || true
shot attempt.png
save_pdf ctrl+s attempt

for name in sheet histogram attempt; do
    [ -s "$scratch/$name.pdf" ] || die "$name.pdf was not written"
    cp "$scratch/$name.pdf" "$out/$name.pdf"
    pdftoppm -png -r 80 "$scratch/$name.pdf" "$out/$name-pdf"
    echo "saved $out/$name.pdf and its pages"
done

# Every tab again at twice the size, as on a screen of high density: the same window and
# class, on a screen of twice the pixels.
end_processes "$app_pid" "$xvfb_pid"
app_pid=""
start_xvfb "$scratch" 2200x1400x24 || die "no X server for 2x"
QT_SCALE_FACTOR=2 "$program" "$class" >"$scratch/results-2x.log" 2>&1 &
app_pid=$!
windows=$(timeout 30 xdotool search --sync --onlyvisible --name "Результаты теста") ||
    die "the window did not appear at 2x: $(cat "$scratch/results-2x.log")"
window=${windows%%$'\n'*}
xdotool windowsize "$window" 2200 1400
xdotool windowmove "$window" 0 0
xdotool mousemove 1100 600
xdotool windowfocus --sync "$window" 2>/dev/null || true
settle 2
for tab in 1:sheet 2:histogram 3:questions 4:answers 5:problems; do
    press "alt+${tab%%:*}"
    shot "2x-${tab#*:}.png"
done

if [ -n "$docs" ]; then
    rm -rf "$docs"
    mkdir -p "$docs"
    for name in "${docs_pictures[@]}"; do
        cp "$out/$name" "$docs/$name"
    done
    echo "copied ${#docs_pictures[@]} pictures into $docs"
fi
