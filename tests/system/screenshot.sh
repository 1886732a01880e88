#!/usr/bin/env bash
# Takes a picture of the main window: the program under Xvfb in a namespace, with two
# tellwater-peer copies on the other end (an absent user and a service with a menu).
# Usage: screenshot.sh TELLWATER2 TELLWATER-PEER OUT.png   (needs root, Xvfb, xdotool, import)
set -u
source "$(dirname "$0")/netns.sh"
PROGRAM="${1:?path of tellwater2}"
PEER="${2:?path of tellwater-peer}"
OUT="${3:?where to write the PNG}"
case "$OUT" in /*) ;; *) OUT="$PWD/$OUT" ;; esac
netns_require
for tool in Xvfb xdotool import; do
    command -v "$tool" >/dev/null || netns_skip "$tool is not installed"
done
netns_setup

mkdir -p "$TW_WORK/app" "$TW_WORK/run"
chmod 700 "$TW_WORK/run"
cp "$PROGRAM" "$TW_WORK/app/tellwater2"
printf '[Option]\r\nHandleName=%s\r\n' "$(printf '鈴木' | iconv -f UTF-8 -t CP932)" >"$TW_WORK/app/Tellwater2.INI"
export XDG_RUNTIME_DIR="$TW_WORK/run"
export DISPLAY=":$((200 + $$ % 500))"
export QT_QPA_PLATFORM=xcb

netns_start "$TW_WORK/xvfb" "$NS_A" tw-a 60 Xvfb "$DISPLAY" -nolisten tcp -screen 0 1024x768x24
for _ in $(seq 1 50); do
    ip netns exec "$NS_A" xdotool getdisplaygeometry >/dev/null 2>&1 && break
    sleep 0.1
done
netns_start "$TW_WORK/yamada" "$NS_B" tw-yamada 50 "$PEER" watch --for 45 --kind Tellwater2 --handle '山田' \
    --absent '会議中です'
netns_start "$TW_WORK/service" "$NS_B" tw-gateway 50 "$PEER" watch --for 45 --kind Gateway --handle '受付サービス' \
    --menu
sleep 1
netns_start "$TW_WORK/program" "$NS_A" tw-a 40 "$TW_WORK/app/tellwater2"
win=""
for _ in $(seq 1 100); do
    win="$(ip netns exec "$NS_A" xdotool search --onlyvisible --name '^Tellwater 2$' 2>/dev/null | head -n 1)"
    [ -n "$win" ] && break
    sleep 0.1
done
[ -n "$win" ] || netns_fail "the main window did not appear"
sleep 2
# The event window opens in the middle of the screen with the logins: keep it behind.
ip netns exec "$NS_A" xdotool windowraise "$win"
sleep 0.5
ip netns exec "$NS_A" import -window root "${OUT%.png}-screen.png" 2>/dev/null
ip netns exec "$NS_A" import -window "$win" "$OUT" || netns_fail "import failed"
echo "wrote $OUT"
