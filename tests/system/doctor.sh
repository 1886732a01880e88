#!/usr/bin/env bash
# `tellwater-peer doctor` on namespaces made to show one fault each, and on a clean LAN.
# Usage: doctor.sh TELLWATER-PEER TW_PORT_HOLDER CASE
#   firewall          nftables drop UDP 51000: the rule and its table are named; a drop
#                     policy is named; an accept rule clears it
#   port              a program holds the port without sharing; another user's copy
#                     holds it (seen by root, and unreadable to an ordinary user)
#   same_name         two peers of one machine name, and one on another subnet
#   no_default_route  a LAN without a gateway: works, and says how the broadcast leaves
#   clean_lan         three peers on one switch: all listed, exit 0
set -u
source "$(dirname "$0")/netns.sh"
PEER="${1:?path of tellwater-peer}"
HOLDER="${2:?path of tw_port_holder}"
CASE="${3:?case}"
if [ "${CI:-}" = true ]; then
    # In CI every case must run.
    netns_skip() { netns_fail "cannot run here: $*"; }
fi
netns_require

# expect_json FILE TEXT...: one line of the doctor's JSON output holds every TEXT.
expect_json() {
    local file="$1"
    shift
    has_line "$file" "$@" || {
        echo "--- $file:" >&2
        cat "$file" >&2
        [ -f "$file.err" ] && cat "$file.err" >&2
        netns_fail "no finding with: $*"
    }
}

# doctor OUT STATUS NS HOST ARGS...: runs doctor, which must end with STATUS.
doctor() {
    local out="$1" want="$2" ns="$3" host="$4" rc
    shift 4
    netns_run "$ns" "$host" 40 "$PEER" doctor "$@" >"$out" 2>"$out.err"
    rc=$?
    [ "$rc" -eq "$want" ] || {
        cat "$out" "$out.err" >&2
        netns_fail "doctor $* ended with status $rc, not $want"
    }
}

# peer_in NS HOST ARGS...: a watching peer, logged in before this returns.
peer_in() {
    local ns="$1" host="$2" out="$TW_WORK/peer.$2.$RANDOM"
    shift 2
    netns_start "$out" "$ns" "$host" 60 "$PEER" watch --for 50 "$@"
    expect_line "$out" 10 '"event":"Login"' "\"MachineName\":\"$host\""
}

case "$CASE" in
firewall)
    command -v nft >/dev/null || netns_skip "nft (nftables) is not installed"
    netns_setup
    peer_in "$NS_B" tw-b
    ip netns exec "$NS_A" nft -f - <<'NFT' || netns_fail "cannot load the rules"
table inet twtest {
    chain input {
        type filter hook input priority 0; policy accept;
        ct state established,related accept
        iifname "lo" accept
        udp dport 51000 counter drop
    }
}
NFT
    doctor "$TW_WORK/drop" 4 "$NS_A" tw-a --json --for 1
    expect_json "$TW_WORK/drop" '"code":"firewall-rule-drops"' '"table":"inet twtest"' '"chain":"input"' \
        '"rule":"udp dport 51000 counter drop"' '"command":"sudo nft insert rule inet twtest input udp dport 51000 accept"'
    expect_json "$TW_WORK/drop" '"code":"own-broadcast-lost"'
    expect_json "$TW_WORK/drop" '"code":"no-answer"'
    # The text output names the rule and the table too, in both languages.
    doctor "$TW_WORK/drop.txt" 4 "$NS_A" tw-a --for 0
    has_line "$TW_WORK/drop.txt" '[問題 PROBLEM] firewall:' 'inet twtest' 'udp dport 51000 counter drop' ||
        netns_fail "the text output does not name the rule: $(cat "$TW_WORK/drop.txt")"
    has_line "$TW_WORK/drop.txt" 'table inet twtest drops UDP 51000' ||
        netns_fail "no English line names the table: $(cat "$TW_WORK/drop.txt")"

    # A drop policy without a rule for the port.
    ip netns exec "$NS_A" nft flush ruleset
    ip netns exec "$NS_A" nft -f - <<'NFT' || netns_fail "cannot load the rules"
