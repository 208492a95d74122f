#!/usr/bin/env bash
# Builds studtest with AddressSanitizer and UndefinedBehaviorSanitizer and runs every test,
# then the Windows check: the libraries without Qt and their tests, built for Windows and
# run under wine; then the window's tests and the program itself, built for Windows too.
set -euo pipefail
cd "$(dirname "$0")"
# bindfs stands in for a classroom's share in the window's test; Samba, OpenSSH's SFTP and their
# FUSE clients are the real shares two PCs write one report through.
tools/setup.sh bindfs samba smbnetfs sshfs openssh-server
cmake -S . -B build/test -DCMAKE_BUILD_TYPE=Debug -DSTUDTEST_SANITIZE=ON >/dev/null
cmake --build build/test -j"$(nproc)"
ctest --test-dir build/test --output-on-failure -j"$(nproc)"
tools/windows-check.sh
# The programs for Windows: Qt and the teacher's libraries cross-built once per machine, the
# window's tests on Windows' own platform, then the zip's and the installed program through an
# attempt under wine.
tools/windows-qt.sh >/dev/null
tools/windows-libs.sh >/dev/null
tools/windows-window-test.sh
tools/windows-program-test.sh
# The teacher's program for Windows against the Linux one, and its window.
tools/windows-results-test.sh
