#!/usr/bin/env bash
# One copy per user. The lock lives in a folder only the user owns: without
# XDG_RUNTIME_DIR it is made with mode 0700 in the temporary directory, or, when another
# user took that name first, in the user's cache folder. A lock file planted in the
# user's own folder is refused with a reason in a box and status 1. A second start, of
# the same session or of another one on the same settings folder, shows the running
# copy's hidden main window, then ends with status 0 and no window of its own.
# Usage: instance.sh TELLWATER2 TELLWATER-PEER TRAY-OWNER
set -u
source "$(dirname "$0")/netns.sh"
source "$(dirname "$0")/desktop.sh"
PROGRAM="${1:?path of tellwater2}"
PEER="${2:?path of tellwater-peer}"
TRAY="${3:?path of the tray owner}"
desktop_setup "$PROGRAM" setpriv flock
desktop_xvfb 170
MAIN='^Tellwater 2$'
SQUATTER=(setpriv --reuid=65534 --regid=65534 --clear-groups)

start_program() {
    bg_in "$TW_WORK/program.out" "$NS_A" tw-a 60 "$@"
    PROGRAM_PID=$BG_PID
}

# --- No XDG_RUNTIME_DIR: the lock folder in the temporary directory, 0700 and ours.
TMP="$TW_WORK/tmp"
chmod 711 "$TW_WORK"
mkdir -p "$TMP" && chmod 1777 "$TMP"
LOCKDIR="$TMP/Tellwater2-$(id -u)"
netns_start "$TW_WORK/watch" "$NS_B" tw-b 160 "$PEER" watch --for 150 --kind Tellwater2
expect_line "$TW_WORK/watch" 10 '"event":"Login"' '"MachineName":"tw-b"'
start_program env -u XDG_RUNTIME_DIR TMPDIR="$TMP" "$APP/tellwater2"
wait_window 15 "$MAIN" >/dev/null || netns_fail "the main window did not appear: $(cat "$TW_WORK/program.out")"
[ -d "$LOCKDIR" ] && [ ! -L "$LOCKDIR" ] || netns_fail "no lock folder $LOCKDIR"
[ "$(stat -c '%a %u' "$LOCKDIR")" = "700 $(id -u)" ] || netns_fail "lock folder: $(stat -c '%a %u' "$LOCKDIR")"
[ -f "$LOCKDIR/Tellwater 2.lock" ] || netns_fail "no lock file in $LOCKDIR"
[ -S "$LOCKDIR/Tellwater 2.socket" ] || netns_fail "no socket beside the lock file"
# A second start with the same folder ends at once, and the first copy runs on.
netns_run "$NS_A" tw-a 10 env -u XDG_RUNTIME_DIR TMPDIR="$TMP" "$APP/tellwater2" >"$TW_WORK/second.out" 2>&1
rc=$?
[ "$rc" -eq 0 ] || netns_fail "the second copy ended with status $rc: $(cat "$TW_WORK/second.out")"
[ "$(window_count "$MAIN")" -eq 1 ] || netns_fail "the second copy showed a window of its own"
kill -TERM "$PROGRAM_PID"
wait_exit "$PROGRAM_PID" 10 || netns_fail "the program did not end on SIGTERM"
[ ! -e "$LOCKDIR/Tellwater 2.socket" ] || netns_fail "the socket was left behind"
rm -rf "$LOCKDIR"

# --- Another user planted the folder (open to all) and holds a lock in it: the lock goes
# to a private folder in the user's cache folder instead, where a second start finds it.
CACHE="$TW_WORK/cache"
FALLBACK="$CACHE/Tellwater2"
"${SQUATTER[@]}" sh -c 'mkdir -m 777 "$0" && touch "$0/Tellwater 2.lock" && chmod 666 "$0/Tellwater 2.lock"' "$LOCKDIR" ||
    netns_fail "cannot plant the folder"
