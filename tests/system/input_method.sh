#!/usr/bin/env bash
# Japanese typed through a real input method, Mozc on ibus or on fcitx5, under Xvfb with
# openbox and a jp106 keyboard, the program run by an ordinary user (Mozc's server
# refuses root) on a session bus of its own. Romaji typed into the send window and
# committed with Enter reach the peer as the hiragana exactly (the Enter commits, it
# neither sends nor breaks the line); in the options dialog the handle name takes the
# input method's text, and the event page's seconds field, typed "30" with the input
# method still on, is stored as 30.
# Usage: input_method.sh ibus|fcitx5 TELLWATER2 TELLWATER-PEER TW_CLIPBOARD_TEXT
set -u
source "$(dirname "$0")/netns.sh"
source "$(dirname "$0")/desktop.sh"
IM="${1:?ibus or fcitx5}"
PROGRAM="${2:?path of tellwater2}"
PEER="${3:?path of tellwater-peer}"
CLIPBOARD="${4:?path of tw_clipboard_text}"
netns_require
desktop_require xprop openbox setxkbmap dbus-run-session setpriv iconv
case "$IM" in
    ibus)
        desktop_require ibus-daemon ibus
        [ -x /usr/lib/ibus-mozc/ibus-engine-mozc ] || netns_skip "ibus-mozc is not installed"
        ;;
    fcitx5)
        desktop_require fcitx5 dbus-send
        [ -n "$(find /usr/lib -path '*/fcitx5/fcitx5-mozc.so' -print -quit)" ] || netns_skip "fcitx5-mozc is not installed"
        [ -n "$(find /usr/lib -path '*/qt6/plugins/platforminputcontexts/libfcitx5platforminputcontextplugin.so' -print -quit)" ] ||
            netns_skip "fcitx5-frontend-qt6 is not installed"
        ;;
    *) netns_fail "unknown input method framework $IM" ;;
esac
netns_setup
mkdir -m 700 "$TW_WORK/run"
export XDG_RUNTIME_DIR="$TW_WORK/run"  # the test's own X clients

# The user's side lives in a folder that user can reach, whatever the mode of the
# build tree: the program's own folder (its settings beside it), HOME and the runtime
# folder belong to the user; the test's scratch folder only lets it pass.
TEST_UID=65534
TEST_GID="$(id -g "$TEST_UID")"
chmod 711 "$TW_WORK"
U="$TW_WORK/user"
mkdir -p "$U/app" "$U/home" "$U/run"
cp "$PROGRAM" "$U/app/tellwater2"
chmod 755 "$U" "$U/app/tellwater2"
chown "$TEST_UID:$TEST_GID" "$U/app" "$U/home" "$U/run"
chmod 700 "$U/app" "$U/home" "$U/run"
INI="$U/app/Tellwater2.INI"
# Seconds that the field below is typed over; the handle sorts after the peer's.
printf '[Option]\r\nHandleName=zz-self\r\nEventAutoClose=1\r\nEventAutoCloseTime=987\r\n' >"$INI"
chown "$TEST_UID:$TEST_GID" "$INI"
chmod 600 "$INI"

desktop_xvfb 170
inA setxkbmap -model jp106 -layout jp || netns_fail "setxkbmap could not set the jp106 keyboard"
bg_in "$TW_WORK/wm.out" "$NS_A" tw-a 165 openbox --sm-disable
wait_window_manager openbox

bg_in "$TW_WORK/watch" "$NS_B" tw-b 160 "$PEER" watch --for 155 --kind Tellwater2 --handle aa-peer
expect_line "$TW_WORK/watch" 10 '"event":"Login"' '"MachineName":"tw-b"'

# The user's session: a session bus, the input method with Mozc, then the program with
# Qt's module for it. It runs in a PID namespace of its own, so that ending it ends every
# daemon it started (Mozc's server detaches).
if [ "$IM" = ibus ]; then
    cat >"$U/session.sh" <<'EOF'
set -u
say() { echo "session: $*"; }
ibus-daemon --panel=disable --emoji-extension=disable --cache=none --address="unix:path=$XDG_RUNTIME_DIR/ibus" &
# Qt's ibus plugin reads the address file that IBUS_ADDRESS_FILE names (not IBUS_ADDRESS);
# the ibus command honours it too.
for _ in $(seq 1 100); do
    IBUS_ADDRESS_FILE="$(ls "$XDG_CONFIG_HOME"/ibus/bus/* 2>/dev/null | head -n 1)"
    export IBUS_ADDRESS_FILE
    [ -n "$IBUS_ADDRESS_FILE" ] && ibus list-engine >/dev/null 2>&1 && break
    sleep 0.1
