#!/usr/bin/env bash
# What the test's package takes away on removal and on purge: the administrator's copy of
# its menu entry, made as the manual pages say, and nothing else of that name. The package's
# postrm runs on a scratch root, as dpkg runs it with --root.
#   menu_copy_test.sh POSTRM ENTRY.desktop
set -uo pipefail

if [ $# -ne 2 ] || [ ! -f "$1" ] || [ ! -f "$2" ]; then
    echo "usage: menu_copy_test.sh POSTRM ENTRY.desktop" >&2
    exit 2
fi
postrm=$1
entry=$2
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
copy=$root/usr/local/share/applications/$(basename "$entry")
failures=0

# The copies, each as the administrator would make it.
classroom() { sed 's|^Exec=.*|Exec=studtest-classroom /srv/studtest|' "$entry"; }
shared() { sed '/^Exec=/a Path=/srv/studtest' "$entry"; }
full_path() { sed 's|^Exec=.*|Exec=/usr/bin/studtest|' "$entry"; }
own_program() { sed 's|^Exec=.*|Exec=/usr/local/bin/exam-kiosk studtest|' "$entry"; }
teachers() { sed 's|^Exec=.*|Exec=studtest-results /srv/studtest|; s|^Icon=.*|Icon=teachers|' "$entry"; }
unrelated() { printf '[Desktop Entry]\nType=Application\nName=Exam\nExec=/usr/local/bin/exam\n'; }

# case ACTION COPY kept|removed
case_() {
    local action=$1 make=$2 wanted=$3 got status=0
    mkdir -p "$(dirname "$copy")"
    "$make" >"$copy"
    DPKG_ROOT=$root sh "$postrm" "$action" || status=$?
    if [ -e "$copy" ]; then got=kept; else got=removed; fi
    if [ "$status" != 0 ] || [ "$got" != "$wanted" ]; then
        echo "FAIL postrm $action, the copy $make: $got (wanted $wanted), status $status"
        failures=$((failures + 1))
    else
        echo "ok   postrm $action, the copy $make: $got"
    fi
    rm -f "$copy"
}

case_ remove classroom removed
case_ remove shared removed
case_ remove full_path removed
case_ remove own_program kept
case_ remove teachers kept
case_ remove unrelated kept
case_ purge classroom removed
case_ purge own_program removed
case_ purge teachers kept
case_ purge unrelated kept
for action in upgrade failed-upgrade abort-install abort-upgrade disappear; do
    case_ "$action" classroom kept
done

# No copy, and no folder for one: nothing to do, and no failure.
rm -rf "${root:?}/usr"
for action in remove purge; do
    if ! DPKG_ROOT=$root sh "$postrm" "$action"; then
        echo "FAIL postrm $action without a copy failed"
        failures=$((failures + 1))
    fi
done

[ "$failures" = 0 ] || { echo "$failures cases failed"; exit 1; }
echo "all cases passed"
