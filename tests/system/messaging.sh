#!/usr/bin/env bash
# The program receiving from tellwater-peer across two namespaces, under Xvfb: a message
# is confirmed and waits, Ctrl+Alt+R opens it and the sender gets the open receipt; the
# message is in the log file, in CP932, in the entry layout; a line request is answered
# by typing into its window.
# Usage: messaging.sh TELLWATER2 TELLWATER-PEER TW_CLIPBOARD_TEXT
set -u
source "$(dirname "$0")/netns.sh"
source "$(dirname "$0")/desktop.sh"
source "$(dirname "$0")/typing.sh"
PROGRAM="${1:?path of tellwater2}"
PEER="${2:?path of tellwater-peer}"
CLIPBOARD="${3:?path of tw_clipboard_text}"
desktop_setup "$PROGRAM" iconv

OWN_HANDLE='受付係'
# Logging on, arrivals wait for the user; the settings file is CP932 like every file.
printf '[Option]\r\nHandleName=%s\r\nCustomizeLog=1\r\nCustomizeAutoRecv=0\r\n' "$OWN_HANDLE" |
    iconv -f UTF-8 -t CP932 >"$INI" || netns_fail "cannot write the settings file"

runB() { netns_run "$NS_B" tw-b 40 "$PEER" "$@"; }

desktop_xvfb 170

# Two clients on tw-b: the one of kind TellwaterPeer prints what the program sends to
# that kind (the open receipt); the other keeps tw-b in the program's peer table after
# each short-lived tellwater-peer run has logged out, since replies are addressed by the
# machine's entry there.
netns_start "$TW_WORK/watch" "$NS_B" tw-b 150 "$PEER" watch --for 140 --kind TellwaterPeer
netns_start "$TW_WORK/keeper" "$NS_B" tw-b 150 "$PEER" watch --for 140 --kind Tellwater2
expect_line "$TW_WORK/watch" 10 '"event":"Login"' '"MachineName":"tw-b"' '"Discrimination":"Tellwater2"'

netns_start "$TW_WORK/program.out" "$NS_A" tw-a 120 "$APP/tellwater2"
wait_window 15 '^Tellwater 2$' >/dev/null || netns_fail "the main window did not appear: $(cat "$TW_WORK/program.out"*)"
expect_line "$TW_WORK/watch" 10 '"event":"Login"' '"MachineName":"tw-a"' "\"HandleName\":\"$OWN_HANDLE\""

# --- A confirmed message waits until Ctrl+Alt+R; opening it sends the receipt.
text='お疲れさまです。会議は十五時から'
id="$(runB send tw-a "$text" --timeout 10)"
rc=$?
[ "$rc" -eq 0 ] || netns_fail "send ended with status $rc"
[ "${#id}" -eq 12 ] || netns_fail "send printed '$id', not a MessageID"
# The program answering a later LOGIN shows that it has handled what came before it.
runB peers --wait 2 --json >"$TW_WORK/peers" || netns_fail "peers failed"
grep -qF '"MachineName":"tw-a"' "$TW_WORK/peers" || netns_fail "the program did not answer: $(cat "$TW_WORK/peers")"
[ "$(window_count '受信メッセージ')" -eq 0 ] || netns_fail "the received-message window opened by itself"
has_line "$TW_WORK/watch" '"event":"MessageOpen"' && netns_fail "an open receipt came before the message was shown"

recv=""
for _ in $(seq 1 5); do
    inA xdotool key ctrl+alt+r
    recv="$(wait_window 3 '^Tellwater 2 -受信メッセージ-$')" && break
done
[ -n "$recv" ] || netns_fail "Ctrl+Alt+R did not open the received-message window"
expect_line "$TW_WORK/watch" 10 '"event":"MessageOpen"' "\"MessageID\":\"$id\"" '"MachineName":"tw-a"' \
    "\"HandleName\":\"$OWN_HANDLE\""
[ "$(grep -cF '"event":"MessageOpen"' "$TW_WORK/watch")" -eq 1 ] || netns_fail "more than one open receipt"

# --- The received message heads the log, in CP932, in the entry layout.
[ -f "$LOG" ] || netns_fail "no Tellwater2.LOG beside the program"
iconv -f CP932 -t UTF-8 "$LOG" >"$TW_WORK/log.txt" || netns_fail "the log is not CP932"
[ "$(head -c 2 "$LOG" | od -An -tx1 | tr -d ' ')" = "8179" ] || netns_fail "the log does not start with 【 in CP932"
mapfile -t lines < <(tr -d '\r' <"$TW_WORK/log.txt")
expected=("【メッセージ受信】" "" "≪日時≫ DATE" "≪送信者≫ tw-b<tw-b>" "≪受信者≫ $OWN_HANDLE<tw-a>" "" "$text"
    "$(printf -- '-%.0s' $(seq 1 80))")
[ "${#lines[@]}" -eq "${#expected[@]}" ] || netns_fail "the log has ${#lines[@]} lines: $(cat "$TW_WORK/log.txt")"
for i in "${!expected[@]}"; do
    [ "$i" -eq 2 ] && continue
    [ "${lines[$i]}" = "${expected[$i]}" ] || netns_fail "log line $((i + 1)) is '${lines[$i]}', not '${expected[$i]}'"
done
[[ "${lines[2]}" =~ ^≪日時≫\ [0-9]{4}年[0-9]{2}月[0-9]{2}日\ [^\ ]+\ ([1-9]|1[0-2])時[0-5][0-9]分[0-5][0-9]秒$ ]] ||
    netns_fail "the date line reads '${lines[2]}'"
crlf="$(grep -c $'\r$' "$LOG")"
[ "$crlf" -eq "${#expected[@]}" ] || netns_fail "only $crlf of ${#expected[@]} log lines end with CR LF"

# --- A line request opens its window; the typed answer and Enter reach the requester.
netns_start "$TW_WORK/ask" "$NS_B" tw-b 40 "$PEER" ask-line tw-a '部屋番号を教えてください' '部屋番号' --timeout 40
askPid=$BG_PID
input="$(wait_window 15 '^Tellwater 2 -通信制御-$')" || netns_fail "the input request window did not appear"
answer='301号室 east'
typed=0
for _ in $(seq 1 10); do
    inA xdotool windowactivate --sync "$input" >/dev/null 2>&1 || inA xdotool windowfocus --sync "$input" >/dev/null 2>&1
    # Type only once the window has the focus, so no key goes astray.
    [ "$(inA xdotool getwindowfocus 2>/dev/null)" = "$input" ] && {
        type_checked "$CLIPBOARD" "$answer" || netns_fail "the answer could not be typed"
        inA xdotool key Return && typed=1
        break
    }
    sleep 0.3
done
[ "$typed" -eq 1 ] || netns_fail "the input request window never took the focus"
deadline=$((SECONDS + 15))
while kill -0 "$askPid" 2>/dev/null && [ "$SECONDS" -le "$deadline" ]; do sleep 0.1; done
wait "$askPid"
rc=$?
[ "$rc" -eq 0 ] || netns_fail "ask-line ended with status $rc: $(cat "$TW_WORK/ask.err")"
[ "$(cat "$TW_WORK/ask")" = "$answer" ] || netns_fail "ask-line printed '$(cat "$TW_WORK/ask")', not '$answer'"
for _ in $(seq 1 50); do
    [ "$(window_count '^Tellwater 2 -通信制御-$')" -eq 0 ] && break
    sleep 0.1
done
[ "$(window_count '^Tellwater 2 -通信制御-$')" -eq 0 ] || netns_fail "the request window stayed open after the answer"
echo "messaging: all cases passed"
