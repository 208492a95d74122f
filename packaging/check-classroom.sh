#!/usr/bin/env bash
# Installs the test's package and runs its classroom launcher as two real students of a
# classroom folder made as the manual page says: each gets a folder of their own, readable
# by the teachers' group, and the test runs in it; a folder one student made in the other's
# name is refused. Then the administrator's copy of the menu entry, made as the manual page
# says, goes with the package: on removal when it starts the test, on purge when it was made
# from the test's entry.
# The students, their group and the folder are removed again; the package too, unless it was
# installed before, and then the copy is not tried. As root:
#   packaging/check-classroom.sh build/package/studtest_*.deb
set -euo pipefail

fail() {
    echo "classroom check: $*" >&2
    exit 1
}

if [ $# -ne 1 ] || [ ! -f "$1" ]; then fail "usage: check-classroom.sh studtest_VERSION_ARCH.deb"; fi
[ "$(id -u)" -eq 0 ] || fail "needs root"
deb=$(realpath "$1")

tools/setup.sh passwd util-linux

teachers=studtest-check-teachers
students=(studtest-check-a studtest-check-b)
classroom=$(mktemp -d /tmp/studtest-classroom.XXXXXX)
installed_before=$(dpkg-query -W -f='${Status}' studtest 2>/dev/null | grep -c 'install ok installed' || true)
pids=()
menu_copy=/usr/local/share/applications/org.studtest.studtest.desktop
menu_copy_made=0
menu_folder_made=""
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    for student in "${students[@]}"; do userdel "$student" 2>/dev/null || true; done
    groupdel "$teachers" 2>/dev/null || true
    rm -rf "$classroom" "$classroom.csv" "$classroom.desktop"
    if [ "$installed_before" = 0 ]; then
        dpkg -P studtest >/dev/null 2>&1 || true
        [ "$menu_copy_made" = 0 ] || rm -f "$menu_copy"
    fi
    # The folder made for the copy, with the cache the desktop's trigger wrote in it.
    if [ -n "$menu_folder_made" ]; then
        rm -f "$menu_folder_made/mimeinfo.cache"
        rmdir "$menu_folder_made" 2>/dev/null || true
    fi
}
trap cleanup EXIT

export DEBIAN_FRONTEND=noninteractive
apt-get install -y -qq --no-install-recommends "$deb" </dev/null >/dev/null || fail "the package does not install"
launcher=$(command -v studtest-classroom) || fail "the package installs no studtest-classroom"

groupadd --system "$teachers"
for student in "${students[@]}"; do
    useradd --system --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin "$student"
done
# As the manual page makes it.
install -d -m 3773 -o root -g "$teachers" "$classroom"

# Runs the launcher as a student; prints its pid, or fails with what it said.
start() {
    local student=$1
    setpriv --reuid="$student" --regid="$student" --init-groups --inh-caps=-all \
        env -i PATH=/usr/bin:/bin QT_QPA_PLATFORM=offscreen "$launcher" "$classroom" \
        >"$classroom.$student.log" 2>&1 &
    echo $!
}

for student in "${students[@]}"; do
    pid=$(start "$student")
    pids+=("$pid")
    folder=$classroom/$student
    # The launcher becomes the test itself, running in the student's own folder.
    for _ in $(seq 100); do
        [ "$(readlink "/proc/$pid/exe" 2>/dev/null)" = /usr/bin/studtest ] && break
        kill -0 "$pid" 2>/dev/null || fail "$student: the launcher ended: $(cat "$classroom.$student.log")"
        sleep 0.1
    done
    [ "$(readlink "/proc/$pid/exe")" = /usr/bin/studtest ] || fail "$student: the test did not start"
    [ "$(readlink "/proc/$pid/cwd")" = "$folder" ] || fail "$student: the test runs in $(readlink "/proc/$pid/cwd")"
    [ "$(stat -c '%U %G %A' "$folder")" = "$student $teachers drwxr-s---" ] ||
        fail "$student's folder is $(stat -c '%U %G %A' "$folder")"
    kill "$pid"
    echo "$student: the test ran in $folder ($(stat -c '%U %G %A' "$folder"))"
done

# One student makes a folder in another's name before the other ever came: refused.
rm -rf "${classroom:?}/${students[1]}"
setpriv --reuid="${students[0]}" --regid="${students[0]}" --init-groups mkdir "$classroom/${students[1]}"
if output=$(setpriv --reuid="${students[1]}" --regid="${students[1]}" --init-groups \
    env -i PATH=/usr/bin:/bin QT_QPA_PLATFORM=offscreen "$launcher" "$classroom" 2>&1); then
    fail "${students[1]}: started in a folder of ${students[0]}'s"
fi
case $output in
    *"belongs to another user"*) echo "${students[1]}: refused a folder made by ${students[0]}: $output" ;;
    *) fail "${students[1]}: $output" ;;
