#!/usr/bin/env bash
# Builds the Debian packages, installs the project into a scratch root and checks what a
# desktop and Debian will see: the menu entries, the AppStream files, the icons and the
# packages themselves. Any error or warning fails, and so does any tag lintian gives that
# is not listed below, as lintian prints it, with the reason it may stay.
#   packaging/check.sh      (the packages are left in build/package)
set -euo pipefail
cd "$(dirname "$0")/.."

# Tags that may stay, each with why.
allowed_lintian=()

fail() {
    echo "package check: $*" >&2
    exit 1
}

tools/setup.sh desktop-file-utils appstream lintian dpkg-dev file

build=build/package
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DSTUDTEST_TESTS=OFF >/dev/null
jobs="$(nproc)"
[ "$jobs" -gt 8 ] && jobs=8
cmake --build "$build" -j"$jobs" >/dev/null
rm -f "$build"/*.deb
log=$(cd "$build" && cpack -G DEB 2>&1) || fail "cpack failed: $log"
debs=("$build"/*.deb)
[ -e "${debs[0]}" ] || fail "cpack made no package"

root=$PWD/$build/root
rm -rf "$root"
DESTDIR=$root cmake --install "$build" --prefix /usr --strip >/dev/null

# The packages hold exactly what the install puts in place: nothing left out, nothing extra.
installed=$(cd "$root" && find . -mindepth 1 | sed 's|^\./||' | sort)
packaged=$(for deb in "${debs[@]}"; do dpkg-deb --fsys-tarfile "$deb" | tar -t; done |
    sed -e 's|^\./||' -e 's|/$||' | grep -v '^$' | sort -u)
if [ "$installed" != "$packaged" ]; then
    diff <(echo "$packaged") <(echo "$installed") >&2 || true
    fail "the packages and the install differ (< packaged only, > installed only)"
fi

echo "== desktop-file-validate"
for entry in "$root"/usr/share/applications/*.desktop; do
    # The classroom copies of the manual pages and the README: the test's entry started by
    # the launcher in a student's own folder, or any entry run in one shared folder.
    shared=$build/shared/$(basename "$entry")
    mkdir -p "$(dirname "$shared")"
    sed '/^Exec=/a Path=/srv/studtest' "$entry" >"$shared"
    grep -qx 'Path=/srv/studtest' "$shared" || fail "the shared copy of $entry has no Path="
    files=("$entry" "$shared")
    if [ "$(basename "$entry")" = org.studtest.studtest.desktop ]; then
        classroom=$build/classroom/$(basename "$entry")
        mkdir -p "$(dirname "$classroom")"
        sed 's|^Exec=.*|Exec=studtest-classroom /srv/studtest|' "$entry" >"$classroom"
        grep -qx 'Exec=studtest-classroom /srv/studtest' "$classroom" || fail "the classroom copy has no launcher"
        files+=("$classroom")
    fi
    for file in "${files[@]}"; do
        output=$(desktop-file-validate "$file" 2>&1) || fail "$file: $output"
        [ -z "$output" ] || fail "$file: $output"
        echo "${file#"$root"/}: no issues"
    done
done

echo "== appstreamcli validate --no-net --pedantic"
for metainfo in "$root"/usr/share/metainfo/*.xml; do
    appstreamcli validate --no-net --pedantic --strict "$metainfo" || fail "$metainfo is not valid"
done
# The tree as a whole: each metainfo file finds its menu entry and icons.
appstreamcli validate-tree --no-net --pedantic --strict "$root" || fail "the installed tree is not valid"

for icon in "$root"/usr/share/icons/hicolor/*/apps/*.png; do
    size=$(basename "$(dirname "$(dirname "$icon")")")
    file -b "$icon" | grep -q "^PNG image data, ${size/x/ x }," || fail "$icon is not $size: $(file -b "$icon")"
done

echo "== the command and its window"
# The command itself needs no Qt; installed, it finds the window program and becomes it.
command=$root/usr/bin/studtest-results
! readelf -d "$command" | grep -q 'NEEDED.*Qt' || fail "$command links Qt"
scratch=$(mktemp -d)
status=0
env HOME="$scratch" XDG_CONFIG_HOME="$scratch" XDG_RUNTIME_DIR="$scratch" QT_QPA_PLATFORM=offscreen \
    timeout 3 "$command" >"$scratch/log" 2>&1 || status=$?
[ "$status" = 124 ] || fail "the installed command did not keep its window open (status $status): $(cat "$scratch/log")"
rm -rf "$scratch"
echo "the command links no Qt and starts its window"

echo "== lintian --pedantic"
# Lintian warns on stderr that it runs as root, which CI does; the tags come on stdout.
report=$(lintian --pedantic --display-info --fail-on none "${debs[@]}")
[ -z "$report" ] || echo "$report"
while read -r line; do
    [ -n "$line" ] || continue
    for allowed in "${allowed_lintian[@]}"; do
        [ "$line" = "$allowed" ] && continue 2
    done
    fail "lintian: $line"
done <<<"$report"
[ -n "$report" ] || echo "no tags"

echo "== the classroom launcher, as two students, and the menu copy on removal"
if [ "$(id -u)" -ne 0 ]; then
    echo "skipped, not root: this part installs the package, makes two system users and a group, and removes them"
else
    echo "as root: installing the package, making two system users and a group, removing them at the end"
    packaging/check-classroom.sh "$build"/studtest_*.deb
fi
echo "package check passed: ${debs[*]#"$build"/}"