# One process takes the lock and holds it until it is ended.
"${SQUATTER[@]}" sh -c 'exec 9<>"$0" && flock 9 && exec sleep 60' "$LOCKDIR/Tellwater 2.lock" >/dev/null 2>&1 &
SQUAT_PID=$!
TW_PIDS+=("$SQUAT_PID")
# Started only once the other user holds the lock: a free lock would try nothing.
for _ in $(seq 1 100); do
    flock -n "$LOCKDIR/Tellwater 2.lock" true || break
    sleep 0.1
done
flock -n "$LOCKDIR/Tellwater 2.lock" true && netns_fail "the other user's lock was never taken"
start_program env -u XDG_RUNTIME_DIR TMPDIR="$TMP" XDG_CACHE_HOME="$CACHE" "$APP/tellwater2"
wait_window 15 "$MAIN" >/dev/null ||
    netns_fail "a planted lock folder kept the program from starting: $(cat "$TW_WORK/program.out")"
[ "$(stat -c '%F %a %u' "$FALLBACK")" = "directory 700 $(id -u)" ] || netns_fail "fallback: $(stat -c '%F %a %u' "$FALLBACK")"
[ -S "$FALLBACK/Tellwater 2.socket" ] || netns_fail "no socket in $FALLBACK"
netns_run "$NS_A" tw-a 10 env -u XDG_RUNTIME_DIR TMPDIR="$TMP" XDG_CACHE_HOME="$CACHE" "$APP/tellwater2" \
    >"$TW_WORK/second.out" 2>&1
rc=$?
[ "$rc" -eq 0 ] || netns_fail "the second copy ended with status $rc: $(cat "$TW_WORK/second.out")"
[ "$(window_count "$MAIN")" -eq 1 ] || netns_fail "the second copy showed a window of its own"
kill -TERM "$PROGRAM_PID"
wait_exit "$PROGRAM_PID" 10 || netns_fail "the program did not end on SIGTERM"
kill "$SQUAT_PID" 2>/dev/null
wait "$SQUAT_PID" 2>/dev/null
rm -rf "$LOCKDIR" "$CACHE"

# --- A folder of ours but a lock file of another user's in it: the refusal is told in a
# box as well as on standard error (a start from the desktop shows no terminal).
mkdir -m 700 "$LOCKDIR"
touch "$LOCKDIR/Tellwater 2.lock" && chown 65534:65534 "$LOCKDIR/Tellwater 2.lock"
start_program env -u XDG_RUNTIME_DIR TMPDIR="$TMP" "$APP/tellwater2"
box="$(wait_window 15 "$MAIN")" || netns_fail "no box told the refusal: $(cat "$TW_WORK/program.out")"
grep -q 'Tellwater 2.lock belongs to another user' "$TW_WORK/program.out" ||
    netns_fail "no reason given: $(cat "$TW_WORK/program.out")"
eval "$(inA xdotool getwindowgeometry --shell "$box")"
[ "$WIDTH" -lt 537 ] || netns_fail "the window is as wide as the main window (${WIDTH}px), not a box"
kill -0 "$PROGRAM_PID" 2>/dev/null || netns_fail "the program ended without waiting for the box"
for _ in $(seq 1 20); do
    inA xdotool windowfocus --sync "$box" >/dev/null 2>&1
    [ "$(inA xdotool getwindowfocus 2>/dev/null)" = "$box" ] && break
    sleep 0.1
done
inA xdotool key Return
wait_exit "$PROGRAM_PID" 10
rc=$?
[ "$rc" -eq 1 ] || netns_fail "another user's lock file gave status $rc: $(cat "$TW_WORK/program.out")"
rm -rf "$LOCKDIR"

