#!/usr/bin/env bash
# The program itself under Xvfb in a namespace, with tellwater-peer on the other end:
# a busy port gives the socket warning and no settings file, also when SIGTERM ends the
# warning; a second start ends at once without a window; SIGTERM logs out and writes the
# geometry, and ends at once when the settings file cannot be replaced, telling that on
# stderr; a settings file that is a FIFO or a link to /dev/zero neither blocks nor
# exhausts memory; with the tray in use and "start hidden", only Ctrl+Alt+M brings the
# main window up.
# Usage: program.sh TELLWATER2 TELLWATER-PEER TRAY-OWNER
set -u
source "$(dirname "$0")/netns.sh"
source "$(dirname "$0")/desktop.sh"
PROGRAM="${1:?path of tellwater2}"
PEER="${2:?path of tellwater-peer}"
TRAY="${3:?path of the tray owner}"
desktop_setup "$PROGRAM"
desktop_xvfb 170

MAIN='^Tellwater 2$'
start_program() {
    bg_in "$TW_WORK/program.out" "$NS_A" tw-a 60 "$APP/tellwater2"
    PROGRAM_PID=$BG_PID
}

# --- A port another program holds without sharing: the warning, then the end.
if command -v python3 >/dev/null; then
    bg_in "$TW_WORK/holder" "$NS_A" tw-a 30 python3 -c '
import socket, time
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.bind(("0.0.0.0", 51000))
print("bound", flush=True)
time.sleep(25)'
    expect_line "$TW_WORK/holder" 5 bound
    HOLDER_PID=$BG_PID
    start_program
    box="$(wait_window 15 "$MAIN")" || netns_fail "no socket warning appeared: $(cat "$TW_WORK/program.out")"
    inA xwininfo -id "$box" -all >/dev/null 2>&1 || netns_fail "the warning window vanished"
    # The box may map before it takes keys: press Return until the program ends.
    rc=124
    for _ in $(seq 1 20); do
        inA xdotool windowfocus "$box" key Return 2>/dev/null
        wait_exit "$PROGRAM_PID" 1
        rc=$?
        [ "$rc" -ne 124 ] && break
    done
    [ "$rc" -eq 0 ] || netns_fail "the program ended with status $rc after the socket warning"
    [ ! -e "$INI" ] || netns_fail "the settings file was written after the socket warning"
    # SIGTERM while the warning is open ends the program as well.
    start_program
    wait_window 15 "$MAIN" >/dev/null || netns_fail "no socket warning on the second start"
    kill -TERM "$PROGRAM_PID"
    wait_exit "$PROGRAM_PID" 10
    rc=$?
    [ "$rc" -eq 0 ] || netns_fail "SIGTERM during the socket warning gave status $rc"
    [ ! -e "$INI" ] || netns_fail "the settings file was written after SIGTERM during the warning"
    kill "$HOLDER_PID" 2>/dev/null
    wait "$HOLDER_PID" 2>/dev/null
else
    echo "note: python3 missing, the busy-port case is left out" >&2
fi

# --- A settings file that is a FIFO or a link to /dev/zero: the program neither blocks
# nor reads without end; it says which file it cannot read, and SIGTERM ends it.
for kind in fifo zero; do
    rm -f "$INI"
    if [ "$kind" = fifo ]; then mkfifo "$INI"; else ln -s /dev/zero "$INI"; fi
    bg_in "$TW_WORK/program.out" "$NS_A" tw-a 60 prlimit --as=4294967296 -- "$APP/tellwater2"
    PROGRAM_PID=$BG_PID
    wait_window 15 "$MAIN" >/dev/null || netns_fail "no window with a $kind as settings file: $(cat "$TW_WORK/program.out")"
    kill -TERM "$PROGRAM_PID"
    wait_exit "$PROGRAM_PID" 10
    rc=$?
    [ "$rc" -eq 0 ] || netns_fail "with a $kind as settings file SIGTERM gave status $rc: $(cat "$TW_WORK/program.out")"
done
rm -f "$INI"

# --- A normal start: the peer on the other side sees the login.
netns_start "$TW_WORK/watch" "$NS_B" tw-b 150 "$PEER" watch --for 140 --kind Tellwater2
expect_line "$TW_WORK/watch" 10 '"event":"Login"' '"MachineName":"tw-b"'
start_program
FIRST_PID=$PROGRAM_PID
wait_window 15 "$MAIN" >/dev/null || netns_fail "the main window did not appear: $(cat "$TW_WORK/program.out")"
expect_line "$TW_WORK/watch" 10 '"event":"Login"' '"MachineName":"tw-a"' '"IPAddress":"10.99.0.1"'

