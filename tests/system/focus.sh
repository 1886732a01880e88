#!/usr/bin/env bash
# The keyboard stays the user's under a real window manager: while the user types into
# a window of their own, peers log in and out, change their absence, send messages (with
# the default settings and with the received-message window opened on arrival) and ask
# for input or show notices. Every typed key must reach the user's window, which keeps
# the keyboard (_NET_ACTIVE_WINDOW); each window the network opens is mapped, raised
# and asks for attention, and no request is answered until the user clicks it. A key
# held down while the user clicks a request answers nothing; what they type then does.
# With every window of the program kept on top, the received-message window opens above
# the main and event windows (_NET_CLIENT_LIST_STACKING).
# Usage: focus.sh WINDOW-MANAGER TELLWATER2 TELLWATER-PEER KEY-RECORDER
set -u
source "$(dirname "$0")/netns.sh"
source "$(dirname "$0")/desktop.sh"
WM="${1:?openbox or xfwm4}"
PROGRAM="${2:?path of tellwater2}"
PEER="${3:?path of tellwater-peer}"
RECORDER="${4:?path of tw_key_recorder}"
desktop_setup "$PROGRAM" "$WM" xprop
desktop_xvfb 230

case "$WM" in
    openbox) bg_in "$TW_WORK/wm.out" "$NS_A" tw-a 225 openbox --sm-disable ;;
    xfwm4)
        # From 4.20 (Debian 13) xfwm4 ends without its settings daemon, which comes over
        # D-Bus: there it gets a session bus of the test's own, its settings in the
        # scratch folder. Older ones read their built-in defaults.
        bus=()
        version="$(dpkg-query -W -f='${Version}' xfwm4 2>/dev/null)"
        dpkg --compare-versions "${version:-0}" lt 4.20 ||
            bus=(env XDG_CONFIG_HOME="$TW_WORK/wm-config" dbus-run-session --)
        bg_in "$TW_WORK/wm.out" "$NS_A" tw-a 225 "${bus[@]}" xfwm4 --compositor=off --sm-client-disable
        ;;
    *) netns_fail "unknown window manager $WM" ;;
esac
wait_window_manager "$WM"

MAIN='^Tellwater 2$'
EVENT='^Tellwater 2 -イベント-$'
RECV='^Tellwater 2 -受信メッセージ-$'
LINE='^Tellwater 2 -通信制御-$'
TYPED="$TW_WORK/typed"
runB() { netns_run "$NS_B" tw-b 60 "$PEER" "$@"; }

# hex ID: a window id as xprop prints it.
hex() { printf '0x%x' "$1"; }
active_window() { inA xprop -root _NET_ACTIVE_WINDOW | sed -n 's/.*window id # \(0x[0-9a-f]*\).*/\1/p'; }
# The client windows from the bottom of the stack to its top.
stacking() { inA xprop -root _NET_CLIENT_LIST_STACKING | sed 's/.*# //; s/,//g'; }
# above LOWER UPPER: UPPER lies above LOWER in the window manager's stacking order.
above() {
    local lower upper i=0 w
    lower="$(hex "$1")" upper="$(hex "$2")"
    local lowerAt=-1 upperAt=-1
    for w in $(stacking); do
        [ "$w" = "$lower" ] && lowerAt=$i
        [ "$w" = "$upper" ] && upperAt=$i
        i=$((i + 1))
    done
    [ "$lowerAt" -ge 0 ] && [ "$upperAt" -gt "$lowerAt" ]
}
# wm_state ID: the window's _NET_WM_STATE atoms.
wm_state() { inA xprop -id "$1" _NET_WM_STATE 2>/dev/null; }
wait_attention() {
    local _
    for _ in $(seq 1 50); do
        wm_state "$1" | grep -q _NET_WM_STATE_DEMANDS_ATTENTION && return 0
        sleep 0.1
    done
    return 1
}

bg_in "$TW_WORK/recorder.out" "$NS_A" tw-a 225 "$RECORDER" "$TYPED" tw-keys
KEYS="$(wait_window 10 '^tw-keys$')" || netns_fail "the typing window did not appear"

# give_keys: the user goes back to their own window.
give_keys() {
    local _
    for _ in $(seq 1 30); do
        inA xdotool windowactivate --sync "$KEYS" >/dev/null 2>&1
        [ "$(active_window)" = "$(hex "$KEYS")" ] && return 0
        sleep 0.1
    done
    netns_fail "the typing window never got the keyboard"
}

