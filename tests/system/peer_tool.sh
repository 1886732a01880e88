#!/usr/bin/env bash
# tellwater-peer between two namespaces: the peer table, a confirmed message with
# Japanese text, a long fragmented message, a line requested and answered across the
# link, time-outs, a peer that logs out, and refused arguments.
# Usage: peer_tool.sh TELLWATER-PEER
set -u
source "$(dirname "$0")/netns.sh"
PEER="${1:?path of tellwater-peer}"
netns_require
netns_setup

runA() { netns_run "$NS_A" tw-a 30 "$PEER" "$@"; }
runB() { netns_run "$NS_B" tw-b 30 "$PEER" "$@"; }

# B plays the client: kind Tellwater2, as the service requests expect.
netns_start "$TW_WORK/b" "$NS_B" tw-b 120 "$PEER" watch --for 100 --kind Tellwater2
expect_line "$TW_WORK/b" 10 '"event":"Login"' '"MachineName":"tw-b"'

# peers lists the other side with its real address.
runA peers --wait 2 --json >"$TW_WORK/peers" || netns_fail "peers failed"
has_line "$TW_WORK/peers" '"MachineName":"tw-b","IPAddress":"10.99.0.2","Discrimination":"Tellwater2"' ||
    netns_fail "peers does not list tw-b: $(cat "$TW_WORK/peers")"
runA peers --wait 2 >"$TW_WORK/peers.txt" || netns_fail "peers (plain) failed"
has_line "$TW_WORK/peers.txt" "$(printf 'tw-b\t10.99.0.2\tTellwater2\ttw-b\t')" ||
    netns_fail "plain peers output lacks tw-b: $(cat "$TW_WORK/peers.txt")"
# A remote name's line breaks and tabs cannot add a row or a field to the plain output.
netns_start "$TW_WORK/d" "$NS_B" tw-d 20 "$PEER" watch --for 15 --handle $'two\r\nfake\tro\\w'
expect_line "$TW_WORK/d" 10 '"event":"Login"' '"MachineName":"tw-d"'
runA peers --wait 2 >"$TW_WORK/peers.txt" || netns_fail "peers (plain) failed"
has_line "$TW_WORK/peers.txt" "$(printf 'tw-d\t10.99.0.2\tTellwaterPeer\ttwo\\r\\nfake\\tro\\\\w\t')" ||
    netns_fail "plain peers output does not escape a handle's controls: $(cat "$TW_WORK/peers.txt")"
[ -z "$(awk -F'\t' 'NF != 7' "$TW_WORK/peers.txt")" ] ||
    netns_fail "a handle's controls made a row or a field: $(cat "$TW_WORK/peers.txt")"

# A message is confirmed, and arrives with its Japanese text and MessageID intact.
text='こんにちは、表示テスト'
id="$(runA send tw-b "$text" --timeout 10)"
rc=$?
[ "$rc" -eq 0 ] || netns_fail "send ended with status $rc"
[ "${#id}" -eq 12 ] || netns_fail "send printed '$id', not a 12-character MessageID"
expect_line "$TW_WORK/b" 5 '"event":"Message"' "\"MessageID\":\"$id\"" "\"Message\":\"$text\"" \
    '"MachineName":"tw-a"'

# A long message goes out in several datagrams and is put back together; its line
# break survives as CR LF.
long="$(printf '長い本文%.0s' $(seq 1 150))"
id="$(runA send tw-b "$long"$'\n'"終わり" --timeout 10)" || netns_fail "long send was not confirmed"
expect_line "$TW_WORK/b" 5 "\"MessageID\":\"$id\"" "\"Message\":\"$long\\r\\n終わり\""