# --- Two sessions, one with a runtime folder and one without, on one settings folder:
# the second start ends, and the copy already running goes on alone.
start_program "$APP/tellwater2"
wait_window 15 "$MAIN" >/dev/null || netns_fail "the main window did not appear: $(cat "$TW_WORK/program.out")"
[ -f "$APP/.Tellwater2.lock" ] && [ ! -L "$APP/.Tellwater2.lock" ] || netns_fail "no lock beside the settings"
[ "$(stat -c '%a' "$APP/.Tellwater2.lock")" = 600 ] || netns_fail "lock mode $(stat -c '%a' "$APP/.Tellwater2.lock")"
netns_run "$NS_A" tw-a 10 env -u XDG_RUNTIME_DIR TMPDIR="$TMP" "$APP/tellwater2" >"$TW_WORK/second.out" 2>&1
rc=$?
[ "$rc" -eq 0 ] || netns_fail "the other session's copy ended with status $rc: $(cat "$TW_WORK/second.out")"
[ "$(window_count "$MAIN")" -eq 1 ] || netns_fail "the other session's copy showed a window of its own"
kill -0 "$PROGRAM_PID" 2>/dev/null || netns_fail "the first copy ended"
kill -TERM "$PROGRAM_PID"
wait_exit "$PROGRAM_PID" 10 || netns_fail "the program did not end on SIGTERM"
rm -rf "$LOCKDIR"

# --- The tray in use and the main window hidden: a second start brings it up.
netns_start "$TW_WORK/tray" "$NS_A" tw-a 100 "$TRAY"
expect_line "$TW_WORK/tray" 5 "tray ready"
printf '[Option]\r\nCustomizeTaskTray=1\r\nCustomizeTaskBar=1\r\nCustomizeStartFormHide=1\r\n' >"$INI"
seen=$(grep -c '"MachineName":"tw-a"' "$TW_WORK/watch")
start_program "$APP/tellwater2"
for _ in $(seq 1 100); do
    [ "$(grep -F '"event":"Login"' "$TW_WORK/watch" | grep -cF '"MachineName":"tw-a"')" -gt "$seen" ] && break
    sleep 0.1
done
# The icon docks from the event loop, after the start has shown the main window or not,
# and the server handles the program's requests in order: once docked, a shown window
# would be mapped.
expect_line "$TW_WORK/tray" 15 "docked"
[ -z "$(desktop_windows "$MAIN")" ] || netns_fail "the main window was shown although it should start hidden"
netns_run "$NS_A" tw-a 10 "$APP/tellwater2" >"$TW_WORK/second.out" 2>&1
rc=$?
[ "$rc" -eq 0 ] || netns_fail "the second start ended with status $rc: $(cat "$TW_WORK/second.out")"
wait_window 5 "$MAIN" >/dev/null || netns_fail "the second start did not bring the main window up"
[ "$(window_count "$MAIN")" -eq 1 ] || netns_fail "more than one main window"
kill -0 "$PROGRAM_PID" 2>/dev/null || netns_fail "the first copy ended"
kill -TERM "$PROGRAM_PID"
wait_exit "$PROGRAM_PID" 10 || netns_fail "the program did not end on SIGTERM"

# --- The same from another session: found through the lock beside the settings.
seen=$(grep -F '"event":"Login"' "$TW_WORK/watch" | grep -cF '"MachineName":"tw-a"')
start_program "$APP/tellwater2"
for _ in $(seq 1 100); do
    [ "$(grep -F '"event":"Login"' "$TW_WORK/watch" | grep -cF '"MachineName":"tw-a"')" -gt "$seen" ] && break
    sleep 0.1
done
sleep 1
[ -z "$(desktop_windows "$MAIN")" ] || netns_fail "the main window was shown although it should start hidden"
netns_run "$NS_A" tw-a 10 env -u XDG_RUNTIME_DIR TMPDIR="$TMP" "$APP/tellwater2" >"$TW_WORK/second.out" 2>&1
rc=$?
[ "$rc" -eq 0 ] || netns_fail "the other session's start ended with status $rc: $(cat "$TW_WORK/second.out")"
wait_window 5 "$MAIN" >/dev/null || netns_fail "the other session's start did not bring the main window up"
[ "$(window_count "$MAIN")" -eq 1 ] || netns_fail "more than one main window"
kill -TERM "$PROGRAM_PID"
wait_exit "$PROGRAM_PID" 10 || netns_fail "the program did not end on SIGTERM"
echo "instance: all cases passed"