table ip twpolicy {
    chain in {
        type filter hook input priority 0; policy drop;
        tcp dport 22 accept
    }
}
NFT
    doctor "$TW_WORK/policy" 4 "$NS_A" tw-a --json --for 1
    expect_json "$TW_WORK/policy" '"code":"firewall-policy-drops"' '"table":"ip twpolicy"' '"chain":"in"'

    # Opening the port as told clears every finding.
    ip netns exec "$NS_A" nft insert rule ip twpolicy in udp dport 51000 accept || netns_fail "cannot add the rule"
    doctor "$TW_WORK/open" 0 "$NS_A" tw-a --json --for 2
    expect_json "$TW_WORK/open" '"code":"firewall-open"' '"source":"nftables"'
    expect_json "$TW_WORK/open" '"code":"answer"' '"MachineName":"tw-b"' '"IPAddress":"10.99.0.2"'
    ;;
port)
    netns_setup
    peer_in "$NS_B" tw-b
    bg_in "$TW_WORK/holder" "$NS_A" tw-a 60 "$HOLDER" 51000
    expect_line "$TW_WORK/holder" 10 ready
    holder_pid="$(awk '/^ready/ {print $2}' "$TW_WORK/holder")"
    doctor "$TW_WORK/held" 4 "$NS_A" tw-a --json --for 1
    expect_json "$TW_WORK/held" '"code":"port-in-use"' "tw_port_holder" "PID $holder_pid, user root"
    expect_json "$TW_WORK/held" '"code":"segment-unchecked"'
    kill "$BG_PID"
    wait "$BG_PID" 2>/dev/null

    # Another user's copy on this machine, which shares the port.
    cp "$PEER" "$TW_WORK/tellwater-peer"
    chmod 755 "$TW_WORK" "$TW_WORK/tellwater-peer"
    copy="$TW_WORK/copy"
    bg_in "$copy" "$NS_A" tw-a 60 setpriv --reuid=65534 --regid=65534 --clear-groups \
        "$TW_WORK/tellwater-peer" watch --for 50 --kind Tellwater2 --handle 'もう一人'
    expect_line "$copy" 10 '"event":"Login"' '"HandleName":"もう一人"'
    # Through sudo (by user 1000): the copy is another user's.
    netns_run "$NS_A" tw-a 40 env SUDO_UID=1000 "$PEER" doctor --json --for 2 >"$TW_WORK/other" 2>"$TW_WORK/other.err"
    rc=$?
    [ "$rc" -eq 4 ] || netns_fail "doctor through sudo ended with status $rc: $(cat "$TW_WORK/other" "$TW_WORK/other.err")"
    nobody="$(id -nu 65534)"
    expect_json "$TW_WORK/other" '"code":"other-user-copy"' "\"user\":\"$nobody\"" 'tellwater-peer (PID'
    expect_json "$TW_WORK/other" '"code":"port-shared-copy"' "\"user\":\"$nobody\"" '"program":"tellwater-peer"'
    expect_json "$TW_WORK/other" '"code":"answer"' '"HandleName":"もう一人"' '"IPAddress":"10.99.0.1"'
    expect_json "$TW_WORK/other" '"code":"answer"' '"MachineName":"tw-b"'
    # Run by root itself, one user's copy is the machine's own: listed, not a problem.
    doctor "$TW_WORK/root" 0 "$NS_A" tw-a --json --for 1
    expect_json "$TW_WORK/root" '"code":"port-shared-copy"' "\"user\":\"$nobody\""
    # An ordinary user cannot see root's processes: the doctor says so.
    kill "$BG_PID"
    wait "$BG_PID" 2>/dev/null
    peer_in "$NS_A" tw-a --kind Tellwater2 --handle root-copy
    netns_run "$NS_A" tw-a 40 setpriv --reuid=65534 --regid=65534 --clear-groups \
        "$TW_WORK/tellwater-peer" doctor --json --for 1 >"$TW_WORK/plain" 2>"$TW_WORK/plain.err"
    rc=$?
    [ "$rc" -eq 4 ] || netns_fail "doctor as $nobody ended with status $rc: $(cat "$TW_WORK/plain" "$TW_WORK/plain.err")"
    expect_json "$TW_WORK/plain" '"code":"other-user-copy"' '"user":"root"' 'cannot be read without privileges'
    if command -v nft >/dev/null; then
        expect_json "$TW_WORK/plain" '"code":"nft-unreadable"' '"level":"unchecked"' 'sudo tellwater-peer doctor'
    fi
    ;;