# ask-line waits for the INPUT_RETURN carrying its tag; B's side learns the tag from
# the request it saw and answers with reply.
netns_start "$TW_WORK/ask" "$NS_A" tw-a 30 "$PEER" ask-line tw-b '名前は?' '名前' --timeout 20
askPid=$BG_PID
expect_line "$TW_WORK/b" 10 '"event":"InputLine"' '"Message":"名前は?"' '"MessageLine":"名前"'
tag="$(grep -F '"event":"InputLine"' "$TW_WORK/b" | tail -n 1 | sed 's/.*"LineDiscrimination":"\([^"]*\)".*/\1/')"
[ -n "$tag" ] || netns_fail "no tag in the InputLine event"
runB reply tw-a "$tag" '山田 太郎' || netns_fail "reply failed"
wait "$askPid"
rc=$?
[ "$rc" -eq 0 ] || netns_fail "ask-line ended with status $rc: $(cat "$TW_WORK/ask.err")"
[ "$(cat "$TW_WORK/ask")" = '山田 太郎' ] || netns_fail "ask-line printed '$(cat "$TW_WORK/ask")'"

# ask-select carries both lists; notice reaches the client.
runA notice tw-b 'お知らせです' || netns_fail "notice failed"
expect_line "$TW_WORK/b" 5 '"event":"InputMessage"' '"Message":"お知らせです"'
runA ask-select tw-b '色は?' '赤=red' '青=blue' --timeout 2 >/dev/null 2>&1
rc=$?
[ "$rc" -eq 3 ] || netns_fail "an unanswered ask-select ended with status $rc, not 3"
expect_line "$TW_WORK/b" 1 '"event":"InputSelect"' '"SelectList":"赤&:青"' '"SelectReturn":"red&:blue"'

# Nobody there: status 2. A request goes to the machine's address whatever kinds it
# lists, with the kind asked for as its receiver: tw-b, a Tellwater2, ignores a request
# for OtherKind, so the question goes unanswered (3) rather than unsent (2).
runA send tw-zz 'x' --timeout 2 2>/dev/null
rc=$?
[ "$rc" -eq 2 ] || netns_fail "send to a missing machine ended with status $rc, not 2"
runA ask-text tw-b '?' --to-kind OtherKind --timeout 2 2>/dev/null
rc=$?
[ "$rc" -eq 3 ] || netns_fail "ask-text for another kind on tw-b ended with status $rc, not 3"
netns_start "$TW_WORK/c" "$NS_B" tw-c 20 "$PEER" watch --for 15 --kind OtherKind
expect_line "$TW_WORK/c" 10 '"event":"Login"' '"MachineName":"tw-c"'
runA notice tw-c 'only another kind here' || netns_fail "notice to a machine of another kind was not sent"

# A peer that logs out leaves the table: B watches A come and go, and a peers run
# that outlives A no longer lists it.
netns_start "$TW_WORK/a" "$NS_A" tw-a 10 "$PEER" watch --for 2 --handle leaving
runB peers --wait 5 --json >"$TW_WORK/peersB" || netns_fail "peers in B failed"
has_line "$TW_WORK/b" '"event":"Login"' '"HandleName":"leaving"' || netns_fail "B never saw the leaving peer"
expect_line "$TW_WORK/b" 5 '"event":"Logout"' '"HandleName":"leaving"'
grep -q '"MachineName":"tw-a"' "$TW_WORK/peersB" && netns_fail "tw-a still listed after logging out"
has_line "$TW_WORK/peersB" '"MachineName":"tw-b"' || netns_fail "peers in B lost tw-b itself"

# Wrong arguments and a port that cannot be opened: one line on stderr, status 1.
check_refused() {
    local what="$1"
    shift
    runA "$@" >/dev/null 2>"$TW_WORK/refused"
    local rc=$?
    [ "$rc" -eq 1 ] || netns_fail "$what: status $rc, not 1"
    [ "$(wc -l <"$TW_WORK/refused")" -eq 1 ] || netns_fail "$what: stderr was '$(cat "$TW_WORK/refused")'"
}
check_refused "missing argument" send tw-b
check_refused "unknown command" shout tw-b hi
check_refused "bad port" --port 70000 peers
check_refused "option of another command" peers --timeout 3
# Texts holding a sequence the wire reserves would arrive cut or shifted; numbers and
# addresses are read as written or not at all.
check_refused "field separator in the handle" --handle 'x&|y' peers
check_refused "field separator in a message" send tw-b 'hi&|EVIL'
check_refused "line-break escape in a message" send tw-b 'a\|b'
check_refused "list separator in a choice" ask-select tw-b 'q' 'a&:b=1' 'c=2&:3'
check_refused "list separator in a notice" notice tw-b 'a&:b'
check_refused "a handle too long for a packet" --handle "$(head -c 120000 /dev/zero | tr '\0' x)" peers
check_refused "an address out of range" --direct 999.1.1.1 peers
check_refused "hexadecimal seconds" watch --for 0x3
runA --handle 'x&|y' peers 2>&1 >/dev/null | grep -qF -- '--handle must not contain "&|"' ||
    netns_fail "the refusal of a handle does not name the reason"
runA --handle "$(head -c 120000 /dev/zero | tr '\0' x)" peers 2>&1 >/dev/null | grep -qF '120000 bytes' ||
    netns_fail "the refusal of a long handle does not name its size"
runA --direct 999.1.1.1 peers 2>&1 >/dev/null | grep -qF "999.1.1.1" ||
    netns_fail "the refusal of a bad address does not name it"
if command -v python3 >/dev/null; then
    # A socket bound without address reuse keeps the port to itself.
    netns_start "$TW_WORK/holder" "$NS_A" tw-a 20 python3 -c \
        'import socket,time; s=socket.socket(socket.AF_INET,socket.SOCK_DGRAM); s.bind(("",51999)); print("bound",flush=True); time.sleep(15)'
    expect_line "$TW_WORK/holder" 10 bound
    check_refused "port in use" --port 51999 peers
fi
runA --help | grep -q 'ask-select' || netns_fail "--help does not list the commands"
runA send --help | grep -q 'send MACHINE TEXT' || netns_fail "send --help does not show its usage"
echo "PASS"
