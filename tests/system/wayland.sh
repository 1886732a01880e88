#!/usr/bin/env bash
# Wayland sessions, with weston's headless compositor in namespace A: a WAYLAND_DISPLAY
# no compositor answers ends the start with a sentence and status 1, not Qt's abort, and
# beside a live X server the program runs on it; on an X server of a Wayland session the
# event window says that the hot keys work only in the program's own windows (and says
# nothing of them on a plain X server); a native Wayland run keeps the main window's
# stored place, which Wayland does not report.
# Usage: wayland.sh TELLWATER2 TELLWATER-PEER TW_CLIPBOARD_TEXT
set -u
source "$(dirname "$0")/netns.sh"
source "$(dirname "$0")/desktop.sh"
PROGRAM="${1:?path of tellwater2}"
PEER="${2:?path of tellwater-peer}"
CLIPBOARD="${3:?path of tw_clipboard_text}"
# CI runs every test: a missing tool there is a failure, not a skip.
if [ "${CI:-}" = true ] && ! command -v weston >/dev/null; then netns_fail "weston is not installed"; fi
desktop_setup "$PROGRAM" weston
desktop_xvfb 170
unset QT_QPA_PLATFORM WAYLAND_DISPLAY XDG_SESSION_TYPE
MAIN='^Tellwater 2$'
EVENT='^Tellwater 2 -イベント-$'

bg_in "$TW_WORK/weston" "$NS_A" tw-a 170 weston --backend=headless-backend.so --socket=tw-wayland --idle-time=0
for _ in $(seq 1 100); do
    [ -S "$XDG_RUNTIME_DIR/tw-wayland" ] && break
    sleep 0.1
done
[ -S "$XDG_RUNTIME_DIR/tw-wayland" ] || netns_fail "weston did not start: $(cat "$TW_WORK/weston")"

netns_start "$TW_WORK/watch" "$NS_B" tw-b 160 "$PEER" watch --for 150 --kind Tellwater2
expect_line "$TW_WORK/watch" 10 '"event":"Login"' '"MachineName":"tw-b"'

# stop_program: SIGTERM, and the orderly end the program makes of it.
stop_program() {
    kill -TERM "$PROGRAM_PID"
    wait_exit "$PROGRAM_PID" 10
    local rc=$?
    [ "$rc" -eq 0 ] || netns_fail "the program ended with status $rc on SIGTERM: $(cat "$TW_WORK/program.out")"
}

# --- A compositor that is gone: a sentence and status 1, with or without a session type.
for session in "" wayland; do
    netns_run "$NS_A" tw-a 10 env -u DISPLAY WAYLAND_DISPLAY=tw-gone XDG_SESSION_TYPE="$session" "$APP/tellwater2" \
        >"$TW_WORK/out" 2>"$TW_WORK/err"
    rc=$?
    [ "$rc" -eq 1 ] || netns_fail "with a stale WAYLAND_DISPLAY (session '$session') the status was $rc: $(cat "$TW_WORK/err")"
    grep -q 'WAYLAND_DISPLAY names (tw-gone) does not answer' "$TW_WORK/err" ||
        netns_fail "a stale WAYLAND_DISPLAY was not named: $(cat "$TW_WORK/err")"
    grep -q 'DISPLAY is not set' "$TW_WORK/err" || netns_fail "the missing DISPLAY was not named: $(cat "$TW_WORK/err")"
done
[ ! -e "$INI" ] || netns_fail "a start without a display wrote the settings file"

# --- The same stale compositor beside a live X server: the program runs on X.
bg_in "$TW_WORK/program.out" "$NS_A" tw-a 60 env WAYLAND_DISPLAY=tw-gone XDG_SESSION_TYPE=wayland "$APP/tellwater2"
PROGRAM_PID=$BG_PID
wait_window 15 "$MAIN" >/dev/null || netns_fail "no main window on X beside a stale compositor: $(cat "$TW_WORK/program.out")"
stop_program

# --- A plain X server: the keys are had, nothing is said of them. The confirmed message
# shows the start is long over (arrivals are not announced here).
printf '[Option]\r\nEventRecv=0\r\nEventOtherLogin=0\r\nEventOtherLogout=0\r\nAnimationMouse=0\r\n' >"$INI"
bg_in "$TW_WORK/program.out" "$NS_A" tw-a 60 env QT_QPA_PLATFORM=xcb "$APP/tellwater2"
PROGRAM_PID=$BG_PID
wait_window 15 "$MAIN" >/dev/null || netns_fail "the main window did not appear: $(cat "$TW_WORK/program.out")"
netns_run "$NS_B" tw-b 30 "$PEER" send tw-a "確認" --timeout 10 >/dev/null || netns_fail "the message was not confirmed"
[ -z "$(desktop_windows "$EVENT")" ] || netns_fail "an event window opened on a plain X server: $(event_text "$(desktop_windows "$EVENT")")"
stop_program

# --- The X server of a Wayland session (Qt's Wayland platform not used): the notice.
bg_in "$TW_WORK/program.out" "$NS_A" tw-a 60 env QT_QPA_PLATFORM=xcb WAYLAND_DISPLAY=tw-wayland "$APP/tellwater2"
PROGRAM_PID=$BG_PID
event="$(wait_window 15 "$EVENT")" || netns_fail "no event window on the X server of a Wayland session"
text="$(event_text "$event")"
case "$text" in
    *"【ホットキー】 Wayland のセッションでは"*"このプログラムのウィンドウを選択しているときだけ使えます"*) ;;
    *) netns_fail "the event window said: $text" ;;
esac
stop_program

# --- Natively on Wayland the main window's place is not known: the stored one stays.
# The protocol log shows when the compositor has configured the main window.
printf '[MainWindow]\r\nLeft=200\r\nTop=150\r\nWidth=537\r\nHeight=357\r\n' >"$INI"
seen=$(wc -l <"$TW_WORK/watch")
bg_in "$TW_WORK/program.out" "$NS_A" tw-a 60 env -u DISPLAY WAYLAND_DISPLAY=tw-wayland QT_QPA_PLATFORM=wayland \
    WAYLAND_DEBUG=client "$APP/tellwater2"
PROGRAM_PID=$BG_PID
configured=""
for _ in $(seq 1 150); do
    configured="$(sed -n '/set_title("Tellwater 2")/,$p' "$TW_WORK/program.out" | grep -m 1 'ack_configure')"
    [ -n "$configured" ] && break
    kill -0 "$PROGRAM_PID" 2>/dev/null || break
    sleep 0.1
done
[ -n "$configured" ] || netns_fail "the main window was not configured on Wayland: $(grep -v '^\[' "$TW_WORK/program.out")"
for _ in $(seq 1 100); do
    tail -n +"$((seen + 1))" "$TW_WORK/watch" | grep -F '"event":"Login"' | grep -qF '"MachineName":"tw-a"' && break
    sleep 0.1
done
stop_program
grep -q $'^Left=200\r$' "$INI" || netns_fail "the stored Left was not kept: $(grep -a -E '^(Left|Top)=' "$INI")"
grep -q $'^Top=150\r$' "$INI" || netns_fail "the stored Top was not kept: $(grep -a -E '^(Left|Top)=' "$INI")"
grep -q $'^Width=[0-9]' "$INI" || netns_fail "the width was not written"
echo "wayland: all cases passed"
