# Shared by the system tests and benchmarks that show the program (source it after
# netns.sh): a private copy of the program with its own settings, and Xvfb in namespace A.

# desktop_require TOOL...: skips the test (status 77) unless Xvfb, xdotool and every TOOL
# are installed.
desktop_require() {
    local tool
    for tool in Xvfb xdotool "$@"; do
        command -v "$tool" >/dev/null || netns_skip "$tool is not installed"
    done
}

# desktop_app PROGRAM [DISPLAY_OFFSET]: the program keeps its settings beside itself, so
# it gets a directory of its own, APP, with INI and LOG beside it; a private
# XDG_RUNTIME_DIR, and a DISPLAY number from the shell's pid (plus the offset).
desktop_app() {
    APP="$TW_WORK/app"
    INI="$APP/Tellwater2.INI"
    LOG="$APP/Tellwater2.LOG"
    mkdir -p "$APP" "$TW_WORK/run"
    chmod 700 "$TW_WORK/run"
    cp "$1" "$APP/tellwater2"
    export XDG_RUNTIME_DIR="$TW_WORK/run"
    export DISPLAY=":$((200 + ($$ + ${2:-0}) % 500))"
    export QT_QPA_PLATFORM=xcb
}

inA() { ip netns exec "$NS_A" "$@"; }

# desktop_xvfb SECONDS: Xvfb on DISPLAY in namespace A, ended after SECONDS or on exit;
# waits up to five seconds for it to answer, and fails when it does not.
desktop_xvfb() {
    netns_start "$TW_WORK/xvfb" "$NS_A" tw-a "$1" Xvfb "$DISPLAY" -nolisten tcp -screen 0 1024x768x24
    local _
    for _ in $(seq 1 50); do
        inA xdotool getdisplaygeometry >/dev/null 2>&1 && return 0
        sleep 0.1
    done
    inA xdotool getdisplaygeometry >/dev/null 2>&1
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