done
[ -n "$IBUS_ADDRESS_FILE" ] || { say "ibus-daemon wrote no address file"; exit 1; }
for _ in $(seq 1 50); do
    ibus engine mozc-jp 2>/dev/null && [ "$(ibus engine 2>/dev/null)" = mozc-jp ] && break
    sleep 0.2
done
[ "$(ibus engine 2>/dev/null)" = mozc-jp ] || { say "ibus did not take the Mozc engine"; exit 1; }
say "input method ready"
QT_IM_MODULE=ibus "$TW_APP/tellwater2"
say "the program ended with status $?"
EOF
    # Mozc as it comes: off when a window gets the keyboard, until 半角/全角 turns it on.
    mkdir -p "$U/home/.config/mozc"
    printf '%s\n' 'engines {' '  name : "mozc-jp"' '  longname : "Mozc"' '  layout : "default"' '  layout_variant : ""' \
        '  layout_option : ""' '  rank : 80' '}' 'active_on_launch: False' >"$U/home/.config/mozc/ibus_config.textproto"
else
    cat >"$U/session.sh" <<'EOF'
set -u
say() { echo "session: $*"; }
fcitx5 --disable=wayland,waylandim,xim,ibusfrontend,fcitx4frontend,notificationitem,kimpanel &
# Asked whether fcitx5 holds its name (a call to the name itself would have the bus
# start a second one).
owned() {
    dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.NameHasOwner string:org.fcitx.Fcitx5 2>/dev/null | grep -q 'boolean true'
}
for _ in $(seq 1 100); do
    owned && break
    sleep 0.1
done
owned || { say "fcitx5 did not come up on the session bus"; exit 1; }
say "input method ready"
QT_IM_MODULE=fcitx "$TW_APP/tellwater2"
say "the program ended with status $?"
EOF
    # One group: the Japanese keyboard, and Mozc, which 半角/全角 switches to; as with
    # ibus, one state for all windows.
    mkdir -p "$U/home/.config/fcitx5"
    printf '%s\n' '[Groups/0]' 'Name=Default' 'Default Layout=jp' 'DefaultIM=mozc' '' '[Groups/0/Items/0]' \
        'Name=keyboard-jp' 'Layout=' '' '[Groups/0/Items/1]' 'Name=mozc' 'Layout=' '' '[GroupOrder]' '0=Default' \
        >"$U/home/.config/fcitx5/profile"
    printf '%s\n' '[Behavior]' 'ShareInputState=All' >"$U/home/.config/fcitx5/config"
fi
chown -R "$TEST_UID:$TEST_GID" "$U/home/.config"
# The session bus listens in the runtime folder, not in /tmp, so that no socket outlives it.
sed 's|<listen>[^<]*</listen>|<listen>unix:dir='"$U/run"'</listen>|' /usr/share/dbus-1/session.conf >"$U/bus.conf"
grep -q "unix:dir=$U/run" "$U/bus.conf" || netns_fail "the session bus configuration has no listen line to replace"
chmod 644 "$U/session.sh" "$U/bus.conf"
bg_in "$TW_WORK/session.out" "$NS_A" tw-a 150 unshare --pid --fork --kill-child=SIGKILL --mount-proc \
    setpriv --reuid="$TEST_UID" --regid="$TEST_GID" --clear-groups \
    env -i PATH=/usr/bin:/bin HOME="$U/home" XDG_CONFIG_HOME="$U/home/.config" XDG_RUNTIME_DIR="$U/run" \
    DISPLAY="$DISPLAY" QT_QPA_PLATFORM=xcb LANG=C.UTF-8 TW_APP="$U/app" \
    dbus-run-session --config-file="$U/bus.conf" -- bash "$U/session.sh"
expect_line "$TW_WORK/session.out" 20 'session: input method ready'
MAIN="$(wait_window 15 '^Tellwater 2$')" || netns_fail "the main window did not appear: $(cat "$TW_WORK/session.out")"
expect_line "$TW_WORK/watch" 10 '"event":"Login"' '"MachineName":"tw-a"' '"HandleName":"zz-self"'

# field_text: the focused edit's whole text, through the clipboard.
field_text() {
    inA xdotool key ctrl+a ctrl+c
    sleep 0.2
    inA "$CLIPBOARD"
}
# wait_field TEXT: the focused edit comes to hold TEXT (the input method answers
# asynchronously); FIELD is what it held last.
wait_field() {
    local _
    for _ in $(seq 1 20); do
        FIELD="$(field_text)"
        [ "$FIELD" = "$1" ] && return 0
        sleep 0.2
    done
    return 1
}

