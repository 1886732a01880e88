#!/usr/bin/env bash
# Bounds and ends that must hold with the real binaries in namespaces: a burst of
# messages shows one pointer animation window at a time and every message is confirmed;
# a FIFO in place of the log file gives the save-error box and the program still
# answers and ends on SIGTERM; the X server going away still sends the LOGOUT and writes
# the geometry; `tellwater-peer watch | head -c 10` logs out when its reader goes away.
# Usage: bounded.sh TELLWATER2 TELLWATER-PEER TW-BURST-SENDER
set -u
source "$(dirname "$0")/netns.sh"
source "$(dirname "$0")/desktop.sh"
PROGRAM="${1:?path of tellwater2}"
PEER="${2:?path of tellwater-peer}"
SENDER="${3:?path of tw_burst_sender}"
desktop_setup "$PROGRAM"
# A failing run must not take the machine.
ulimit -v 4000000

MAIN='^Tellwater 2$'
start_program() {
    bg_in "$TW_WORK/program.out" "$NS_A" tw-a 60 "$APP/tellwater2"
    PROGRAM_PID=$BG_PID
    wait_window 15 "$MAIN" >/dev/null || netns_fail "the main window did not appear: $(cat "$TW_WORK/program.out")"
}
# logins_of MACHINE / logouts_of MACHINE: how many the watcher has seen.
logins_of() { grep -F '"event":"Login"' "$TW_WORK/watch" | grep -cF "\"MachineName\":\"$1\""; }
logouts_of() { grep -F '"event":"Logout"' "$TW_WORK/watch" | grep -cF "\"MachineName\":\"$1\""; }
wait_count() {  # wait_count SECONDS EXPECTED COMMAND...
    local deadline=$((SECONDS + $1)) want="$2"
    shift 2
    while [ "$SECONDS" -le "$deadline" ]; do
        [ "$("$@")" -ge "$want" ] && return 0
        sleep 0.1
    done
    return 1
}

netns_start "$TW_WORK/watch" "$NS_B" tw-b 170 "$PEER" watch --for 160 --kind Tellwater2
expect_line "$TW_WORK/watch" 10 '"event":"Login"' '"MachineName":"tw-b"'
desktop_xvfb 170

# --- A burst of messages with default settings: one animation window at a time.
# animation_windows: the program's mapped windows of the animation's size.
animation_windows() {
    local w n=0
    for w in $(inA xdotool search --onlyvisible --class . 2>/dev/null); do
        inA xdotool getwindowgeometry "$w" 2>/dev/null | grep -q 'Geometry: 250x250' && n=$((n + 1))
    done
    echo "$n"
}
rm -f "$INI"
start_program
netns_start "$TW_WORK/burst" "$NS_B" tw-b 40 "$SENDER" burst "$IP_A" 300
most=0
for _ in $(seq 1 20); do
    n=$(animation_windows)
    [ "$n" -gt "$most" ] && most=$n
    sleep 0.05
done
[ "$most" -le 1 ] || netns_fail "$most pointer animation windows at once during a burst"
expect_line "$TW_WORK/burst" 30 "burst sent=300 confirmed=300"
[ "$(animation_windows)" -le 1 ] || netns_fail "more than one animation window after the burst"
kill -TERM "$PROGRAM_PID"
wait_exit "$PROGRAM_PID" 10 || netns_fail "the program did not end after the burst: $(cat "$TW_WORK/program.out"; inA xdotool search --onlyvisible --class . getwindowname %@ 2>&1)"

# --- A FIFO where the log file belongs: refused like an unreadable log, at once.
printf '[Option]\r\nCustomizeLog=1\r\nCustomizeAutoRecv=0\r\n' >"$INI"
mkfifo "$LOG"
start_program
wait_count 10 2 logins_of tw-a || netns_fail "the program did not log in"
netns_run "$NS_B" tw-b 20 "$PEER" send tw-a "into the fifo" --timeout 10 >/dev/null ||
    netns_fail "the message into the program was not confirmed"
for _ in $(seq 1 50); do
    [ "$(window_count "$MAIN")" -ge 2 ] && break
    sleep 0.1
done
[ "$(window_count "$MAIN")" -ge 2 ] || netns_fail "no save-error box for the FIFO log"
# Still answering while the box is open.
netns_run "$NS_B" tw-b 20 "$PEER" send tw-a "second" --timeout 10 >/dev/null ||
    netns_fail "the program stopped answering after the FIFO log"
kill -TERM "$PROGRAM_PID"
wait_exit "$PROGRAM_PID" 10
rc=$?
[ "$rc" -eq 0 ] || netns_fail "SIGTERM with a FIFO log gave status $rc"
wait_count 10 2 logouts_of tw-a || netns_fail "no LOGOUT after SIGTERM with a FIFO log"
[ -p "$LOG" ] || netns_fail "the FIFO was replaced"
rm -f "$LOG"

# --- The X server goes away: LOGOUT and geometry all the same.
printf '[MainWindow]\r\nLeft=40\r\nTop=50\r\n' >"$INI"
start_program
wait_count 10 3 logins_of tw-a || netns_fail "the program did not log in again"
xvfb="$(pgrep -P "$XVFB_PID")" || netns_fail "cannot find the X server's process"
kill -KILL "$xvfb"
# A killed X server leaves its lock behind.
grep -qw "$xvfb" "/tmp/.X${DISPLAY#:}-lock" 2>/dev/null && rm -f "/tmp/.X${DISPLAY#:}-lock" "/tmp/.X11-unix/X${DISPLAY#:}"
wait_exit "$PROGRAM_PID" 10
rc=$?
[ "$rc" -ne 124 ] || netns_fail "the program kept running without its display"
wait_count 10 3 logouts_of tw-a || netns_fail "no LOGOUT when the display went away (status $rc)"
for key in Left Top Width Height Columns0; do
    grep -q "^$key=[0-9-]" "$INI" || netns_fail "$key was not written when the display went away: $(cat "$INI")"
done

# --- watch | head: the reader goes away, the watcher logs out and ends.
netns_start "$TW_WORK/pipe" "$NS_A" tw-c 40 bash -c \
    '"$0" watch --kind HeadPeer | head -c 10 >/dev/null; echo "status ${PIPESTATUS[0]}"' "$PEER"
wait_count 10 1 logins_of tw-c || netns_fail "the piped watcher did not log in"
# Something for it to print after head has gone.
netns_run "$NS_B" tw-b 10 "$PEER" peers --wait 1 >/dev/null
wait_count 10 1 logouts_of tw-c || netns_fail "watch | head ended without a LOGOUT: $(cat "$TW_WORK/pipe"*)"
expect_line "$TW_WORK/pipe" 10 "status 0"
echo "bounded: all cases passed"
