#!/usr/bin/env bash
# The command line: --help, -h and --version print and end with status 0, without a
# window and without a packet; a bad option ends with status 1; without a display the
# program says what is missing and ends with status 1; tellwater-peer --version.
# Usage: command_line.sh TELLWATER2 TELLWATER-PEER
set -u
source "$(dirname "$0")/netns.sh"
source "$(dirname "$0")/desktop.sh"
PROGRAM="${1:?path of tellwater2}"
PEER="${2:?path of tellwater-peer}"
desktop_setup "$PROGRAM"
desktop_xvfb 120
VERSION_RE='^tellwater2 [0-9]+\.[0-9]+\.[0-9]+$'

netns_start "$TW_WORK/watch" "$NS_B" tw-b 110 "$PEER" watch --for 100 --kind Tellwater2
expect_line "$TW_WORK/watch" 10 '"event":"Login"' '"MachineName":"tw-b"'
# Anything that reaches the other side: every datagram of the port is logged there.
netns_start "$TW_WORK/raw" "$NS_B" tw-b 110 python3 -c '
import socket
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEPORT, 1)
s.bind(("0.0.0.0", 51000))
print("ready", flush=True)
while True:
    data, (addr, port) = s.recvfrom(2048)
    print(addr, len(data), flush=True)'
expect_line "$TW_WORK/raw" 5 ready

for args in "--help" "-h" "--version" "-v"; do
    netns_run "$NS_A" tw-a 10 "$APP/tellwater2" $args >"$TW_WORK/out" 2>"$TW_WORK/err"
    rc=$?
    [ "$rc" -eq 0 ] || netns_fail "tellwater2 $args ended with status $rc: $(cat "$TW_WORK/err")"
    case "$args" in
        --help | -h)
            grep -q -- '--version' "$TW_WORK/out" || netns_fail "tellwater2 $args printed no help: $(cat "$TW_WORK/out")"
            ;;
        *)
            grep -Eq "$VERSION_RE" "$TW_WORK/out" || netns_fail "tellwater2 $args printed: $(cat "$TW_WORK/out")"
            ;;
    esac
done
netns_run "$NS_A" tw-a 10 "$APP/tellwater2" --no-such-option >"$TW_WORK/out" 2>"$TW_WORK/err"
rc=$?
[ "$rc" -eq 1 ] || netns_fail "a bad option ended with status $rc"
grep -q 'no-such-option' "$TW_WORK/err" || netns_fail "a bad option was not named: $(cat "$TW_WORK/err")"

# Without a display: a sentence about it and status 1, not Qt's abort.
netns_run "$NS_A" tw-a 10 env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$APP/tellwater2" \
    >"$TW_WORK/out" 2>"$TW_WORK/err"
rc=$?
[ "$rc" -eq 1 ] || netns_fail "without DISPLAY the program ended with status $rc: $(cat "$TW_WORK/err")"
grep -q 'DISPLAY is not set' "$TW_WORK/err" || netns_fail "without DISPLAY it said: $(cat "$TW_WORK/err")"
dead=9
while [ -e "/tmp/.X$dead-lock" ] || [ -e "/tmp/.X11-unix/X$dead" ]; do dead=$((dead + 1)); done
netns_run "$NS_A" tw-a 10 env DISPLAY=":$dead" QT_QPA_PLATFORM=xcb "$APP/tellwater2" >"$TW_WORK/out" 2>"$TW_WORK/err"
rc=$?
[ "$rc" -eq 1 ] || netns_fail "with an unreachable display the program ended with status $rc"
grep -q "cannot open the display :$dead" "$TW_WORK/err" || netns_fail "with a dead display it said: $(cat "$TW_WORK/err")"

netns_run "$NS_A" tw-a 10 "$PEER" --version >"$TW_WORK/out" 2>"$TW_WORK/err"
rc=$?
[ "$rc" -eq 0 ] || netns_fail "tellwater-peer --version ended with status $rc: $(cat "$TW_WORK/err")"
grep -Eq '^tellwater-peer [0-9]+\.[0-9]+\.[0-9]+$' "$TW_WORK/out" || netns_fail "tellwater-peer --version: $(cat "$TW_WORK/out")"

sleep 1
[ -z "$(desktop_windows '.')" ] || netns_fail "a window was mapped: $(desktop_windows '.')"
if grep -q "^$IP_A " "$TW_WORK/raw"; then netns_fail "a packet left the program: $(grep "^$IP_A " "$TW_WORK/raw")"; fi
[ ! -e "$INI" ] || netns_fail "the settings file was written"

# The same start without options does send: the check above can see a packet.
netns_start "$TW_WORK/program" "$NS_A" tw-a 20 "$APP/tellwater2"
expect_line "$TW_WORK/raw" 10 "$IP_A "
echo "command_line: all cases passed"