# im_on: turns the input method on for the focused memo as a user does, with 半角/全角
# (it may take a moment to attach to a new window), and leaves the memo empty. A probe,
# "ka" and Enter, tells: on, it commits か; off, the memo holds "ka".
im_on() {
    local _ i
    for _ in 1 2 3 4 5; do
        inA xdotool key Zenkaku_Hankaku
        inA xdotool type --delay 60 ka
        inA xdotool key Return
        for i in $(seq 1 10); do
            FIELD="$(field_text)"
            [ "$FIELD" = か ] || [ "$FIELD" = ka ] && break
            sleep 0.2
        done
        inA xdotool key ctrl+a BackSpace
        [ "$FIELD" = か ] && return 0
    done
    return 1
}

# --- The send window: a click on the list's empty part and Home select the peer's row
# (the first by handle), then メッセージ(&M) → メッセージ送信(&S).
SEND='^Tellwater 2 -メッセージ送信-$'
send=""
for _ in $(seq 1 5); do
    focus_on "$MAIN" || netns_fail "the main window never took the keyboard"
    eval "$(inA xdotool getwindowgeometry --shell "$MAIN")"
    inA xdotool mousemove --window "$MAIN" $((WIDTH / 2)) $((HEIGHT * 2 / 3)) click 1
    inA xdotool key Home alt+m
    sleep 0.3
    inA xdotool key s
    send="$(wait_window 3 "$SEND")" && break
    inA xdotool key Escape Escape
done
[ -n "$send" ] || netns_fail "the menu did not open the send window"
focus_on "$send" || netns_fail "the send window never took the keyboard"
im_on || netns_fail "半角/全角 never turned the input method on in the send window: the probe gave '$FIELD'"
# Enter commits the hiragana unconverted.
inA xdotool type --delay 60 konnnichiha
inA xdotool key Return
wait_field 'こんにちは' || netns_fail "the send window holds '$FIELD', not the committed こんにちは"
inA xdotool key alt+s
expect_line "$TW_WORK/watch" 15 '"event":"Message"' '"MachineName":"tw-a"' '"Message":"こんにちは"'
echo "send window: the peer received こんにちは"

# --- The options dialog: 設定(&O) → オプション(&O); the handle name has the keyboard.
dialog="$(open_options "$MAIN")" || exit 1
focus_on "$dialog" || netns_fail "the options dialog never took the keyboard"
wait_field zz-self || netns_fail "the handle name does not have the keyboard: '$FIELD'"
# The input method is still on (its state is shared by all windows): the handle name
# takes its hiragana, and Enter commits it (without the input method, Enter there is OK).
inA xdotool type --delay 60 yamada
inA xdotool key Return
wait_field 'やまだ' || netns_fail "the handle name holds '$FIELD', not the committed やまだ"

# The event page: Ctrl+Tab twice, the second from the absence page's button (its list of
# kinds, which has the keyboard first, keeps Ctrl+Tab); then Tab until the seconds field
# (987) has the keyboard.
inA xdotool key ctrl+Tab
sleep 0.5
inA xdotool key Tab
sleep 0.5
inA xdotool key ctrl+Tab
sleep 0.5
found=0
for _ in $(seq 1 20); do
    inA xdotool key Tab
    sleep 0.1
    [ "$(field_text)" = 987 ] && { found=1; break; }
done
[ "$found" = 1 ] || netns_fail "Tab never reached the seconds field"
# Enter: where the input method composes, it commits (３０, which Apply refuses) and OK
# follows; where the field takes none, Enter itself is OK.
inA xdotool type --delay 60 30
inA xdotool key Return
seconds="30 (Enter closed the dialog)"
for _ in $(seq 1 20); do
    [ "$(window_count '^Tellwater 2 -オプション-$')" -eq 0 ] && break
    sleep 0.1
done
if [ "$(window_count '^Tellwater 2 -オプション-$')" -ne 0 ]; then
    wait_field 30
    seconds="$FIELD"
    inA xdotool key alt+o
fi
for _ in $(seq 1 100); do
    [ "$(window_count '^Tellwater 2 -オプション-$')" -eq 0 ] && break
    sleep 0.1
done
[ "$(window_count '^Tellwater 2 -オプション-$')" -eq 0 ] ||
    netns_fail "OK did not close the dialog (a box refuses the settings?): the seconds field held '$seconds'"
for _ in $(seq 1 100); do
    grep -q '^EventAutoCloseTime=30' "$INI" && break
    sleep 0.1
done
iconv -f CP932 -t UTF-8 "$INI" >"$TW_WORK/ini.txt" || netns_fail "the settings file is not CP932"
grep -qx $'EventAutoCloseTime=30\r' "$TW_WORK/ini.txt" ||
    netns_fail "the seconds field held '$seconds'; the file has $(grep EventAutoCloseTime "$TW_WORK/ini.txt")"
grep -qx $'HandleName=やまだ\r' "$TW_WORK/ini.txt" || netns_fail "the handle name was not stored: $(grep HandleName "$TW_WORK/ini.txt")"
echo "options: the seconds field stored 30, the handle name やまだ"
echo "input method ($IM): all cases passed"