esac
# Folders prepared from the class list before anyone came: each the student's own, as the
# launcher makes it; one that a classmate made first in another's name is named, not taken.
rm -rf "${classroom:?}"/*
setpriv --reuid="${students[0]}" --regid="${students[0]}" --init-groups mkdir "$classroom/${students[1]}"
printf '\357\273\277Логин;Фамилия;Имя;Отчество;Группа\r\n%s;Первый;Ученик;;1\r\n"%s";Второй;Ученик;;1\r\nnobody-here-x;Нет;Такого;;1\r\n' \
    "${students[0]}" "${students[1]}" >"$classroom.csv"
if output=$("$launcher" --prepare "$classroom" "$classroom.csv" 2>&1); then
    fail "--prepare said nothing of a folder made by another: $output"
fi
case $output in
    *"$classroom/${students[1]} is already there and is not ${students[1]}'s own folder"*"no user nobody-here-x"*"1 folders made"*) ;;
    *) fail "--prepare: $output" ;;
esac
[ "$(stat -c '%U %G %A' "$classroom/${students[0]}")" = "${students[0]} $teachers drwxr-s---" ] ||
    fail "prepared: ${students[0]}'s folder is $(stat -c '%U %G %A' "$classroom/${students[0]}")"
rm -rf "${classroom:?}/${students[1]}"
"$launcher" --prepare "$classroom" "$classroom.csv" >/dev/null 2>&1 || true
[ "$(stat -c '%U %G %A' "$classroom/${students[1]}")" = "${students[1]} $teachers drwxr-s---" ] ||
    fail "prepared: ${students[1]}'s folder is $(stat -c '%U %G %A' "$classroom/${students[1]}")"
# The launcher takes the prepared folder as the student's own.
pid=$(start "${students[1]}")
pids+=("$pid")
for _ in $(seq 100); do
    [ "$(readlink "/proc/$pid/exe" 2>/dev/null)" = /usr/bin/studtest ] && break
    kill -0 "$pid" 2>/dev/null || fail "${students[1]}: the launcher ended in a prepared folder"
    sleep 0.1
done
[ "$(readlink "/proc/$pid/cwd")" = "$classroom/${students[1]}" ] || fail "${students[1]}: not in the prepared folder"
kill "$pid"
echo "prepared folders: $(stat -c '%U %G %A' "$classroom/${students[0]}"), a folder made first is named: ${output%%$'\n'*}"
rm -f "$classroom.csv"

# A classroom folder that others may write without the sticky bit: refused.
chmod 2777 "$classroom"
if output=$(setpriv --reuid="${students[0]}" --regid="${students[0]}" --init-groups \
    "$launcher" "$classroom" 2>&1); then
    fail "started in a classroom folder without the sticky bit"
fi
echo "${students[0]}: $output"

# The administrator's menu copy, as the manual page makes it, and the package's removal.
if [ "$installed_before" != 0 ]; then
    echo "the menu copy on removal: not tried, the package was installed before this check"
elif [ -e "$menu_copy" ] || [ -L "$menu_copy" ]; then
    echo "the menu copy on removal: not tried, $menu_copy is there already"
else
    entry=/usr/share/applications/org.studtest.studtest.desktop
    cp "$entry" "$classroom.desktop"
    [ -d "$(dirname "$menu_copy")" ] || menu_folder_made=$(dirname "$menu_copy")
    mkdir -p "$(dirname "$menu_copy")"
    menu_copy_made=1
    sed 's|^Exec=.*|Exec=studtest-classroom /srv/studtest|' "$entry" >"$menu_copy"
    # Installed again over itself, as an upgrade is: the copy stays.
    dpkg -i "$deb" >/dev/null || fail "the package does not install over itself"
    [ -f "$menu_copy" ] || fail "installing the package again took the menu copy away"
    dpkg -r studtest >/dev/null || fail "the package does not remove"
    [ ! -e "$menu_copy" ] || fail "the menu copy stays after removal: $(grep '^Exec=' "$menu_copy")"
    echo "the menu copy that starts the launcher: kept on installing again, gone on removal"
    # A copy the administrator pointed at a program of their own goes on purge only.
    apt-get install -y -qq --no-install-recommends "$deb" </dev/null >/dev/null || fail "the package does not install"
    sed 's|^Exec=.*|Exec=/usr/local/bin/exam-kiosk studtest|' "$classroom.desktop" >"$menu_copy"
    dpkg -r studtest >/dev/null || fail "the package does not remove"
    [ -f "$menu_copy" ] || fail "removal took away a menu copy that starts another program"
    dpkg -P studtest >/dev/null || fail "the package does not purge"
    [ ! -e "$menu_copy" ] || fail "the menu copy stays after purge"
    echo "a menu copy that starts another program: kept on removal, gone on purge"
fi
echo "classroom check passed"
