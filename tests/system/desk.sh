#!/usr/bin/env bash
# The program at the desk, under Xvfb in a namespace with tellwater-peer on the other end:
# the temporary files a crash left beside it are gone once it has started (and nothing
# else is); closing the received-message window and asking for the next message in one
# breath (Alt+C, Ctrl+Alt+R with no delay between the keys) shows the next message in a
# window when its open receipt goes to the sender, three rounds as a user would.
# Usage: desk.sh TELLWATER2 TELLWATER-PEER
set -u
source "$(dirname "$0")/netns.sh"
source "$(dirname "$0")/desktop.sh"
PROGRAM="${1:?path of tellwater2}"
PEER="${2:?path of tellwater-peer}"
desktop_setup "$PROGRAM"
printf '[Option]\r\nCustomizeAutoRecv=0\r\n' >"$INI"
desktop_xvfb 110

RECV='^Tellwater 2 -受信メッセージ-$'
runB() { netns_run "$NS_B" tw-b 30 "$PEER" "$@"; }
# The open receipts come to the kind TellwaterPeer; the keeper holds tw-b in the list.
netns_start "$TW_WORK/watch" "$NS_B" tw-b 100 "$PEER" watch --for 95 --kind TellwaterPeer
netns_start "$TW_WORK/keeper" "$NS_B" tw-b 100 "$PEER" watch --for 95 --kind Tellwater2
expect_line "$TW_WORK/watch" 10 '"event":"Login"' '"MachineName":"tw-b"'
# What a write interrupted by a crash leaves, and names that only look alike.
for name in .Tellwater2.INI.k3Jd9Q .Tellwater2.LOG.000aZz; do echo stale >"$APP/$name"; done
for name in .Tellwater2.INI.abc notes.Tellwater2.INI.abcdef .Other.INI.abcdef; do echo keep >"$APP/$name"; done
netns_start "$TW_WORK/program.out" "$NS_A" tw-a 90 "$APP/tellwater2"
wait_window 15 '^Tellwater 2$' >/dev/null || netns_fail "the main window did not appear"
for name in .Tellwater2.INI.k3Jd9Q .Tellwater2.LOG.000aZz; do
    [ ! -e "$APP/$name" ] || netns_fail "the leftover $name is still there"
done
for name in .Tellwater2.INI.abc notes.Tellwater2.INI.abcdef .Other.INI.abcdef Tellwater2.INI; do
    [ -e "$APP/$name" ] || netns_fail "$name was removed"
done
expect_line "$TW_WORK/watch" 10 '"event":"Login"' '"MachineName":"tw-a"'

# focus WINDOW: gives the window the keyboard focus; fails when it never takes it.
focus() {
    local _
    for _ in $(seq 1 20); do
        inA xdotool windowfocus --sync "$1" >/dev/null 2>&1
        [ "$(inA xdotool getwindowfocus 2>/dev/null)" = "$1" ] && return 0
        sleep 0.1
    done
    return 1
}

for round in 1 2 3; do
    first="$(runB send tw-a "first $round" --timeout 10)" || netns_fail "round $round: the first send failed"
    second="$(runB send tw-a "second $round" --timeout 10)" || netns_fail "round $round: the second send failed"
    recv=""
    for _ in $(seq 1 5); do
        inA xdotool key ctrl+alt+r
        recv="$(wait_window 3 "$RECV")" && break
    done
    [ -n "$recv" ] || netns_fail "round $round: Ctrl+Alt+R did not open the first message"
    expect_line "$TW_WORK/watch" 10 '"event":"MessageOpen"' "\"MessageID\":\"$first\""
    focus "$recv" || netns_fail "round $round: the received-message window never took the focus"
    inA xdotool key --delay 0 alt+c ctrl+alt+r
    expect_line "$TW_WORK/watch" 10 '"event":"MessageOpen"' "\"MessageID\":\"$second\""
    # The receipt for the second message has gone out: its window must be there, and
    # stay once the button's delayed release (100 ms after Alt+C) has come.
    sleep 0.5
    shown="$(desktop_windows "$RECV" | head -n 1)"
    [ -n "$shown" ] || netns_fail "round $round: the second message was opened but no window shows it"
    # Closed for the next round; the key is repeated in case it came before the focus,
    # with every modifier released first so that no key of the fast sequence is held.
    for _ in $(seq 1 20); do
        w="$(desktop_windows "$RECV" | head -n 1)"
        [ -z "$w" ] && break
        inA xdotool keyup Control_L Alt_L Shift_L >/dev/null 2>&1
        focus "$w" && sleep 0.2 && inA xdotool key alt+c
        sleep 0.5
    done
    [ "$(window_count "$RECV")" -eq 0 ] || netns_fail "round $round: Alt+C did not close the window"
done
echo "desk: all cases passed"
