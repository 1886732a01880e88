# Shared by the system tests and benchmarks that show the program (source it after
# netns.sh): a private copy of the program with its own settings, and Xvfb in namespace A
# on a display that is surely this run's own.

# desktop_require TOOL...: skips the test (status 77) unless Xvfb, xdotool and every TOOL
# are installed.
desktop_require() {
    local tool
    for tool in Xvfb xdotool "$@"; do
        command -v "$tool" >/dev/null || netns_skip "$tool is not installed"
    done
}

# desktop_app PROGRAM: the program keeps its settings beside itself, so it gets a
# directory of its own, APP, with INI and LOG beside it, and a private XDG_RUNTIME_DIR.
# DISPLAY is set by desktop_xvfb.
desktop_app() {
    APP="$TW_WORK/app"
    INI="$APP/Tellwater2.INI"
    LOG="$APP/Tellwater2.LOG"
    mkdir -p "$APP" "$TW_WORK/run"
    chmod 700 "$TW_WORK/run"
    cp "$1" "$APP/tellwater2"
    export XDG_RUNTIME_DIR="$TW_WORK/run"
    export QT_QPA_PLATFORM=xcb
}

# desktop_setup PROGRAM [TOOL...]: what every test of the program at the desk begins
# with: namespaces (or status 77), the tools, the scratch directory and desktop_app.
desktop_setup() {
    local program="$1"
    shift
    netns_require
    desktop_require "$@"
    netns_setup
    desktop_app "$program"
}

inA() { ip netns exec "$NS_A" "$@"; }

# desktop_xvfb SECONDS: Xvfb in namespace A, ended after SECONDS or on exit; sets DISPLAY
# and XVFB_PID (its timeout's pid, whose child is the server). X servers of parallel
# runs share /tmp (their lock files and sockets), so a number another server holds would
# show this test another test's windows: the number is a free one, and the server must
# be the one the lock file names and must answer. Fails the test after five tries.
desktop_xvfb() {
    local seconds="$1" n=$((200 + ($$ * 7 + RANDOM) % 700)) try server _
    for try in 1 2 3 4 5; do
        while [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ]; do n=$((n + 1)); done
        export DISPLAY=":$n"
        bg_in "$TW_WORK/xvfb" "$NS_A" tw-a "$seconds" Xvfb "$DISPLAY" -nolisten tcp -screen 0 1024x768x24
        XVFB_PID=$BG_PID
        for _ in $(seq 1 50); do
            server="$(pgrep -P "$XVFB_PID")"
            if [ -n "$server" ] && [ "$(tr -dc 0-9 <"/tmp/.X$n-lock" 2>/dev/null)" = "$server" ] &&
                inA xdotool getdisplaygeometry >/dev/null 2>&1; then
                return 0
            fi
            kill -0 "$XVFB_PID" 2>/dev/null || break
            sleep 0.1
        done
        kill "$XVFB_PID" 2>/dev/null
        wait "$XVFB_PID" 2>/dev/null
        n=$((n + 37))
    done
    netns_fail "Xvfb did not start: $(cat "$TW_WORK/xvfb")"
}

# desktop_windows PATTERN: the ids of the mapped windows whose name matches PATTERN;
# fails when there is none.
desktop_windows() { inA xdotool search --onlyvisible --name "$1" 2>/dev/null; }

# wait_window SECONDS PATTERN: the id of a mapped window whose name matches PATTERN.
wait_window() {
    local deadline=$((SECONDS + $1)) ids
    while [ "$SECONDS" -le "$deadline" ]; do
        ids="$(desktop_windows "$2")"
        [ -n "$ids" ] && { echo "$ids" | head -n 1; return 0; }
        sleep 0.1
    done
    return 1
}

window_count() { desktop_windows "$1" | wc -l; }

# focus_on WINDOW: gives the window the keyboard focus; fails when it never takes it.
focus_on() {
    local _
    for _ in $(seq 1 20); do
        inA xdotool windowactivate --sync "$1" >/dev/null 2>&1 || inA xdotool windowfocus --sync "$1" >/dev/null 2>&1
        [ "$(inA xdotool getwindowfocus 2>/dev/null)" = "$1" ] && return 0
        sleep 0.2
    done
    return 1
}

# wait_window_manager NAME: a window manager started in namespace A (its output in
# TW_WORK/wm.out) has announced itself on the root window; the test fails otherwise.
wait_window_manager() {
    local _
    for _ in $(seq 1 100); do
        inA xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && return 0
        sleep 0.1
    done
    inA xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id' ||
        netns_fail "$1 did not start: $(cat "$TW_WORK/wm.out")"
}

# open_options MAIN-WINDOW: 設定(&O) → オプション(&O) from the main window's menu bar;
# prints the options dialog's id, or fails the test.
open_options() {
    local dialog="" _
    for _ in $(seq 1 5); do
        focus_on "$1" || netns_fail "the main window never took the keyboard"
        inA xdotool key alt+o
        sleep 0.3
        inA xdotool key o
        dialog="$(wait_window 3 '^Tellwater 2 -オプション-$')" && break
        inA xdotool key Escape Escape
    done
    [ -n "$dialog" ] || netns_fail "the menu did not open the options dialog"
    echo "$dialog"
}

# event_text WINDOW: the event window's lines, copied with Ctrl+A and Ctrl+C and read
# back with the test's clipboard reader, whose path the test keeps in CLIPBOARD.
event_text() {
    local window="$1" got="" _
    for _ in 1 2 3 4 5; do
        eval "$(inA xdotool getwindowgeometry --shell "$window")"
        inA xdotool windowfocus --sync "$window" >/dev/null 2>&1
        inA xdotool mousemove --window "$window" $((WIDTH / 2)) $((HEIGHT / 3)) click 1
        inA xdotool key ctrl+a ctrl+c
        sleep 0.3
        got="$(inA "${CLIPBOARD:?the clipboard reader}")"
        [ -n "$got" ] && break
    done
    printf '%s\n' "$got"
}

# wait_start_window PID OUTPUT: the id of the main window that start.sh (running as PID,
# writing OUTPUT) maps. Building takes a while, so it waits as long as the script is
# alive; fails when the script ends without a window.
wait_start_window() {
    local pid="$1" out="$2" win=""
    while kill -0 "$pid" 2>/dev/null; do
        win="$(desktop_windows '^Tellwater 2$' | head -n 1)"
        [ -n "$win" ] && { echo "$win"; return 0; }
        sleep 0.5
    done
    wait "$pid"
    netns_fail "start.sh ended with status $? and no main window: $(grep -v '^\[[0-9]*/[0-9]*\]' "$out" | tail -n 30)"
}