# type_round NAME: types a line into whatever has the keyboard; it must all arrive in
# the typing window, which must still hold the keyboard afterwards.
type_round() {
    local text="$1:" i
    for i in $(seq 1 12); do text="$text w$i"; done
    inA xdotool type --delay 15 "$text"
    inA xdotool key Return
    wait_for_line "$TYPED" 10 "$text" || {
        echo "--- typed:" >&2
        cat "$TYPED" >&2
        netns_fail "$1: the keys typed did not all reach the user's window"
    }
    [ "$(active_window)" = "$(hex "$KEYS")" ] ||
        netns_fail "$1: the keyboard went to $(active_window), not the user's window $(hex "$KEYS")"
}

# network_window NAME PATTERN [on-top]: the window the network opened is mapped, asks
# for attention and (with on-top) lies above the user's window; prints its id.
network_window() {
    local id
    id="$(wait_window 15 "$2")" || netns_fail "$1: no window matching $2"
    wait_attention "$id" || netns_fail "$1: the window asks for no attention ($(wm_state "$id"))"
    if [ "${3:-}" = on-top ]; then
        above "$KEYS" "$id" || netns_fail "$1: the window is not above the user's window: $(stacking)"
    fi
    echo "$id"
}

# new_window NAME PATTERN KNOWN-ID...: a further window matching PATTERN is mapped,
# asks for attention and lies above the user's window; prints its id.
new_window() {
    local name="$1" pattern="$2" id known found _
    shift 2
    for _ in $(seq 1 150); do
        for id in $(desktop_windows "$pattern"); do
            found=1
            for known in "$@"; do [ "$id" = "$known" ] && found=0; done
            if [ "$found" = 1 ]; then
                wait_attention "$id" || netns_fail "$name: the window asks for no attention ($(wm_state "$id"))"
                above "$KEYS" "$id" || netns_fail "$name: the window is not above the user's window: $(stacking)"
                echo "$id"
                return 0
            fi
        done
        sleep 0.1
    done
    netns_fail "$name: no new window matching $pattern"
}

# start_program SETTINGS: the program with these [Option] lines, the user back at work.
start_program() {
    [ -n "${PROGRAM_PID:-}" ] && { kill "$PROGRAM_PID"; wait_exit "$PROGRAM_PID" 15 >/dev/null; }
    printf '[Option]\r\n%s' "$1" >"$INI"
    bg_in "$TW_WORK/program.out" "$NS_A" tw-a 200 "$APP/tellwater2"
    PROGRAM_PID=$BG_PID
    wait_window 15 "$MAIN" >/dev/null || netns_fail "the main window did not appear"
    give_keys
}

# --- Default settings: presence events and a message open only the event window.
start_program $'CustomizeAutoRecv=0\r\n'
type_round "before"
bg_in "$TW_WORK/colleague" "$NS_B" tw-b 60 "$PEER" watch --for 50 --kind Colleague --handle Sato
COLLEAGUE_PID=$BG_PID
network_window login "$EVENT" on-top >/dev/null || exit 1
type_round "login"
# The same peer again, now absent: an absence change.
netns_start "$TW_WORK/absent" "$NS_B" tw-b 30 "$PEER" watch --for 3 --kind Colleague --handle Sato --absent "会議中"
wait_for_line "$TW_WORK/absent" 10 '"event":"Login"' || netns_fail "the absent peer did not log in"
type_round "absence"
runB send tw-a "hello while typing" --timeout 20 >/dev/null || netns_fail "the message was not confirmed"
# A window shown again is raised where the window manager offers a raise that gives no
# keyboard (_NET_RESTACK_WINDOW); elsewhere it stays where it is and asks for attention.
RERAISE=""
inA xprop -root _NET_SUPPORTED | grep -q _NET_RESTACK_WINDOW && RERAISE=on-top
network_window message "$EVENT" $RERAISE >/dev/null || exit 1
type_round "message"
kill "$COLLEAGUE_PID"  # the colleague logs out
wait_exit "$COLLEAGUE_PID" 10 >/dev/null
type_round "logout"

# --- Requests and notices: none takes the keyboard or is answered by the typing.
bg_in "$TW_WORK/line" "$NS_B" tw-b 100 "$PEER" ask-line tw-a "部屋番号は？" "番号" --timeout 90 --kind AskLine
LINE_PID=$BG_PID
LINE_ID="$(network_window ask-line "$LINE" on-top)" || exit 1
type_round "ask-line"
bg_in "$TW_WORK/text" "$NS_B" tw-b 100 "$PEER" ask-text tw-a "ご意見をどうぞ" --timeout 90 --kind AskText
TEXT_PID=$BG_PID
TEXT_ID="$(new_window ask-text "$LINE" "$LINE_ID")" || exit 1
type_round "ask-text"
bg_in "$TW_WORK/select" "$NS_B" tw-b 100 "$PEER" ask-select tw-a "再起動しますか？" "はい=yes" "いいえ=no" --timeout 90 --kind AskSelect
SELECT_PID=$BG_PID
SELECT_ID="$(new_window ask-select "$LINE" "$LINE_ID" "$TEXT_ID")" || exit 1
type_round "ask-select"
runB notice tw-a "本日は定時退社日です" --timeout 20 --kind Notifier >/dev/null || netns_fail "the notice was not confirmed"
new_window notice "$LINE" "$LINE_ID" "$TEXT_ID" "$SELECT_ID" >/dev/null || exit 1
type_round "notice"
for pid in "$LINE_PID" "$TEXT_PID" "$SELECT_PID"; do
    kill -0 "$pid" 2>/dev/null || netns_fail "a request was answered while the user typed elsewhere"
