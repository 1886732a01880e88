#!/usr/bin/env bash
# The README's run command as a newcomer types it: scripts/start.sh in a fresh copy of the
# source tree, inside a namespace under Xvfb. It must build both programs, map the main
# window and log in (seen by tellwater-peer on the other side); SIGTERM ends it with a
# LOGOUT.
# Usage: start_script.sh SOURCE-DIR TELLWATER-PEER
set -u
source "$(dirname "$0")/netns.sh"
source "$(dirname "$0")/desktop.sh"
SOURCE="${1:?the source tree}"
PEER="${2:?path of tellwater-peer}"
netns_require
desktop_require
netns_setup
mkdir -p "$TW_WORK/run" && chmod 700 "$TW_WORK/run"
export XDG_RUNTIME_DIR="$TW_WORK/run"
export QT_QPA_PLATFORM=xcb
desktop_xvfb 900

# A copy without any build folder, as a fresh clone has it.
tree="$TW_WORK/tellwater2"
mkdir -p "$tree"
tar -C "$SOURCE" --exclude='./build*' --exclude='./.git' -cf - . | tar -C "$tree" -xf - ||
    netns_fail "cannot copy the source tree"

netns_start "$TW_WORK/watch" "$NS_B" tw-b 900 "$PEER" watch --for 890 --kind Tellwater2
expect_line "$TW_WORK/watch" 10 '"event":"Login"' '"MachineName":"tw-b"'

# timeout's own pid, so that SIGTERM reaches start.sh, which has become the program.
timeout -k 5 800 ip netns exec "$NS_A" unshare --uts -- sh -c 'hostname tw-a && exec bash "$0"' \
    "$tree/scripts/start.sh" >"$TW_WORK/start.out" 2>&1 &
START_PID=$!
TW_PIDS+=("$START_PID")

win="$(wait_start_window "$START_PID" "$TW_WORK/start.out")" || exit 1
expect_line "$TW_WORK/watch" 15 '"event":"Login"' '"MachineName":"tw-a"' '"IPAddress":"10.99.0.1"'
[ -x "$tree/build/shell/tellwater2" ] || netns_fail "build/shell/tellwater2 is missing"
[ -x "$tree/build/tools/peer/tellwater-peer" ] || netns_fail "start.sh did not build tellwater-peer"

kill -TERM "$START_PID"
deadline=$((SECONDS + 15))
while kill -0 "$START_PID" 2>/dev/null && [ "$SECONDS" -le "$deadline" ]; do sleep 0.1; done
kill -0 "$START_PID" 2>/dev/null && netns_fail "start.sh did not end on SIGTERM"
wait "$START_PID"
rc=$?
[ "$rc" -eq 0 ] || netns_fail "start.sh ended with status $rc on SIGTERM: $(tail -n 20 "$TW_WORK/start.out")"
expect_line "$TW_WORK/watch" 10 '"event":"Logout"' '"MachineName":"tw-a"'
echo "start_script: start.sh built both programs, showed the main window, logged in and out"