# --- A second start ends at once, silently, and leaves one window.
netns_run "$NS_A" tw-a 10 "$APP/tellwater2" >"$TW_WORK/second.out" 2>&1
rc=$?
[ "$rc" -eq 0 ] || netns_fail "the second copy ended with status $rc"
[ "$(window_count "$MAIN")" -eq 1 ] || netns_fail "the second copy showed a window"
kill -0 "$FIRST_PID" 2>/dev/null || netns_fail "the first copy ended"

# --- SIGTERM closes the main window the normal way.
kill -TERM "$FIRST_PID"
wait_exit "$FIRST_PID" 10
rc=$?
[ "$rc" -eq 0 ] || netns_fail "the program ended with status $rc on SIGTERM"
expect_line "$TW_WORK/watch" 10 '"event":"Logout"' '"MachineName":"tw-a"'
grep -q '^\[MainWindow\]' "$INI" || netns_fail "no [MainWindow] section written"
for key in Left Top Width Height Columns0 Columns5; do
    grep -q "^$key=[0-9-]" "$INI" || netns_fail "$key was not written: $(cat "$INI")"
done

# --- A settings file the system will not replace (a read-only mount over it, which
# stops root too): SIGTERM still ends the program at once with the LOGOUT, and the
# refused geometry write goes to stderr instead of a box nobody would answer.
cp "$INI" "$TW_WORK/ini.before"
logouts=$(grep -F '"event":"Logout"' "$TW_WORK/watch" | grep -cF '"MachineName":"tw-a"')
seen=$(wc -l <"$TW_WORK/watch")
bg_in "$TW_WORK/program.out" "$NS_A" tw-a 60 sh -c \
    'mount --bind "$0" "$0" && mount -o remount,bind,ro "$0" && echo "mounted read-only" && exec "$1"' \
    "$INI" "$APP/tellwater2"
PROGRAM_PID=$BG_PID
wait_window 15 "$MAIN" >/dev/null || netns_fail "no main window with a read-only settings file: $(cat "$TW_WORK/program.out")"
grep -q "mounted read-only" "$TW_WORK/program.out" || netns_fail "the read-only mount failed: $(cat "$TW_WORK/program.out")"
for _ in $(seq 1 100); do
    tail -n +"$((seen + 1))" "$TW_WORK/watch" | grep -F '"event":"Login"' | grep -qF '"MachineName":"tw-a"' && break
    sleep 0.1
done
kill -TERM "$PROGRAM_PID"
wait_exit "$PROGRAM_PID" 10
rc=$?
[ "$rc" -eq 0 ] || netns_fail "with a read-only settings file SIGTERM gave status $rc (a box waiting?)"
expect_line "$TW_WORK/program.out" 1 "tellwater2: " "Tellwater2.INI"
for _ in $(seq 1 100); do
    [ "$(grep -F '"event":"Logout"' "$TW_WORK/watch" | grep -cF '"MachineName":"tw-a"')" -gt "$logouts" ] && break
    sleep 0.1
done
[ "$(grep -F '"event":"Logout"' "$TW_WORK/watch" | grep -cF '"MachineName":"tw-a"')" -gt "$logouts" ] ||
    netns_fail "no LOGOUT after SIGTERM with a read-only settings file"
cmp -s "$INI" "$TW_WORK/ini.before" || netns_fail "the read-only settings file changed"

# --- Tray in use, taskbar off, start hidden: only the icon; Ctrl+Alt+M shows the window.
netns_start "$TW_WORK/tray" "$NS_A" tw-a 100 "$TRAY"
expect_line "$TW_WORK/tray" 5 "tray ready"
printf '[Option]\r\nCustomizeTaskTray=1\r\nCustomizeTaskBar=1\r\nCustomizeStartFormHide=1\r\n' >"$INI"
seen=$(wc -l <"$TW_WORK/watch")
start_program
for _ in $(seq 1 100); do
    tail -n +"$((seen + 1))" "$TW_WORK/watch" | grep -F '"event":"Login"' | grep -qF '"MachineName":"tw-a"' && break
    sleep 0.1
done
tail -n +"$((seen + 1))" "$TW_WORK/watch" | grep -F '"event":"Login"' | grep -qF '"MachineName":"tw-a"' ||
    netns_fail "the hidden start did not log in"
sleep 1
[ -z "$(desktop_windows "$MAIN")" ] || netns_fail "the main window was shown although it should start hidden"
inA xdotool key ctrl+alt+m
wait_window 10 "$MAIN" >/dev/null || netns_fail "Ctrl+Alt+M did not bring the main window up"
kill -TERM "$PROGRAM_PID"
wait_exit "$PROGRAM_PID" 10 || netns_fail "the program did not end on SIGTERM"
echo "program: all cases passed"