done

# wait_active ID: the window gets the keyboard.
wait_active() {
    local _
    for _ in $(seq 1 50); do
        [ "$(active_window)" = "$(hex "$1")" ] && return 0
        sleep 0.1
    done
    return 1
}
# The request windows open at one place, each above the one before; the user moves
# them apart, as they would to see them all.
REQUESTS=("$LINE_ID" "$TEXT_ID" "$SELECT_ID")
x=0
NOTICE_ID="$(desktop_windows "$LINE" | grep -vx -e "$LINE_ID" -e "$TEXT_ID" -e "$SELECT_ID")"
inA xdotool windowminimize "$NOTICE_ID"
for id in "${REQUESTS[@]}"; do
    inA xdotool windowmove "$id" $((x * 350)) 500 || netns_fail "cannot move a request window"
    x=$((x + 1))
done

# An Enter held down in the user's window while they click a request answers nothing.
for id in "${REQUESTS[@]}"; do
    give_keys
    inA xdotool keydown Return
    inA xdotool mousemove --window "$id" 40 70 click 1
    wait_active "$id" || { inA xdotool keyup Return; netns_fail "a click did not give a request window the keyboard"; }
    # Held past the keyboard's repeat delay, so that repeats reach the request window.
    sleep 1.2
    inA xdotool keyup Return
done
for pid in "$LINE_PID" "$TEXT_PID" "$SELECT_PID"; do
    kill -0 "$pid" 2>/dev/null ||
        netns_fail "the held Enter answered a request: $(cat "$TW_WORK/line" "$TW_WORK/text" "$TW_WORK/select")"
done

# The user clicks the one-line request and answers it. The peers share one machine,
# where an answer reaches only one of their sockets, so the other askers (each of a
# kind of its own) log out first.
kill "$TEXT_PID" "$SELECT_PID" 2>/dev/null
wait_exit "$TEXT_PID" 10 >/dev/null
wait_exit "$SELECT_PID" 10 >/dev/null
give_keys
inA xdotool mousemove --window "$LINE_ID" 40 70 click 1
wait_active "$LINE_ID" || netns_fail "a click did not give the one-line request the keyboard"
inA xdotool type --delay 30 "room 42"
inA xdotool key Return
[ "$(wait_exit "$LINE_PID" 20; echo $?)" = 0 ] || netns_fail "the typed answer did not reach the peer: $(cat "$TW_WORK/line")"
grep -qx 'room 42' "$TW_WORK/line" || netns_fail "the peer got '$(cat "$TW_WORK/line")', not the typed answer"

# --- Arrivals with the received-message window opened on arrival.
start_program $'CustomizeAutoRecv=1\r\n'
runB send tw-a "opened on arrival" --timeout 20 >/dev/null || netns_fail "the message was not confirmed"
network_window auto-recv "$RECV" on-top >/dev/null || exit 1
type_round "auto-recv"

# --- Everything kept on top: the received-message window opens above them.
start_program $'CustomizeAutoRecv=1\r\nCustomizeShowTopMost=1\r\nEventShowTopMost=1\r\n'
runB send tw-a "above the others" --timeout 20 >/dev/null || netns_fail "the message was not confirmed"
RECV_ID="$(network_window topmost "$RECV")" || exit 1
MAIN_ID="$(wait_window 5 "$MAIN")"
EVENT_ID="$(wait_window 5 "$EVENT")"
for _ in $(seq 1 30); do above "$MAIN_ID" "$RECV_ID" && above "$EVENT_ID" "$RECV_ID" && break; sleep 0.1; done
above "$MAIN_ID" "$RECV_ID" && above "$EVENT_ID" "$RECV_ID" ||
    netns_fail "the received-message window lies below the program's own windows: $(stacking) (main $(hex "$MAIN_ID"), event $(hex "$EVENT_ID"), received $(hex "$RECV_ID"))"
type_round "topmost"
echo "PASS: $WM"