same_name)
    netns_setup_lan 10.99.0.1/24 10.99.0.2/24 10.99.0.3/24 10.99.1.4/24
    peer_in "${LAN_NS[1]}" tw-dup --handle 'ひとり目'
    peer_in "${LAN_NS[2]}" tw-dup --handle 'ふたり目'
    peer_in "${LAN_NS[3]}" tw-far
    doctor "$TW_WORK/out" 4 "${LAN_NS[0]}" tw-a --json --for 2
    expect_json "$TW_WORK/out" '"code":"same-machine-name"' '"MachineName":"tw-dup"' '10.99.0.2' '10.99.0.3'
    expect_json "$TW_WORK/out" '"code":"answer"' '"HandleName":"ひとり目"' '"IPAddress":"10.99.0.2"'
    expect_json "$TW_WORK/out" '"code":"answer"' '"HandleName":"ふたり目"' '"IPAddress":"10.99.0.3"'
    expect_json "$TW_WORK/out" '"code":"other-subnet"' '"IPAddress":"10.99.1.4"' 'NetworkBroadcast'
    ;;
no_default_route)
    TW_NO_DEFAULT_ROUTE=1
    netns_setup
    [ -z "$(ip -n "$NS_A" route show default)" ] || netns_fail "$NS_A has a default route"
    peer_in "$NS_B" tw-b
    doctor "$TW_WORK/out" 0 "$NS_A" tw-a --json --for 2
    expect_json "$TW_WORK/out" '"code":"no-default-route"'
    # The link has no broadcast address of its own (no "brd"): none is claimed.
    expect_json "$TW_WORK/out" '"code":"address"' '"broadcast":""'
    expect_json "$TW_WORK/out" '"code":"broadcast-way"' '"way":"IP_PKTINFO"' "\"interface\":\"twv$$a\""
    expect_json "$TW_WORK/out" '"code":"own-broadcast-back"' '"destination":"255.255.255.255"'
    expect_json "$TW_WORK/out" '"code":"answer"' '"MachineName":"tw-b"' '"via":"broadcast"'
    ;;
clean_lan)
    netns_setup_lan 10.99.0.1/24 10.99.0.2/24 10.99.0.3/24 10.99.0.4/24
    peer_in "${LAN_NS[1]}" tw-p2
    peer_in "${LAN_NS[2]}" tw-p3 --kind Tellwater2
    # This one also sends every packet to the doctor's address.
    peer_in "${LAN_NS[3]}" tw-p4 --direct 10.99.0.1
    # A second interface that could broadcast: named, and why the LAN's is used.
    ip -n "${LAN_NS[0]}" link add twdum type veth peer name twdum2 || netns_fail "cannot create a second link"
    ip -n "${LAN_NS[0]}" addr add 192.168.77.1/24 brd + dev twdum
    ip -n "${LAN_NS[0]}" link set twdum up
    ip -n "${LAN_NS[0]}" link set twdum2 up
    doctor "$TW_WORK/out" 0 "${LAN_NS[0]}" tw-a --json --for 2
    expect_json "$TW_WORK/out" '"code":"several-interfaces"' 'twdum 192.168.77.1' "twl$$v1 10.99.0.1" \
        'it carries the default route'
    expect_json "$TW_WORK/out" '"code":"answer"' '"MachineName":"tw-p2"' '"IPAddress":"10.99.0.2"' '"via":"broadcast"'
    expect_json "$TW_WORK/out" '"code":"answer"' '"MachineName":"tw-p3"' '"Discrimination":"Tellwater2"'
    expect_json "$TW_WORK/out" '"code":"answer"' '"MachineName":"tw-p4"' '"via":"broadcast+direct"'
    expect_json "$TW_WORK/out" '"code":"answers"' '"count":"3"'
    expect_json "$TW_WORK/out" '"code":"address"' '"broadcast":"10.99.0.255"'
    ! grep -q '"level":"problem"' "$TW_WORK/out" || netns_fail "a problem on a clean LAN: $(cat "$TW_WORK/out")"
    ;;
*)
    netns_fail "unknown case $CASE"
    ;;
esac
echo "PASS"
