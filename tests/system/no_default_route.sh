#!/usr/bin/env bash
# A LAN without a gateway: each namespace has only the route of its own subnet, so the
# routing table alone cannot send to 255.255.255.255. The LOGIN must still go out of the
# interface that holds the own address, the LOGIN_OK come back, and a message be confirmed.
# Usage: no_default_route.sh TELLWATER-PEER
set -u
source "$(dirname "$0")/netns.sh"
PEER="${1:?path of tellwater-peer}"
netns_require
TW_NO_DEFAULT_ROUTE=1
netns_setup

for ns in "$NS_A" "$NS_B"; do
    [ -z "$(ip -n "$ns" route show default)" ] || netns_fail "$ns has a default route"
done

netns_start "$TW_WORK/b" "$NS_B" tw-b 40 "$PEER" watch --for 30
expect_line "$TW_WORK/b" 10 '"event":"Login"' '"MachineName":"tw-b"' '"IPAddress":"10.99.0.2"'

# A's LOGIN reaches B, and B's LOGIN_OK puts B into A's table.
runA() { netns_run "$NS_A" tw-a 30 "$PEER" "$@"; }
runA peers --wait 2 --json >"$TW_WORK/peers" 2>"$TW_WORK/peers.err" ||
    netns_fail "peers failed: $(cat "$TW_WORK/peers.err")"
expect_line "$TW_WORK/b" 5 '"event":"Login"' '"MachineName":"tw-a"' '"IPAddress":"10.99.0.1"'
has_line "$TW_WORK/peers" '"MachineName":"tw-b","IPAddress":"10.99.0.2"' ||
    netns_fail "A's table lacks tw-b: $(cat "$TW_WORK/peers")"

# A message goes out and its confirmation comes back.
id="$(runA send tw-b 'ゲートウェイなし' --timeout 10 2>"$TW_WORK/send.err")"
rc=$?
[ "$rc" -eq 0 ] || netns_fail "send ended with status $rc: $(cat "$TW_WORK/send.err")"
expect_line "$TW_WORK/b" 5 '"event":"Message"' "\"MessageID\":\"$id\"" '"Message":"ゲートウェイなし"'
echo "PASS"
