#!/usr/bin/env bash
# Takes a picture of the main window: the program under Xvfb in a namespace, with two
# tellwater-peer copies on the other end (an absent user and a service with a menu).
# Usage: screenshot.sh TELLWATER2 TELLWATER-PEER OUT.png   (needs root, Xvfb, xdotool, import)
set -u
source "$(dirname "$0")/netns.sh"
source "$(dirname "$0")/desktop.sh"
PROGRAM="${1:?path of tellwater2}"
PEER="${2:?path of tellwater-peer}"
OUT="${3:?where to write the PNG}"
case "$OUT" in /*) ;; *) OUT="$PWD/$OUT" ;; esac
desktop_setup "$PROGRAM" import
printf '[Option]\r\nHandleName=%s\r\n' "$(printf '鈴木' | iconv -f UTF-8 -t CP932)" >"$INI"

desktop_xvfb 60
netns_start "$TW_WORK/yamada" "$NS_B" tw-yamada 50 "$PEER" watch --for 45 --kind Tellwater2 --handle '山田' \
    --absent '会議中です'
netns_start "$TW_WORK/service" "$NS_B" tw-gateway 50 "$PEER" watch --for 45 --kind Gateway --handle '受付サービス' \
    --menu
sleep 1
netns_start "$TW_WORK/program" "$NS_A" tw-a 40 "$APP/tellwater2"
win="$(wait_window 10 '^Tellwater 2$')"
[ -n "$win" ] || netns_fail "the main window did not appear"
sleep 2
# The event window opens in the middle of the screen with the logins: keep it behind.
inA xdotool windowraise "$win"
sleep 0.5
inA import -window root "${OUT%.png}-screen.png" 2>/dev/null
inA import -window "$win" "$OUT" || netns_fail "import failed"
echo "wrote $OUT"
