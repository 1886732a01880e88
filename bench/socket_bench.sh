#!/usr/bin/env bash
# Real-socket figures of the engine on the Qt host, each against a plain-socket floor
# measured in the same run, inside two network namespaces (needs root):
#  1. receive rate: a blaster in namespace A sends COUNT one-datagram packets into the
#     socket buffer of a receiver in namespace B, which then drains them: a plain loop,
#     then the engine, alternated for ROUNDS rounds (9 unless set); the figure is the
#     median of the rounds' ratios. INFO_CHANGE packets against a plain recvfrom
#     loop; MESSAGE packets, each answered by a broadcast MESSAGE_OK, against a loop that
#     answers each datagram with one broadcast of the same size;
#  2. round trip: one client in A sends a MESSAGE to B and waits for its MESSAGE_OK:
#     against a plain echo answering by broadcast (the floor), the bare engine on the Qt
#     host and, when given, the program itself under Xvfb with default settings (the
#     median shows the reply path, the mean what the window's work between messages
#     adds). A plain UDP echo answering the sender alone is shown too.
# Usage: [ROUNDS=N] [RTT_ROUNDS=N] [BEFORE=TW_SOCKET_BENCH] socket_bench.sh TW_SOCKET_BENCH [TELLWATER2] [COUNT] [ROUNDTRIPS]
set -u
source "$(dirname "$0")/../tests/system/netns.sh"
source "$(dirname "$0")/../tests/system/desktop.sh"
BENCH="${1:?path of tw_socket_bench}"
PROGRAM="${2:-}"
COUNT="${3:-20000}"
TRIPS="${4:-2000}"
ROUNDS="${ROUNDS:-9}"
# BEFORE=path of another build's tw_socket_bench: its engine takes a third turn in every
# receive round, against the same floor, so that a change is measured in one run.
BEFORE="${BEFORE:-}"
RTT_ROUNDS="${RTT_ROUNDS:-5}"
PORT=51200
RTT_PORT=51000
netns_require
netns_setup

field() { sed -n "s/.* $1=\([0-9.]*\).*/\1/p" "$2"; }
median() { sort -g | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }
# rate_ratio OUT FLOOR_OUT: one receiver's rate over the floor's, from their reports.
rate_ratio() {
    awk -v e="$(field rate "$1")" -v f="$(field rate "$2")" 'BEGIN {if (f > 0) printf "%.4f\n", e / f}'
}

# receive OUT BINARY MODE EXTRA...: one round of one receiver
receive() {
    local out="$1"
    shift
    netns_start "$out" "$NS_B" tw-b 60 "$@"
    expect_line "$out" 10 ready
    netns_run "$NS_A" tw-a 60 "$BENCH" blast "$IP_B" "$PORT" "$COUNT" "$KIND" >>"$TW_WORK/blasts"
    touch "$TW_WORK/gate"
    wait "${TW_PIDS[-1]}"
    rm -f "$TW_WORK/gate"
}

for KIND in info message; do
    FLOOR=floor-recv
    FLOOR_NAME="recvfrom loop"
    if [ "$KIND" = message ]; then
        FLOOR=floor-reply
        FLOOR_NAME="recvfrom + broadcast reply"
    fi
    : >"$TW_WORK/floor.$KIND"
    : >"$TW_WORK/engine.$KIND"
    : >"$TW_WORK/ratios.$KIND"
    : >"$TW_WORK/before.$KIND"
    for round in $(seq "$ROUNDS"); do
        # The order turns round by round, so that no receiver always follows the same one.
        order="floor engine before"
        [ $((round % 3)) -eq 1 ] && order="engine before floor"
        [ $((round % 3)) -eq 2 ] && order="before floor engine"
        for who in $order; do
            case "$who" in
                floor) receive "$TW_WORK/f$round" "$BENCH" "$FLOOR" "$PORT" "$COUNT" "$TW_WORK/gate" ;;
                engine) receive "$TW_WORK/e$round" "$BENCH" engine-recv "$PORT" "$COUNT" "$TW_WORK/gate" ;;
                before) [ -z "$BEFORE" ] ||
                    receive "$TW_WORK/b$round" "$BEFORE" engine-recv "$PORT" "$COUNT" "$TW_WORK/gate" ;;
            esac
        done
        cat "$TW_WORK/f$round" >>"$TW_WORK/floor.$KIND"
        cat "$TW_WORK/e$round" >>"$TW_WORK/engine.$KIND"
        rate_ratio "$TW_WORK/e$round" "$TW_WORK/f$round" >>"$TW_WORK/ratios.$KIND"
        [ -z "$BEFORE" ] || rate_ratio "$TW_WORK/b$round" "$TW_WORK/f$round" >>"$TW_WORK/before.$KIND"
    done
    floorRate="$(field rate "$TW_WORK/floor.$KIND" | median)"
    engineRate="$(field rate "$TW_WORK/engine.$KIND" | median)"
    echo "receive ($KIND packets, $COUNT per round, $ROUNDS rounds, floor and engine alternated):"
    echo "  floor  ($FLOOR_NAME)  handled: $(field handled "$TW_WORK/floor.$KIND" | sort -u | tr '\n' ' ') median rate ${floorRate}/s"
    echo "  engine (Qt host)        handled: $(field handled "$TW_WORK/engine.$KIND" | sort -u | tr '\n' ' ') median rate ${engineRate}/s"
    # Each round's engine against the floor of the same round, so that drift in the load
    # of the machine cancels; the median of those.
    echo "  rounds' engine / floor: $(tr '\n' ' ' <"$TW_WORK/ratios.$KIND")"
    echo "  engine / floor = $(median <"$TW_WORK/ratios.$KIND" | awk '{printf "%.2f", $1}')"
    [ -z "$BEFORE" ] ||
        echo "  the BEFORE build's engine / floor = $(median <"$TW_WORK/before.$KIND" | awk '{printf "%.2f", $1}')"
