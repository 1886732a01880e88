#!/usr/bin/env bash
# The program under Xvfb in namespace A against a hostile peer in namespace B (needs
# root), each figure beside its floor from the same run, under a memory limit:
#  1. resident memory after 64 INPUT_LINE requests whose handle name is 30,000 bytes,
#     against after 64 with a short name (goal: at most 1.5 times);
#  2. COUNT MESSAGEs in one burst with default settings: the time from sending each to
#     its MESSAGE_OK (goal: every one within 1 s), against a bare receiver
#     (tellwater-peer watch) and the program with the event window's line switched off.
# Usage: bounded_bench.sh TELLWATER2 TELLWATER-PEER TW_BURST_SENDER [COUNT]
set -u
HERE="$(dirname "$0")"
source "$HERE/../tests/system/netns.sh"
source "$HERE/../tests/system/desktop.sh"
PROGRAM="${1:?path of tellwater2}"
PEER="${2:?path of tellwater-peer}"
SENDER="${3:?path of tw_burst_sender}"
COUNT="${4:-2000}"
desktop_setup "$PROGRAM"
# Every process of the run, the X server included, under 4 GB of address space.
ulimit -v 4000000

REQUESTS='^Tellwater 2 -通信制御-$'
stop() {  # stop PID: SIGTERM and wait
    kill -TERM "$1" 2>/dev/null
    wait "$1" 2>/dev/null
}
start_program() {  # start_program SETTINGS
    printf '%b' "$1" >"$INI"
    bg_in "$TW_WORK/program.out" "$NS_A" tw-a 300 "$APP/tellwater2"
    PROGRAM_PID=$BG_PID
    wait_window 15 '^Tellwater 2$' >/dev/null || netns_fail "the program did not start: $(cat "$TW_WORK/program.out")"
    sleep 1
}
rss_kb() { awk '/^VmRSS/ {print $2}' "/proc/$(pgrep -P "$PROGRAM_PID")/status"; }
field() { sed -n "s/.* $1=\([-0-9.]*\).*/\1/p" "$2"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "n/a" }'; }

desktop_xvfb 600

# --- 1. Memory after 64 requests, short against long handle names.
declare -A RSS
for name in short long; do
    bytes=8
    [ "$name" = long ] && bytes=30000
    start_program ''
    netns_run "$NS_B" tw-b 120 "$SENDER" requests "$IP_A" 64 "$bytes" >"$TW_WORK/requests.$name"
    for _ in $(seq 1 300); do
        [ "$(window_count "$REQUESTS")" -ge 64 ] && break
        kill -0 "$PROGRAM_PID" 2>/dev/null || break
        sleep 0.2
    done
    windows=$(window_count "$REQUESTS")
    sleep 2
    RSS[$name]=$(rss_kb 2>/dev/null || echo 0)
    width=$(inA xdotool search --onlyvisible --name "$REQUESTS" getwindowgeometry 2>/dev/null |
        awk '/Geometry/ {split($2, g, "x"); if (g[1] > m) m = g[1]} END {print m + 0}')
    echo "requests $name name ($bytes bytes): windows=$windows widest=${width}px rss=${RSS[$name]}kB"
    stop "$PROGRAM_PID"
    [ "$windows" -ge 64 ] || echo "FAIL: only $windows request windows with the $name name" >&2
done
echo "memory: rss(64 long names) / rss(64 short names) = $(ratio "${RSS[long]}" "${RSS[short]}") (goal <= 1.5)"

# --- 2. A burst of messages: bare receiver, the program as configured by default, and
# the program without the event line.
burst() {  # burst LABEL -> the sender's line in $TW_WORK/burst.LABEL
    netns_run "$NS_B" tw-b 120 "$SENDER" burst "$IP_A" "$COUNT" >"$TW_WORK/burst.$1"
    echo "$1: $(cat "$TW_WORK/burst.$1")"
}
bg_in "$TW_WORK/bare.out" "$NS_A" tw-a 200 "$PEER" watch --for 180 --kind Tellwater2
sleep 1
burst bare
stop "$BG_PID"
start_program ''
burst default
stop "$PROGRAM_PID"
start_program '[Option]\r\nEventRecv=0\r\n'
burst no-event-line
stop "$PROGRAM_PID"

bare_max=$(field max_ms "$TW_WORK/burst.bare")
for run in default no-event-line; do
    f="$TW_WORK/burst.$run"
    echo "burst $run: confirmed $(field confirmed "$f")/$COUNT, within 1 s $(field within_1s "$f")/$COUNT;" \
        "slowest $(field max_ms "$f") ms = $(ratio "$(field max_ms "$f")" 1000) of the 1 s goal," \
        "$(ratio "$(field max_ms "$f")" "$bare_max") x the bare receiver's slowest ($bare_max ms)"
done
