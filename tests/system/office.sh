#!/usr/bin/env bash
# An office starting at nine: COUNT copies of tellwater-peer (60 unless given, at most
# 200), each in its own namespace on one bridge, start within about a second. Every copy
# must see every other log in; a lost LOGIN or LOGIN_OK would be missing for good, since
# each goes out once. Each copy runs under a memory limit.
# Usage: office.sh TELLWATER-PEER [COUNT]
set -u
source "$(dirname "$0")/netns.sh"
PEER="${1:?path of tellwater-peer}"
COUNT="${2:-60}"
RUN_SECONDS=15
MEMORY_LIMIT=$((512 * 1024 * 1024))
netns_require
command -v prlimit >/dev/null || netns_skip "prlimit is not installed"
[ "$COUNT" -ge 2 ] && [ "$COUNT" -le 200 ] || netns_fail "COUNT must be from 2 to 200"

HUB="twhub$$"
BRIDGE="twbr$$"
office_ns() { echo "two$1x$$"; }

trap netns_cleanup EXIT
trap 'exit 1' INT TERM
TW_WORK="$(mktemp -d)"

netns_add "$HUB" || netns_fail "cannot create the hub namespace"
ip -n "$HUB" link add "$BRIDGE" type bridge || netns_fail "cannot create the bridge"
ip -n "$HUB" link set "$BRIDGE" up
for i in $(seq 1 "$COUNT"); do
    ns="$(office_ns "$i")"
    netns_add "$ns" || netns_fail "cannot create namespace $ns"
    ip link add "twp$i""x$$" netns "$ns" type veth peer name "twq$i""x$$" netns "$HUB" ||
        netns_fail "cannot create the veth pair of copy $i"
    ip -n "$HUB" link set "twq$i""x$$" master "$BRIDGE" up
    ip -n "$ns" addr add "10.99.0.$i/24" dev "twp$i""x$$"
    ip -n "$ns" link set lo up
    ip -n "$ns" link set "twp$i""x$$" up
    ip -n "$ns" route add default dev "twp$i""x$$"
done

name() { printf 'pc%03d' "$1"; }
started=$SECONDS
for i in $(seq 1 "$COUNT"); do
    netns_start "$TW_WORK/$i" "$(office_ns "$i")" "$(name "$i")" $((RUN_SECONDS + 20)) \
        prlimit --as="$MEMORY_LIMIT" -- "$PEER" watch --for "$RUN_SECONDS"
done
echo "$COUNT copies started in $((SECONDS - started)) s" >&2
for pid in "${TW_PIDS[@]}"; do wait "$pid" || netns_fail "a copy ended with status $?"; done
TW_PIDS=()

incomplete=0
for i in $(seq 1 "$COUNT"); do
    seen="$(grep -F '"event":"Login"' "$TW_WORK/$i" | sed -n 's/.*"MachineName":"\(pc[0-9]*\)".*/\1/p' | sort -u)"
    missing="$(comm -23 <(for j in $(seq 1 "$COUNT"); do name "$j"; echo; done | sort -u | sed '/^$/d') \
        <(printf '%s\n' "$seen"))"
    if [ -n "$missing" ]; then
        echo "$(name "$i") never saw: $(echo $missing)" >&2
        incomplete=$((incomplete + 1))
    fi
    ! grep -q '"event":"Error' "$TW_WORK/$i" || netns_fail "$(name "$i") reported an error"
done
[ "$incomplete" -eq 0 ] || netns_fail "$incomplete of $COUNT copies ended with an incomplete table"
echo "PASS: $COUNT copies, every table complete"
