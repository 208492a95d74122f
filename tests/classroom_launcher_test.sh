#!/usr/bin/env bash
# The classroom launcher's refusals, each of which must say what stands in the way, and the
# folder it makes on first use. A copy of the launcher runs beside a stand-in test that
# prints where it was started. The --prepare cases need root and are skipped, said so,
# without it.
#   classroom_launcher_test.sh packaging/studtest-classroom
set -uo pipefail

if [ $# -ne 1 ] || [ ! -f "$1" ]; then
    echo "usage: classroom_launcher_test.sh LAUNCHER" >&2
    exit 2
fi
scratch=$(mktemp -d)
trap 'chmod -R u+w "$scratch" 2>/dev/null; rm -rf "$scratch"' EXIT
mkdir "$scratch/bin"
cp "$1" "$scratch/bin/studtest-classroom"
printf '#!/bin/sh\necho "the test ran in $(pwd -P)"\n' >"$scratch/bin/studtest"
chmod +x "$scratch/bin/studtest-classroom" "$scratch/bin/studtest"
launcher=$scratch/bin/studtest-classroom
me=$(id -un)
failures=0

# A fresh classroom folder for each case: $scratch/N/room, owned by the one who runs this.
n=0
fresh() {
    n=$((n + 1))
    room=$scratch/$n/room
    mkdir -p "$room" "$scratch/$n/elsewhere"
    chmod 755 "$room"
}

# check NAME WANTED_STATUS WANTED_TEXT ARGS...: the launcher's status and a piece of its output.
check() {
    local name=$1 status=$2 text=$3
    shift 3
    local output got=0
    output=$("$launcher" "$@" 2>&1) || got=$?
    if [ "$got" != "$status" ] || [[ $output != *"$text"* ]]; then
        echo "FAIL $name: status $got (wanted $status), said: $output"
        echo "     wanted it to say: $text"
        failures=$((failures + 1))
    else
        echo "ok   $name: $output"
    fi
}

fresh
check "first use makes the student's folder and runs the test in it" 0 "the test ran in $room/$me" "$room"
[ "$(stat -c %A "$room/$me")" = drwxr-x--- ] || {
    echo "FAIL the student's folder is $(stat -c %A "$room/$me"), not drwxr-x---"
    failures=$((failures + 1))
}
fresh
check "the classroom folder is missing" 1 "there is no folder $room/none" "$room/none"
fresh
ln -s "$scratch/$n/elsewhere" "$scratch/$n/link"
check "the classroom folder is a link to a folder" 1 "$scratch/$n/link is a link" "$scratch/$n/link"
fresh
: >"$scratch/$n/file"
check "the classroom folder is a file" 1 "$scratch/$n/file is not a folder" "$scratch/$n/file"
fresh
ln -s "$scratch/$n/elsewhere" "$room/$me"
check "a link to a folder in the student's place" 1 "$room/$me is a link" "$room"
fresh
ln -s "$scratch/$n/nothing" "$room/$me"
check "a link to nothing in the student's place" 1 "$room/$me is a link" "$room"
fresh
: >"$room/$me"
check "a file in the student's place" 1 "$room/$me is not a folder" "$room"
if [ "$(id -u)" -ne 0 ]; then
    fresh
    chmod 555 "$room"
    check "a classroom folder the student cannot write" 1 "cannot make the folder $room/$me: " "$room"
fi

if [ "$(id -u)" -ne 0 ]; then
    echo "skipped: the --prepare cases, which need root"
else
    # Folders prepared for root, the one user every system has.
    list=$scratch/class.csv
    printf 'Логин;Фамилия\r\n%s;Первый\r\n' "$me" >"$list"
    fresh
    ln -s "$scratch/$n/elsewhere" "$scratch/$n/link"
    check "--prepare: the classroom folder is a link" 1 "$scratch/$n/link is a link" \
        --prepare "$scratch/$n/link" "$list"
    fresh
    check "--prepare: the classroom folder is missing" 1 "there is no folder $room/none" \
        --prepare "$room/none" "$list"
    fresh
    ln -s "$scratch/$n/elsewhere" "$room/$me"
    check "--prepare: a link in the student's place" 1 "$room/$me is a link" --prepare "$room" "$list"
    [ -L "$room/$me" ] || { echo "FAIL --prepare took the link away"; failures=$((failures + 1)); }
    fresh
    : >"$room/$me"
    check "--prepare: a file in the student's place" 1 "$room/$me is not a folder" --prepare "$room" "$list"
    fresh
    check "--prepare: the student's folder made" 0 "1 folders made in $room" --prepare "$room" "$list"
fi

[ "$failures" = 0 ] || { echo "$failures cases failed"; exit 1; }
echo "all cases passed"
