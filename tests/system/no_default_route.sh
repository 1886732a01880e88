#!/usr/bin/env bash
# Hosts whose routing table cannot send the limited broadcast where the peers are:
#  1. a LAN without a gateway: each namespace has only the route of its own subnet, so
#     the routing table alone cannot send to 255.255.255.255;
#  2. a host whose default route leaves through another interface (as a tunnel would
#     take it), so the routing table sends 255.255.255.255 there, away from the LAN.
# Either way the LOGIN must go out of the interface that holds the own address, the
# LOGIN_OK come back, and a message be confirmed by the broadcast MESSAGE_OK.
# Usage: no_default_route.sh TELLWATER-PEER
set -u
source "$(dirname "$0")/netns.sh"
PEER="${1:?path of tellwater-peer}"
netns_require
TW_NO_DEFAULT_ROUTE=1
netns_setup

runA() { netns_run "$NS_A" tw-a 30 "$PEER" "$@"; }

# check_segment NAME: B's peer starts; A sees B's LOGIN, B A's; a message is confirmed.
check_segment() {
    local out="$TW_WORK/b.$1" id rc
    netns_start "$out" "$NS_B" tw-b 40 "$PEER" watch --for 30
    expect_line "$out" 10 '"event":"Login"' '"MachineName":"tw-b"' '"IPAddress":"10.99.0.2"'

    # A's LOGIN reaches B, and B's LOGIN_OK puts B into A's table.
    runA peers --wait 2 --json >"$TW_WORK/peers" 2>"$TW_WORK/peers.err" ||
        netns_fail "$1: peers failed: $(cat "$TW_WORK/peers.err")"
    expect_line "$out" 5 '"event":"Login"' '"MachineName":"tw-a"' '"IPAddress":"10.99.0.1"'
    has_line "$TW_WORK/peers" '"MachineName":"tw-b","IPAddress":"10.99.0.2"' ||
        netns_fail "$1: A's table lacks tw-b: $(cat "$TW_WORK/peers")"

    # A message goes out and its confirmation, a broadcast, comes back.
    id="$(runA send tw-b 'ゲートウェイなし' --timeout 10 2>"$TW_WORK/send.err")"
    rc=$?
    [ "$rc" -eq 0 ] || netns_fail "$1: send ended with status $rc: $(cat "$TW_WORK/send.err")"
    expect_line "$out" 5 '"event":"Message"' "\"MessageID\":\"$id\"" '"Message":"ゲートウェイなし"'
    kill "${TW_PIDS[-1]}" 2>/dev/null
    wait "${TW_PIDS[-1]}" 2>/dev/null
}

for ns in "$NS_A" "$NS_B"; do
    [ -z "$(ip -n "$ns" route show default)" ] || netns_fail "$ns has a default route"
done
check_segment "no gateway"

# B's default route now goes into a second link that holds no address and leads nowhere.
ip -n "$NS_B" link add "twd$$a" type veth peer name "twd$$b" || netns_fail "cannot create the second link"
ip -n "$NS_B" link set "twd$$a" up
ip -n "$NS_B" link set "twd$$b" up
ip -n "$NS_B" route add default dev "twd$$a"
ip -n "$NS_B" route get 255.255.255.255 | grep -q "dev twd$$a" ||
    netns_fail "the limited broadcast is not routed into the second link: $(ip -n "$NS_B" route get 255.255.255.255)"
check_segment "default route elsewhere"
echo "PASS"