done
echo "  blaster send rates: $(field rate "$TW_WORK/blasts" | sort -g | awk 'NR == 1 {lo = $1} {hi = $1} END {print lo "-" hi "/s"}')"

# rtt NAME [TRIPS]: the client's round trips against whatever answers on B now.
rtt() {
    netns_run "$NS_A" tw-a 120 "$BENCH" message-rtt "$IP_B" "$RTT_PORT" "${2:-$TRIPS}" >"$TW_WORK/rtt.$1" 2>&1
    field median_us "$TW_WORK/rtt.$1"
}
# answer NAME COMMAND...: start an answerer on B, measure, stop it.
answer() {
    local name="$1"
    shift
    netns_start "$TW_WORK/ans.$name" "$NS_B" tw-b 150 "$@"
    expect_line "$TW_WORK/ans.$name" 10 ready
    rtt "$name" >/dev/null
    kill "${TW_PIDS[-1]}" 2>/dev/null
    wait "${TW_PIDS[-1]}" 2>/dev/null
}

netns_start "$TW_WORK/echo" "$NS_B" tw-b 60 "$BENCH" echo 51300 30
expect_line "$TW_WORK/echo" 10 ready
netns_run "$NS_A" tw-a 60 "$BENCH" floor-rtt "$IP_B" 51300 "$TRIPS" >"$TW_WORK/rtt.unicast"
kill "${TW_PIDS[-1]}" 2>/dev/null
: >"$TW_WORK/rtts"
# Alternated, RTT_ROUNDS rounds, so drift in the machine's load hits every answerer alike.
for round in $(seq "$RTT_ROUNDS"); do
    answer floor "$BENCH" bcast-echo "$RTT_PORT" 100
    answer engine "$BENCH" engine-answer "$RTT_PORT" 100
    echo "floor $(field median_us "$TW_WORK/rtt.floor") engine $(field median_us "$TW_WORK/rtt.engine")" \
        >>"$TW_WORK/rtts"
done
floorRtt="$(awk '{print $2}' "$TW_WORK/rtts" | median)"
engineRtt="$(awk '{print $4}' "$TW_WORK/rtts" | median)"
echo "round trip, MESSAGE -> MESSAGE_OK ($TRIPS each, median of $RTT_ROUNDS rounds' medians):"
echo "  floor   (C echo, broadcast answer)  ${floorRtt} us   rounds: $(awk '{printf "%s ", $2}' "$TW_WORK/rtts")"
echo "  engine  (bare engine, Qt host)      ${engineRtt} us   rounds: $(awk '{printf "%s ", $4}' "$TW_WORK/rtts")"
awk -v e="$engineRtt" -v f="$floorRtt" 'BEGIN {printf "  engine / floor = %.2f\n", e / f}'
echo "  (a C echo answering the sender alone: $(field median_us "$TW_WORK/rtt.unicast") us)"

if [ -n "$PROGRAM" ]; then
    desktop_require
    desktop_app "$PROGRAM"
    desktop_xvfb 200
    : >"$TW_WORK/prtts"
    for round in $(seq "$RTT_ROUNDS"); do
        answer floor "$BENCH" bcast-echo "$RTT_PORT" 100
        # Default settings every round: no settings file, no saved window geometry.
        rm -f "$INI" "$LOG"
        netns_start "$TW_WORK/prog" "$NS_B" tw-b 150 "$APP/tellwater2"
        wait_window 20 '^Tellwater 2$' >/dev/null || netns_fail "the program's window did not appear"
        # The steady state: in its first seconds the program is still busy starting, and
        # every message then waits for that.
        sleep 3
        # 200 and the 50 warm-up trips stay below the 256 messages that may wait unread.
        rtt program 200 >/dev/null
        kill "${TW_PIDS[-1]}" 2>/dev/null
        wait "${TW_PIDS[-1]}" 2>/dev/null
        echo "floor $(field median_us "$TW_WORK/rtt.floor") program $(field median_us "$TW_WORK/rtt.program")" \
            "mean $(field mean_us "$TW_WORK/rtt.program")" >>"$TW_WORK/prtts"
    done
    floorRtt="$(awk '{print $2}' "$TW_WORK/prtts" | median)"
    programRtt="$(awk '{print $4}' "$TW_WORK/prtts" | median)"
    echo "  floor   (again, beside the program) ${floorRtt} us"
    echo "  program (tellwater2, Xvfb, defaults, 200 trips) ${programRtt} us   rounds: $(awk '{printf "%s ", $4}' "$TW_WORK/prtts")"
    echo "          means of the rounds: $(awk '{printf "%s ", $6}' "$TW_WORK/prtts")us"
    awk -v e="$programRtt" -v f="$floorRtt" 'BEGIN {printf "  program / floor = %.2f\n", e / f}'
fi
