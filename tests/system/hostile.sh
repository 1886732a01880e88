#!/usr/bin/env bash
# A careless host on real sockets: datagrams longer than 512 bytes are dropped, not read
# cut; twenty tiny fragments that never complete do not keep a request from being answered.
# Usage: hostile.sh TELLWATER-PEER
set -u
source "$(dirname "$0")/netns.sh"
PEER="${1:?path of tellwater-peer}"
netns_require
command -v python3 >/dev/null || netns_skip "python3 is not installed"
command -v prlimit >/dev/null || netns_skip "prlimit is not installed"
netns_setup

# The copy under attack runs under a memory limit, so a fault cannot take the machine.
netns_start "$TW_WORK/b" "$NS_B" tw-b 40 prlimit --as=$((512 * 1024 * 1024)) -- "$PEER" watch --for 30 \
    --absent 'お昼です'
expect_line "$TW_WORK/b" 10 '"event":"Login"' '"MachineName":"tw-b"'

# The attacker: raw datagrams from A, and whatever B broadcasts back on port 51000.
cat >"$TW_WORK/attack.py" <<'PY'
import socket, sys, time
own, target = "10.99.0.1", "10.99.0.2"
serial = [0]
def packet(message, size=None):
    serial[0] += 1
    body = "2026 1 5 9 3 7 42%5d" % serial[0] + message
    data = b"\x01" + ("0%5d" % len(body) + body).encode() + b"\x00"
    return data.ljust(size, b"Z") if size else data
def login(name):
    return "TWMESSAGE:LOGIN&|%s&|%s&|TellwaterPeer&|%s&|200&|0&|0" % (name, own, name)
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
s.setsockopt(socket.SOL_SOCKET, socket.SO_BROADCAST, 1)
s.bind(("", 51000))
if sys.argv[1] == "oversized":
    s.sendto(packet(login("big600"), 600), (target, 51000))
    s.sendto(packet(login("fit512"), 512), (target, 51000))
else:
    for i in range(20):
        s.sendto(b"\x02" + bytes([97 + i]) + b"\x00", (target, 51000))
    s.sendto(packet("TWMESSAGE:HUZAI_CHECK&|%s&|TellwaterPeer&|%s&|Attacker" % (target, own)), (target, 51000))
    s.settimeout(0.2)
    deadline = time.time() + 5
    while time.time() < deadline:
        try:
            data, _ = s.recvfrom(2048)
        except socket.timeout:
            continue
        if b"HUZAI_MESSAGE&|" + own.encode() + b"&|Attacker&|" in data:
            print("answered", flush=True)
            break
PY

netns_run "$NS_A" tw-a 10 python3 "$TW_WORK/attack.py" oversized || netns_fail "the attacker failed"
expect_line "$TW_WORK/b" 5 '"event":"Login"' '"MachineName":"fit512"'
! grep -q '"MachineName":"big600"' "$TW_WORK/b" || netns_fail "a 600-byte datagram was read cut to 512 bytes"

netns_run "$NS_A" tw-a 10 python3 "$TW_WORK/attack.py" splinters >"$TW_WORK/answer" ||
    netns_fail "the attacker failed"
grep -q answered "$TW_WORK/answer" || netns_fail "B did not answer a HUZAI_CHECK behind twenty tiny fragments"
! grep -q '"event":"Error' "$TW_WORK/b" || netns_fail "B reported an error"
echo "PASS"
