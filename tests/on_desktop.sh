#!/usr/bin/env bash
# Runs a view test program on a real X desktop: a virtual X server with a window manager
# that draws frames, so that what depends on the frame can be seen. Skips (77) without one.
set -euo pipefail
if ! command -v xvfb-run >/dev/null || ! command -v openbox >/dev/null || ! command -v xprop >/dev/null; then
    echo "needs xvfb-run, openbox and xprop (tools/setup.sh installs them)" >&2
    exit 77
fi
# The desktop's own libraries leak a little at exit; that is not ours to report.
export LSAN_OPTIONS="suppressions=$(dirname "$0")/desktop.lsan${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
# The window manager is up, its check window on the root, before the test starts.
exec xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
    openbox --sm-disable >/dev/null 2>&1 &
    for _ in $(seq 50); do
        xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
        sleep 0.1
    done
    QT_QPA_PLATFORM=xcb "$@"
    status=$?
    kill %1 2>/dev/null
    exit $status' on_desktop "$@"
