#!/usr/bin/env bash
# Runs a Windows program under wine64, in this project's own wine prefix: the emulator
# that CMake's Windows cross build runs its tests with.
#
# Wine run by root writes files that Windows would refuse (a read-only report, for one),
# so as root the program runs as the user nobody, whenever nobody can reach it.
# `tools/wine.sh --prefix` prints the prefix folder that would be used, makes it once, and
# starts its server for the tests to come.
set -euo pipefail

wine=/usr/lib/wine/wine64
# Debian's wineserver script asks the server to end the moment its last program does; then
# the next test starts a new one, slowly, and sometimes while the old one is still going.
# The server itself stays a few seconds.
server=/usr/lib/wine/wineserver64
if [ ! -x "$wine" ]; then
    echo "wine.sh: $wine is missing; tools/windows-check.sh installs it" >&2
    exit 1
fi

as=()
if [ "$(id -u)" -eq 0 ]; then
    # What must be reachable: the program when one is named by its path, else this folder.
    target=.
    if [ $# -gt 0 ] && [ -f "$1" ]; then
        target="$1"
    fi
    drop=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
    if "${drop[@]}" test -r "$target" 2>/dev/null; then
        as=("${drop[@]}")
    fi
fi

runner_uid="$(${as[@]+"${as[@]}"} id -u)"
# A test that changes wine's own settings (a screen's density) names a prefix of its own in
# STUDTEST_WINE_NAME, so that no other program under wine sees them meanwhile.
prefix="/var/tmp/studtest-${STUDTEST_WINE_NAME:-wine}-$runner_uid"

make_prefix() {
    if [ -d "$prefix/drive_c" ]; then
        return
    fi
    # Tests start in parallel: one makes the prefix, the others wait for it.
    exec 9>"$prefix.lock"
    flock 9
    if [ -d "$prefix/drive_c" ]; then
        exec 9>&-
        return
    fi
    echo "Making the wine prefix $prefix (once per machine) ..." >&2
    ${as[@]+"${as[@]}"} mkdir -p "$prefix"
    # No Mono and no Gecko: nothing here needs .NET or a browser engine, and without a
    # network wine would only wait for them.
    ${as[@]+"${as[@]}"} env HOME="$prefix" WINEPREFIX="$prefix" WINESERVER="$server" WINEDEBUG=-all \
        WINEDLLOVERRIDES="mscoree,mshtml=" "$wine" wineboot --init >/dev/null 2>&1
    ${as[@]+"${as[@]}"} env HOME="$prefix" WINEPREFIX="$prefix" "$server" --wait
    if [ ! -d "$prefix/drive_c" ]; then
        echo "wine.sh: wineboot made no prefix in $prefix" >&2
        exit 1
    fi
    exec 9>&-
}

if [ "${1:-}" = "--prefix" ]; then
    make_prefix
    # One server for the tests that start next in parallel, rather than a race of them to
    # start it; it ends by itself ten seconds after the last of them.
    ${as[@]+"${as[@]}"} env HOME="$prefix" WINEPREFIX="$prefix" "$server" -p10 2>/dev/null || true
    echo "$prefix"
    exit 0
fi

make_prefix
# Now and then, on a busy machine, wine ends with status 1 before the program has started
# (every test program prints a line first). That is no result of the test: the program is
# started again, at most three times.
out="$(mktemp)"
err="$(mktemp)"
trap 'rm -f "$out" "$err"' EXIT
for attempt in 1 2 3; do
    status=0
    ${as[@]+"${as[@]}"} env HOME="$prefix" WINEPREFIX="$prefix" WINESERVER="$server" WINEDEBUG=-all \
        WINEDLLOVERRIDES="mscoree,mshtml=" "$wine" "$@" >"$out" 2>"$err" || status=$?
    if [ "$status" -eq 0 ] || [ -s "$out" ] || [ -s "$err" ]; then
        break
    fi
    echo "wine.sh: $1 ended with status $status before it started (try $attempt)" >&2
done
cat "$out"
cat "$err" >&2
exit "$status"
