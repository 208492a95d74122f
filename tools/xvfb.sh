# Sourced by the scripts that need an X server of their own. `start_xvfb FOLDER [WxHxD]` starts Xvfb
# on a display it picks itself, so that servers started at the same time never take the
# same one, waits for it and exports DISPLAY; `xvfb_pid` is its process, FOLDER keeps its log.
# `end_processes PID...` ends what such a script started, each by its id, and waits for it.
start_xvfb() {
    local folder=$1 screen=${2:-1024x768x24}
    Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp 3>"$folder/display" 2>"$folder/xvfb.log" &
    xvfb_pid=$!
    for _ in $(seq 200); do
        [ -s "$folder/display" ] && break
        kill -0 "$xvfb_pid" 2>/dev/null || break
        sleep 0.1
    done
    if [ ! -s "$folder/display" ]; then
        echo "Xvfb did not start: $(cat "$folder/xvfb.log")" >&2
        return 1
    fi
    export DISPLAY=":$(head -n1 "$folder/display")"
}

end_processes() {
    local pid
    for pid in "$@"; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
}
