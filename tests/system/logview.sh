#!/usr/bin/env bash
# The log viewer open under Xvfb while a message arrives from tellwater-peer across two
# namespaces: the new entry appears at the top of the open viewer, and the memo keeps the
# body of the selected row meanwhile. Bodies are read back through the clipboard.
# Usage: logview.sh TELLWATER2 TELLWATER-PEER TW_CLIPBOARD_TEXT
set -u
source "$(dirname "$0")/netns.sh"
source "$(dirname "$0")/desktop.sh"
PROGRAM="${1:?path of tellwater2}"
PEER="${2:?path of tellwater-peer}"
CLIPBOARD="${3:?path of tw_clipboard_text}"
desktop_setup "$PROGRAM" iconv

# Logging on, arrivals wait; a viewer large enough to click into its memo; one old entry.
printf '[Option]\r\nHandleName=受付係\r\nCustomizeLog=1\r\nCustomizeAutoRecv=0\r\n[LogWindow]\r\nLeft=10\r\nTop=10\r\nWidth=600\r\nHeight=500\r\nSpliter=150\r\n' |
    iconv -f UTF-8 -t CP932 >"$INI" || netns_fail "cannot write the settings file"
sep="$(printf -- '-%.0s' $(seq 1 80))"
printf '【メッセージ受信】\r\n\r\n≪日時≫ 2026年01月05日 午前 9時03分07秒\r\n≪送信者≫ 昔の人<OLDPC>\r\n≪受信者≫ 受付係<tw-a>\r\n\r\n古いメッセージ\r\n%s\r\n' "$sep" |
    iconv -f UTF-8 -t CP932 >"$LOG" || netns_fail "cannot write the log file"

desktop_xvfb 110
netns_start "$TW_WORK/program.out" "$NS_A" tw-a 100 "$APP/tellwater2"
main="$(wait_window 15 '^Tellwater 2$')" || netns_fail "the main window did not appear: $(cat "$TW_WORK/program.out"*)"

# "ログビューア(&L)" of the "メッセージ(&M)" menu.
viewer=""
for _ in $(seq 1 5); do
    inA xdotool windowactivate --sync "$main" >/dev/null 2>&1 || inA xdotool windowfocus --sync "$main" >/dev/null 2>&1
    inA xdotool key alt+m
    sleep 0.3
    inA xdotool key l
    viewer="$(wait_window 3 '^Tellwater 2 -ログビューア-$')" && break
    inA xdotool key Escape
done
[ -n "$viewer" ] || netns_fail "the menu did not open the log viewer"

# memo_text: the body the memo shows, copied with Ctrl+A and Ctrl+C.
memo_text() {
    eval "$(inA xdotool getwindowgeometry --shell "$viewer")"
    inA xdotool windowactivate --sync "$viewer" >/dev/null 2>&1 || inA xdotool windowfocus --sync "$viewer" >/dev/null 2>&1
    # The memo lies below the 150-pixel list and above the buttons.
    inA xdotool mousemove --window "$viewer" $((WIDTH / 2)) $((HEIGHT - 120)) click 1
    sleep 0.2
    inA xdotool key ctrl+a ctrl+c
    sleep 0.3
    inA "$CLIPBOARD"
}

got="$(memo_text)"
[ "$got" = "古いメッセージ" ] || netns_fail "the viewer opened showing '$got', not the old entry"

text='ログビューアに届いた新着メッセージ'
netns_run "$NS_B" tw-b 40 "$PEER" send tw-a "$text" --timeout 10 >/dev/null
rc=$?
[ "$rc" -eq 0 ] || netns_fail "send ended with status $rc"
deadline=$((SECONDS + 5))
while [ "$(grep -c -- "^$sep" "$LOG")" -lt 2 ] && [ "$SECONDS" -le "$deadline" ]; do sleep 0.1; done
[ "$(grep -c -- "^$sep" "$LOG")" -eq 2 ] || netns_fail "the message was not logged"
got="$(memo_text)"
[ "$got" = "古いメッセージ" ] || netns_fail "the arrival changed the memo to '$got'"

# Into the list (Ctrl+F, then Tab from the search field) and to its top row.
inA xdotool key ctrl+f Tab Home
sleep 0.3
got="$(memo_text)"
[ "$got" = "$text" ] || netns_fail "the top row shows '$got', not the new message"
inA xdotool key ctrl+f Tab Down
sleep 0.3
got="$(memo_text)"
[ "$got" = "古いメッセージ" ] || netns_fail "the second row shows '$got', not the old entry"
echo "logview: the new message is on top of the open viewer"
