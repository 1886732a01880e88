#!/usr/bin/env bash
# Notification areas, on a session bus of the test's own under Xvfb in namespace A, with
# LXQt's panel showing only StatusNotifierItems: with the tray in use and no area at all
# the event window says so; a panel that starts after the program gets its icon; with
# the panel up before, the program starts hidden to the icon, and a click on the icon
# with nothing waiting brings the main window up; an XEmbed tray that starts after the
# program (with no panel) takes the icon in as well.
# Usage: tray_hosts.sh TELLWATER2 TELLWATER-PEER TW_CLIPBOARD_TEXT TRAY-OWNER
set -u
source "$(dirname "$0")/netns.sh"
source "$(dirname "$0")/desktop.sh"
PROGRAM="${1:?path of tellwater2}"
PEER="${2:?path of tellwater-peer}"
CLIPBOARD="${3:?path of tw_clipboard_text}"
TRAY="${4:?path of the tray owner}"
# CI runs every test: a missing tool there is a failure, not a skip.
for tool in lxqt-panel dbus-daemon dbus-send; do
    if [ "${CI:-}" = true ] && ! command -v "$tool" >/dev/null; then netns_fail "$tool is not installed"; fi
done
desktop_setup "$PROGRAM" lxqt-panel dbus-daemon dbus-send
desktop_xvfb 170
MAIN='^Tellwater 2$'
EVENT='^Tellwater 2 -イベント-$'

bg_in "$TW_WORK/bus.out" "$NS_A" tw-a 170 dbus-daemon --session --nofork --nopidfile \
    --address="unix:path=$TW_WORK/bus"
for _ in $(seq 1 100); do
    [ -S "$TW_WORK/bus" ] && break
    sleep 0.1
done
[ -S "$TW_WORK/bus" ] || netns_fail "the session bus did not start: $(cat "$TW_WORK/bus.out")"
export DBUS_SESSION_BUS_ADDRESS="unix:path=$TW_WORK/bus"
mkdir -p "$TW_WORK/config"
cat >"$TW_WORK/panel.conf" <<'END'
[General]
__userfile__=true
panels=panel1

[panel1]
plugins=statusnotifier
position=Bottom
alignment=-1

[statusnotifier]
type=statusnotifier
END

netns_start "$TW_WORK/watch" "$NS_B" tw-b 160 "$PEER" watch --for 150 --kind Tellwater2
expect_line "$TW_WORK/watch" 10 '"event":"Login"' '"MachineName":"tw-b"'

start_program() {
    bg_in "$TW_WORK/program.out" "$NS_A" tw-a 60 "$APP/tellwater2"
    PROGRAM_PID=$BG_PID
}
stop_program() {
    kill -TERM "$PROGRAM_PID"
    wait_exit "$PROGRAM_PID" 10
    local rc=$?
    [ "$rc" -eq 0 ] || netns_fail "the program ended with status $rc on SIGTERM: $(cat "$TW_WORK/program.out")"
}
start_panel() {
    bg_in "$TW_WORK/panel.out" "$NS_A" tw-a 120 env XDG_CONFIG_HOME="$TW_WORK/config" lxqt-panel \
        --configfile "$TW_WORK/panel.conf"
    PANEL_PID=$BG_PID
    PANEL="$(wait_window 15 '^LXQt Panel$')" || netns_fail "the panel did not start: $(cat "$TW_WORK/panel.out")"
}
stop_panel() {
    kill -TERM "$PANEL_PID"
    wait_exit "$PANEL_PID" 10
}
# registered_items: the items the panel's watcher lists, one a line.
registered_items() {
    inA dbus-send --session --print-reply --dest=org.kde.StatusNotifierWatcher /StatusNotifierWatcher \
        org.freedesktop.DBus.Properties.Get string:org.kde.StatusNotifierWatcher \
        string:RegisteredStatusNotifierItems 2>/dev/null | sed -n 's/^ *string "\(.*\)"$/\1/p'
}
wait_item() {
    local deadline=$((SECONDS + $1))
    while [ "$SECONDS" -le "$deadline" ]; do
        [ -n "$(registered_items)" ] && return 0
        sleep 0.1
    done
    return 1
}
# --- The tray in use and no notification area at all: told in the event window, and
# the window stays on the taskbar.
printf '[Option]\r\nCustomizeTaskTray=1\r\nEventOtherLogin=0\r\nEventOtherLogout=0\r\n' >"$INI"
start_program
event="$(wait_window 15 "$EVENT")" || netns_fail "nothing told that there is no notification area"
text="$(event_text "$event")"
case "$text" in
    *"【タスクトレイ】 このデスクトップには通知領域がないため"*) ;;
    *) netns_fail "the event window said: $text" ;;
esac
wait_window 5 "$MAIN" >/dev/null || netns_fail "the main window is not shown"

# --- The panel starts after the program: the icon reaches it.
start_panel
wait_item 15 || netns_fail "the icon never reached a panel that started after the program"
stop_program
for _ in $(seq 1 50); do
    [ -z "$(registered_items)" ] && break
    sleep 0.1
done
[ -z "$(registered_items)" ] || netns_fail "the icon stayed after the program ended: $(registered_items)"

# --- The panel up before: only the icon at start; a click on it with nothing waiting
# brings the main window up. The panel holds nothing but this icon, at its left end.
printf '[Option]\r\nCustomizeTaskTray=1\r\nCustomizeTaskBar=1\r\nCustomizeStartFormHide=1\r\n' >"$INI"
seen=$(wc -l <"$TW_WORK/watch")
start_program
wait_item 15 || netns_fail "the icon did not reach the panel that was up before the program"
for _ in $(seq 1 100); do
    tail -n +"$((seen + 1))" "$TW_WORK/watch" | grep -F '"event":"Login"' | grep -qF '"MachineName":"tw-a"' && break
    sleep 0.1
done
[ -z "$(desktop_windows "$MAIN")" ] || netns_fail "the main window was shown although it starts hidden"
eval "$(inA xdotool getwindowgeometry --shell "$PANEL")"
main=""
for _ in 1 2 3; do
    inA xdotool mousemove $((X + 12)) $((Y + HEIGHT / 2)) click 1
    main="$(wait_window 3 "$MAIN")" && break
done
[ -n "$main" ] || netns_fail "a click on the icon did not bring the main window up"
stop_program
stop_panel

# --- No panel, and an XEmbed tray that comes up after the program: it gets the icon.
printf '[Option]\r\nCustomizeTaskTray=1\r\nEventOtherLogin=0\r\nEventOtherLogout=0\r\n' >"$INI"
start_program
wait_window 15 "$EVENT" >/dev/null || netns_fail "nothing told that there is no notification area"
netns_start "$TW_WORK/tray" "$NS_A" tw-a 60 "$TRAY"
expect_line "$TW_WORK/tray" 5 "tray ready"
expect_line "$TW_WORK/tray" 10 "docked"
stop_program
echo "tray_hosts: all cases passed"
