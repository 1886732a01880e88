#!/usr/bin/env bash
# Real-socket figures of the engine on the Qt host, each against a plain-socket floor
# measured in the same run, inside two network namespaces (needs root):
#  1. receive rate: a blaster in namespace A sends COUNT one-datagram packets into the
#     socket buffer of a receiver in namespace B, which then drains them: a plain recvfrom
#     loop, then the engine (three rounds each);
#  2. round trip: MESSAGE -> MESSAGE_OK against tellwater-peer watch in B, and a plain
#     UDP echo between the same namespaces.
# Usage: socket_bench.sh TW_SOCKET_BENCH TELLWATER-PEER [COUNT] [ROUNDTRIPS]
set -u
source "$(dirname "$0")/../tests/system/netns.sh"
BENCH="${1:?path of tw_socket_bench}"
PEER="${2:?path of tellwater-peer}"
COUNT="${3:-20000}"
TRIPS="${4:-2000}"
PORT=51200
netns_require
netns_setup

field() { sed -n "s/.* $1=\([0-9.]*\).*/\1/p" "$2"; }
median() { sort -g | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }

# receive MODE EXTRA... -> one output file per round
receive() {
    local out="$1"
    shift
    netns_start "$out" "$NS_B" tw-b 60 "$BENCH" "$@"
    expect_line "$out" 10 ready
    netns_run "$NS_A" tw-a 60 "$BENCH" blast "$IP_B" "$PORT" "$COUNT" "$KIND" >>"$TW_WORK/blasts"
    touch "$TW_WORK/gate"
    wait "${TW_PIDS[-1]}"
    rm -f "$TW_WORK/gate"
}

for KIND in info message; do
    : >"$TW_WORK/floor.$KIND"
    : >"$TW_WORK/engine.$KIND"
    for round in 1 2 3; do
        receive "$TW_WORK/f$round" floor-recv "$PORT" "$COUNT" "$TW_WORK/gate"
        cat "$TW_WORK/f$round" >>"$TW_WORK/floor.$KIND"
        receive "$TW_WORK/e$round" engine-recv "$PORT" "$COUNT" "$TW_WORK/gate"
        cat "$TW_WORK/e$round" >>"$TW_WORK/engine.$KIND"
    done
    floorRate="$(field rate "$TW_WORK/floor.$KIND" | median)"
    engineRate="$(field rate "$TW_WORK/engine.$KIND" | median)"
    echo "receive ($KIND packets, $COUNT per round, median of 3):"
    echo "  floor  (recvfrom loop)  handled: $(field handled "$TW_WORK/floor.$KIND" | tr '\n' ' ') rate ${floorRate}/s"
    echo "  engine (Qt host)        handled: $(field handled "$TW_WORK/engine.$KIND" | tr '\n' ' ') rate ${engineRate}/s"
    awk -v e="$engineRate" -v f="$floorRate" 'BEGIN {printf "  engine / floor = %.2f\n", e / f}'
done
echo "  blaster send rates: $(field rate "$TW_WORK/blasts" | tr '\n' ' ')"

# Round trips.
netns_start "$TW_WORK/echo" "$NS_B" tw-b 60 "$BENCH" echo 51300 5
expect_line "$TW_WORK/echo" 10 ready
netns_run "$NS_A" tw-a 60 "$BENCH" floor-rtt "$IP_B" 51300 "$TRIPS" >"$TW_WORK/frtt"
netns_start "$TW_WORK/watch" "$NS_B" tw-b 120 "$PEER" watch --for 100
expect_line "$TW_WORK/watch" 10 '"MachineName":"tw-b"'
netns_run "$NS_A" tw-a 100 "$BENCH" engine-rtt tw-b "$TRIPS" >"$TW_WORK/ertt"
floorRtt="$(field median_us "$TW_WORK/frtt")"
engineRtt="$(field median_us "$TW_WORK/ertt")"
echo "round trip ($TRIPS each):"
echo "  floor  (UDP echo)              median ${floorRtt} us, mean $(field mean_us "$TW_WORK/frtt") us, $(field count "$TW_WORK/frtt") answered"
echo "  engine (MESSAGE -> MESSAGE_OK) median ${engineRtt} us, mean $(field mean_us "$TW_WORK/ertt") us, $(field count "$TW_WORK/ertt") confirmed"
awk -v e="$engineRtt" -v f="$floorRtt" 'BEGIN {printf "  engine / floor = %.2f\n", e / f}'
