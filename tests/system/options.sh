#!/usr/bin/env bash
# The options dialog of the real program under Xvfb in a namespace: opened from the
# main window's menu with the keyboard, a new handle name typed and applied; the peer
# in the other namespace sees the INFO_CHANGE with the new name, and the settings file
# holds it in CP932.
# Usage: options.sh TELLWATER2 TELLWATER-PEER TW_CLIPBOARD_TEXT
set -u
source "$(dirname "$0")/netns.sh"
source "$(dirname "$0")/desktop.sh"
source "$(dirname "$0")/typing.sh"
PROGRAM="${1:?path of tellwater2}"
PEER="${2:?path of tellwater-peer}"
CLIPBOARD="${3:?path of tw_clipboard_text}"
desktop_setup "$PROGRAM" iconv

printf '[Option]\r\nHandleName=%s\r\n' '受付' | iconv -f UTF-8 -t CP932 >"$INI" || netns_fail "cannot write the settings file"
desktop_xvfb 170

netns_start "$TW_WORK/watch" "$NS_B" tw-b 150 "$PEER" watch --for 140 --kind Tellwater2
expect_line "$TW_WORK/watch" 10 '"event":"Login"' '"MachineName":"tw-b"'
netns_start "$TW_WORK/program.out" "$NS_A" tw-a 120 "$APP/tellwater2"
main="$(wait_window 15 '^Tellwater 2$')" || netns_fail "the main window did not appear: $(cat "$TW_WORK/program.out"*)"
expect_line "$TW_WORK/watch" 10 '"event":"Login"' '"MachineName":"tw-a"' '"HandleName":"受付"'

# 設定(&O) → オプション(&O) from the menu bar.
dialog="$(open_options "$main")" || exit 1

# The handle name has the focus when the dialog opens: replace it and apply (Alt+A).
focus_on "$dialog" || netns_fail "the options dialog never took the focus"
new_name='窓口 二番'
type_checked "$CLIPBOARD" "$new_name" || netns_fail "the handle name could not be typed"
inA xdotool key alt+a
expect_line "$TW_WORK/watch" 15 '"event":"InfoChange"' '"MachineName":"tw-a"' "\"HandleName\":\"$new_name\""
[ "$(window_count '^Tellwater 2 -オプション-$')" -eq 1 ] || netns_fail "Apply closed the dialog"

# The peers hear of the name before the file is written: wait for the group's last key.
for _ in $(seq 1 100); do
    grep -q '^NetworkPortNo=' "$INI" && break
    sleep 0.1
done
iconv -f CP932 -t UTF-8 "$INI" >"$TW_WORK/ini.txt" || netns_fail "the settings file is not CP932"
grep -qxF "HandleName=$new_name"$'\r' "$TW_WORK/ini.txt" || netns_fail "HandleName not written: $(cat "$TW_WORK/ini.txt")"
grep -q '^Absence-Title99=' "$TW_WORK/ini.txt" || netns_fail "Apply did not write the whole option group"

# OK closes it; nothing more goes on the wire for an unchanged dialog.
inA xdotool key alt+o
sleep 1
[ "$(window_count '^Tellwater 2 -オプション-$')" -eq 0 ] || netns_fail "OK did not close the dialog"
[ "$(grep -cF '"event":"InfoChange"' "$TW_WORK/watch")" -eq 1 ] || netns_fail "more than one INFO_CHANGE"
echo "options: all cases passed"
