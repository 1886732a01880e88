#!/usr/bin/env bash
# A packet sent by the engine in one namespace reaches, through the Qt host and real
# sockets, the engine in the other namespace and the sender itself; scrambled and
# plain copies read each other, and a peer that stops is seen to log out.
# Usage: transport.sh TELLWATER-PEER
set -u
source "$(dirname "$0")/netns.sh"
PEER="${1:?path of tellwater-peer}"
netns_require
netns_setup

netns_start "$TW_WORK/b" "$NS_B" tw-b 40 "$PEER" watch --for 30
expect_line "$TW_WORK/b" 10 '"event":"Login"' '"MachineName":"tw-b"' '"IPAddress":"10.99.0.2"'

# A scrambles everything it sends; B answers in plain text.
netns_start "$TW_WORK/a" "$NS_A" tw-a 40 "$PEER" watch --for 30 --scramble --handle 'ユーザーＡ'
pidA=${TW_PIDS[-1]}
# The sender hears its own broadcast LOGIN ...
expect_line "$TW_WORK/a" 10 '"event":"Login"' '"MachineName":"tw-a"' '"IPAddress":"10.99.0.1"' \
    '"HandleName":"ユーザーＡ"'
# ... the other namespace gets it with the sender's own address and name intact ...
expect_line "$TW_WORK/b" 10 '"event":"Login"' '"MachineName":"tw-a"' '"IPAddress":"10.99.0.1"' \
    '"HandleName":"ユーザーＡ"'
# ... and its LOGIN_OK answer comes back to the sender.
expect_line "$TW_WORK/a" 10 '"event":"Login"' '"MachineName":"tw-b"' '"IPAddress":"10.99.0.2"'

# Neither side may have logged itself in twice or seen a packet fail.
[ "$(grep -c '"event":"Login"' "$TW_WORK/a")" -eq 2 ] || netns_fail "A saw other than two logins: $(cat "$TW_WORK/a")"
! grep -q '"event":"Error' "$TW_WORK/a" "$TW_WORK/b" || netns_fail "an engine reported an error"

# SIGTERM ends A's watch the normal way: it logs out, and B removes it. The signal goes
# to the tool itself, the only child of the timeout wrapper.
watchPid="$(ps -o pid= --ppid "$pidA" | tr -d ' ')"
[ -n "$watchPid" ] || netns_fail "cannot find A's watch process"
kill -TERM "$watchPid"
wait "$pidA"
rcA=$?
[ "$rcA" -eq 0 ] || netns_fail "watch ended with status $rcA on SIGTERM"
expect_line "$TW_WORK/b" 10 '"event":"Logout"' '"MachineName":"tw-a"' '"IPAddress":"10.99.0.1"'
echo "PASS"
