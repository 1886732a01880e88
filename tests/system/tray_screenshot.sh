#!/usr/bin/env bash
# Takes a picture of the tray's send submenu with a full office of 256 peers: the program
# under Xvfb in a namespace with the bare tray of the tests; the other 255 peers announce
# themselves from the other namespace; the tray menu is opened with the mouse and the
# last group of the send submenu with the keys.
# Usage: tray_screenshot.sh TELLWATER2 TRAY-OWNER OUT.png   (needs root, Xvfb, xdotool, import, python3)
set -u
source "$(dirname "$0")/netns.sh"
source "$(dirname "$0")/desktop.sh"
PROGRAM="${1:?path of tellwater2}"
TRAY="${2:?path of the tray owner}"
OUT="${3:?where to write the PNG}"
case "$OUT" in /*) ;; *) OUT="$PWD/$OUT" ;; esac
desktop_setup "$PROGRAM" import python3
printf '[Option]\r\nCustomizeTaskTray=1\r\nEventOtherLogin=0\r\n' >"$INI"
desktop_xvfb 60
netns_start "$TW_WORK/tray" "$NS_A" tw-a 55 "$TRAY"
expect_line "$TW_WORK/tray" 5 "tray ready"
netns_start "$TW_WORK/program" "$NS_A" tw-a 50 "$APP/tellwater2"
wait_window 15 '^Tellwater 2$' >/dev/null || netns_fail "the main window did not appear"

# 255 LOGINs, one plain datagram each (every seventh peer absent), a little apart.
netns_run "$NS_B" tw-b 30 python3 - <<'PY' || netns_fail "the LOGIN sender failed"
import socket, time
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.setsockopt(socket.SOL_SOCKET, socket.SO_BROADCAST, 1)
for i in range(255):
    handle = ("社員%03d" % (i + 1)).encode("cp932")
    fields = [b"PC%03d" % (i + 1), b"10.99.0.2", b"Tellwater2", handle, b"200", b"1" if i % 7 == 3 else b"0", b"0"]
    message = b"TWMESSAGE:LOGIN&|" + b"&|".join(fields)
    packet = b"%5d%22d" % (len(message) + 22, 1000 + i) + message
    s.sendto(b"\x010" + packet + b"\0", ("10.99.0.255", 51000))
    time.sleep(0.005)
PY
sleep 2
# The tray menu at the icon, the send submenu by its key, its last group.
inA xdotool mousemove 12 12 click 3
sleep 1
inA xdotool key s
sleep 0.5
inA xdotool key Up Right
sleep 1
inA import -window root "$OUT" || netns_fail "import failed"
echo "wrote $OUT"
