#!/usr/bin/env bash
# The program in a folder every user may write (mode 1777): another user plants the
# settings and a link in the log's place, pointing at a file of the victim's. The
# program keeps its files in the victim's own configuration folder instead: the planted
# settings are not taken, a received message is logged there, and nothing is written
# through the link or into the open folder.
# Usage: own_files.sh TELLWATER2 TELLWATER-PEER
set -u
source "$(dirname "$0")/netns.sh"
source "$(dirname "$0")/desktop.sh"
PROGRAM="${1:?path of tellwater2}"
PEER="${2:?path of tellwater-peer}"
desktop_setup "$PROGRAM" setpriv iconv
ATTACKER=(setpriv --reuid=65534 --regid=65534 --clear-groups)

chmod 711 "$TW_WORK"
SHARED="$TW_WORK/shared"
mkdir -p "$SHARED" && chmod 1777 "$SHARED"
cp "$PROGRAM" "$SHARED/tellwater2"
VICTIM="$TW_WORK/victim"
mkdir -p "$VICTIM" && chmod 700 "$VICTIM"
printf 'export PATH\n' >"$VICTIM/bashrc"
BEFORE="$(sha256sum <"$VICTIM/bashrc")"
"${ATTACKER[@]}" sh -c 'printf "[Option]\r\nHandleName=PWNED\r\nCustomizeLog=1\r\n" >"$0/Tellwater2.INI" &&
    chmod 666 "$0/Tellwater2.INI" && ln -s "$1" "$0/Tellwater2.LOG"' "$SHARED" "$VICTIM/bashrc" ||
    netns_fail "cannot plant the files"
PLANTED="$(sha256sum <"$SHARED/Tellwater2.INI")"

# The victim's own settings, with logging on.
CONFIG="$TW_WORK/config"
mkdir -p "$CONFIG/Tellwater2" && chmod 700 "$CONFIG/Tellwater2"
printf '[Option]\r\nHandleName=victim\r\nCustomizeLog=1\r\n' >"$CONFIG/Tellwater2/Tellwater2.INI"

desktop_xvfb 80
netns_start "$TW_WORK/watch" "$NS_B" tw-b 70 "$PEER" watch --for 60 --kind Tellwater2
expect_line "$TW_WORK/watch" 10 '"event":"Login"' '"MachineName":"tw-b"'
bg_in "$TW_WORK/program.out" "$NS_A" tw-a 60 env HOME="$VICTIM" XDG_CONFIG_HOME="$CONFIG" "$SHARED/tellwater2"
PROGRAM_PID=$BG_PID
wait_window 15 '^Tellwater 2$' >/dev/null || netns_fail "the main window did not appear: $(cat "$TW_WORK/program.out")"
expect_line "$TW_WORK/watch" 10 '"event":"Login"' '"MachineName":"tw-a"'
has_line "$TW_WORK/watch" '"MachineName":"tw-a"' 'PWNED' && netns_fail "the planted handle name was taken"
grep -F '"MachineName":"tw-a"' "$TW_WORK/watch" | grep -qF '"HandleName":"victim"' ||
    netns_fail "the victim's own settings were not taken: $(grep -F tw-a "$TW_WORK/watch")"

netns_run "$NS_B" tw-b 20 "$PEER" send tw-a "hi export RT3_PWNED=yes #" --timeout 10 >/dev/null ||
    netns_fail "the message was not confirmed"
OWN_LOG="$CONFIG/Tellwater2/Tellwater2.LOG"
for _ in $(seq 1 50); do grep -q 'RT3_PWNED' "$OWN_LOG" 2>/dev/null && break; sleep 0.1; done
grep -q 'RT3_PWNED' "$OWN_LOG" || netns_fail "the message was not logged in the victim's own folder"
[ "$(stat -c '%a' "$OWN_LOG")" = 600 ] || netns_fail "log mode $(stat -c '%a' "$OWN_LOG")"
kill -TERM "$PROGRAM_PID"
wait_exit "$PROGRAM_PID" 10 || netns_fail "the program did not end on SIGTERM"

[ "$(sha256sum <"$VICTIM/bashrc")" = "$BEFORE" ] || netns_fail "written through the link: $(cat "$VICTIM/bashrc")"
[ -L "$SHARED/Tellwater2.LOG" ] || netns_fail "the planted link was replaced"
[ "$(sha256sum <"$SHARED/Tellwater2.INI")" = "$PLANTED" ] || netns_fail "the planted settings were changed"
extra="$(ls -A "$SHARED" | grep -v -x -e tellwater2 -e Tellwater2.INI -e Tellwater2.LOG)"
[ -z "$extra" ] || netns_fail "the program wrote into the open folder: $extra"
echo "own_files: all cases passed"
