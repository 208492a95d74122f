# shellcheck shell=bash
# Sourced by the scripts that build a library for Windows once per machine into a folder
# outside the checkout, the folder's name its build's key.

# Ends the script with the folder printed when it is built whole: its stamp is written last,
# so a build cut short is never taken for one. Asked only whether it is there (--built), ends
# it with 1 otherwise: a test skips rather than build. Else takes the lock LOCK, since two
# builds at once would both take the machine (the second waits for the first), and looks
# again. Sets `stamp`.
built_or_locked() { # PREFIX LOCK [--built]
    stamp="$1/studtest-built"
    if [ -f "$stamp" ]; then
        echo "$1"
        exit 0
    fi
    if [ "${3:-}" = "--built" ]; then
        exit 1
    fi
    mkdir -p "$(dirname "$1")"
    exec 9>"$(dirname "$1")/$2"
    flock 9
    if [ -f "$stamp" ]; then
        echo "$1"
        exit 0
    fi
}

# The machine's sources may list binary packages only: Debian's source packages added.
with_source_packages() {
    if grep -rqs '^Types:.*deb-src\|^deb-src ' /etc/apt/sources.list /etc/apt/sources.list.d/; then
        return
    fi
    cat >/etc/apt/sources.list.d/studtest-deb-src.sources <<'EOF'
# Debian's source packages, for tools/windows-qt.sh and tools/windows-libs.sh of studtest.
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
EOF
    apt-get update -qq >&2
}
