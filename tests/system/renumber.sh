#!/usr/bin/env bash
# The program while its own address changes under it (renumbered by DHCP, a laptop that
# moved to another network): a peer's LOGIN right after the change is answered, the
# program takes up the new address and tells the peers, and a message to it is
# confirmed. The program runs under Xvfb in namespace A; the peers are in B.
# Usage: renumber.sh TELLWATER2 TELLWATER-PEER
set -u
source "$(dirname "$0")/netns.sh"
source "$(dirname "$0")/desktop.sh"
PROGRAM="${1:?path of tellwater2}"
PEER="${2:?path of tellwater-peer}"
desktop_setup "$PROGRAM"
desktop_xvfb 110
DEV_A="twv$$a"
DEV_B="twv$$b"

netns_start "$TW_WORK/watch" "$NS_B" tw-b 100 "$PEER" watch --for 90 --kind Tellwater2
expect_line "$TW_WORK/watch" 10 '"event":"Login"' '"MachineName":"tw-b"'
bg_in "$TW_WORK/program.out" "$NS_A" tw-a 90 "$APP/tellwater2"
PROGRAM_PID=$BG_PID
expect_line "$TW_WORK/watch" 20 '"event":"Login"' '"MachineName":"tw-a"' '"IPAddress":"10.99.0.1"'

# Another subnet, as on another network: the old address and its subnet are gone from A.
# B takes an address there too and keeps its old one.
ip -n "$NS_A" addr del "$IP_A/24" dev "$DEV_A" || netns_fail "cannot remove A's address"
ip -n "$NS_A" addr add 10.99.1.1/24 dev "$DEV_A" || netns_fail "cannot give A its new address"
ip -n "$NS_A" route replace default dev "$DEV_A"
ip -n "$NS_B" addr add 10.99.1.2/24 dev "$DEV_B" || netns_fail "cannot give B a second address"

# A LOGIN soon after, once the second for which the program keeps its last look at the
# routing table has passed: the answer still leaves, from wherever the table now sends it.
sleep 1.5
netns_run "$NS_B" tw-c 20 "$PEER" peers --wait 3 --json >"$TW_WORK/peers" 2>"$TW_WORK/peers.err" ||
    netns_fail "peers failed: $(cat "$TW_WORK/peers.err")"
has_line "$TW_WORK/peers" '"MachineName":"tw-a"' ||
    netns_fail "the program did not answer a LOGIN after its address changed: $(cat "$TW_WORK/peers")"

# The program takes up its new address and announces it to the peers that list it.
expect_line "$TW_WORK/watch" 20 '"MachineName":"tw-a"' '"IPAddress":"10.99.1.1"'
netns_run "$NS_B" tw-c 20 "$PEER" peers --wait 3 --json >"$TW_WORK/peers" 2>"$TW_WORK/peers.err" ||
    netns_fail "peers failed: $(cat "$TW_WORK/peers.err")"
has_line "$TW_WORK/peers" '"MachineName":"tw-a","IPAddress":"10.99.1.1"' ||
    netns_fail "a later LOGIN was not answered from the new address: $(cat "$TW_WORK/peers")"

# A message to the new address is taken and confirmed.
netns_run "$NS_B" tw-c 30 "$PEER" send tw-a "移転しました" --timeout 10 >/dev/null 2>"$TW_WORK/send.err" ||
    netns_fail "a message to the renumbered program was not confirmed: $(cat "$TW_WORK/send.err")"

kill -TERM "$PROGRAM_PID"
wait_exit "$PROGRAM_PID" 10 || netns_fail "the program did not end on SIGTERM"
expect_line "$TW_WORK/watch" 10 '"event":"Logout"' '"MachineName":"tw-a"'
echo "PASS"
