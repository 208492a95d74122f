#!/usr/bin/env bash
# Runs a view test program on a real X desktop: a virtual X server with a window manager
# that draws frames, so that what depends on the frame can be seen. Skips (77) without one.
set -euo pipefail
if ! command -v Xvfb >/dev/null || ! command -v openbox >/dev/null || ! command -v xprop >/dev/null; then
    echo "needs Xvfb, openbox and xprop (tools/setup.sh installs them)" >&2
    exit 77
fi
# The desktop's own libraries leak a little at exit; that is not ours to report.
export LSAN_OPTIONS="suppressions=$(dirname "$0")/desktop.lsan${LSAN_OPTIONS:+:$LSAN_OPTIONS}"

source "$(dirname "$0")/../tools/xvfb.sh"

scratch=$(mktemp -d)
xvfb_pid=""
manager=""
cleanup() {
    end_processes $manager $xvfb_pid
    rm -rf "$scratch"
}
trap cleanup EXIT

start_xvfb "$scratch"

# The window manager is up, its check window on the root, before the test starts.
openbox --sm-disable >/dev/null 2>&1 &
manager=$!
for _ in $(seq 200); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
    sleep 0.1
done
QT_QPA_PLATFORM=xcb "$@"
