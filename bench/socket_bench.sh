#!/usr/bin/env bash
# Real-socket figures of the engine and the program, each against a plain-socket floor
# measured in the same run, inside two network namespaces (needs root):
#  1. receive rate: a blaster in namespace A sends COUNT one-datagram packets into the
#     socket buffer of a receiver in namespace B, which then drains them: a plain loop,
#     then the engine, alternated for ROUNDS rounds; the figure is the median of the
#     rounds' ratios. INFO_CHANGE packets against a plain recvfrom loop; MESSAGE packets,
#     each answered by a broadcast MESSAGE_OK, against a loop that answers each datagram
#     with one broadcast of the same size;
#  2. round trip and CPU per message: one client in A sends a MESSAGE to B and waits for
#     its MESSAGE_OK, TRIPS times, against each answerer in B in turn: a plain echo
#     answering by broadcast (the floor), tellwater-peer watch (the engine without
#     windows), the bare engine on the Qt host, and the program under Xvfb with default
#     settings (no settings file; the event window shows the arrivals). ROUNDS rounds,
#     the order turned round by round; each figure is the median of the rounds' ratios:
#     round trip program / echo and watch / echo, and CPU per message program / watch,
#     read from the answerer's own usage over its trips until it is idle again.
# Every answerer is stopped by its own pid when its turn ends, and the turn checks that it
# and every other process of the turn are gone and that nothing holds the bench's ports;
# a turn starts only when nothing does. The floor of every round is printed, and a floor
# that moves by more than FLOOR_DRIFT (1.3) times from the first rounds to the last (the
# medians of a third of the rounds each) makes the run fail (status 1) after printing its
# figures.
# Usage: [ROUNDS=N] [RECEIVE=0] [BEFORE=TW_SOCKET_BENCH] socket_bench.sh TW_SOCKET_BENCH TELLWATER-PEER TELLWATER2 [COUNT] [TRIPS]
set -u
HERE="$(dirname "$0")"
source "$HERE/../tests/system/netns.sh"
source "$HERE/../tests/system/desktop.sh"
source "$HERE/socket/rounds.sh"
BENCH="${1:?path of tw_socket_bench}"
PEER="${2:?path of tellwater-peer}"
PROGRAM="${3:?path of tellwater2}"
COUNT="${4:-20000}"
# 200 trips and the client's 50 warm-up trips stay below the 256 messages that may wait
# unread in the program.
TRIPS="${5:-200}"
ROUNDS="${ROUNDS:-9}"
RECEIVE="${RECEIVE:-1}"
# BEFORE=path of another build's tw_socket_bench: its engine takes a third turn in every
# receive round, against the same floor, so that a change is measured in one run.
BEFORE="${BEFORE:-}"
FLOOR_DRIFT="${FLOOR_DRIFT:-1.3}"
PORT=51200
RTT_PORT=51000
UNICAST_PORT=51300
BENCH_PORTS="$RTT_PORT $PORT $UNICAST_PORT"
EVENT='^Tellwater 2 -イベント-$'
[ "$ROUNDS" -ge 1 ] || netns_fail "ROUNDS must be 1 or more"
bench_setup "$PROGRAM"

# rate_ratio OUT FLOOR_OUT: one receiver's rate over the floor's, from their reports.
rate_ratio() { ratio "$(field rate "$1")" "$(field rate "$2")"; }

# receive OUT BINARY MODE EXTRA...: one round of one receiver
receive() {
    local out="$1"
    shift
    stage_clear "before a receiver"
    netns_start "$out" "$NS_B" tw-b 60 "$@"
    expect_line "$out" 10 ready
    netns_run "$NS_A" tw-a 60 "$BENCH" blast "$IP_B" "$PORT" "$COUNT" "$KIND" >>"$TW_WORK/blasts"
    touch "$TW_WORK/gate"
    wait "$BG_PID"
    rm -f "$TW_WORK/gate"
    stage_clear "after a receiver"
}

if [ "$RECEIVE" = 1 ]; then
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
        floorRate="$(sed -n 's/.* rate=\([0-9.]*\).*/\1/p' "$TW_WORK/floor.$KIND" | median)"
        engineRate="$(sed -n 's/.* rate=\([0-9.]*\).*/\1/p' "$TW_WORK/engine.$KIND" | median)"
        handled() { sed -n 's/.* handled=\([0-9]*\).*/\1/p' "$1" | sort -u | tr '\n' ' '; }
        echo "receive ($KIND packets, $COUNT per round, $ROUNDS rounds, floor and engine alternated):"
        echo "  floor  ($FLOOR_NAME)  handled: $(handled "$TW_WORK/floor.$KIND") median rate ${floorRate}/s"
        echo "  engine (Qt host)        handled: $(handled "$TW_WORK/engine.$KIND") median rate ${engineRate}/s"
        # Each round's engine against the floor of the same round, so that drift in the
        # load of the machine cancels; the median of those.
        echo "  rounds' engine / floor: $(tr '\n' ' ' <"$TW_WORK/ratios.$KIND")"
        echo "  engine / floor = $(median <"$TW_WORK/ratios.$KIND")"
        [ -z "$BEFORE" ] || echo "  the BEFORE build's engine / floor = $(median <"$TW_WORK/before.$KIND")"
    done
    echo "  blaster send rates: $(sed -n 's/.* rate=\([0-9.]*\).*/\1/p' "$TW_WORK/blasts" | sort -g |
        awk 'NR == 1 {lo = $1} {hi = $1} END {print lo "-" hi "/s"}')"
fi

# --- Round trips and CPU per message
stage_desktop
cpu_group answer
cpu_group x
cpu_join x "$XSERVER"

# A plain UDP echo answering the sender alone, once, for comparison.
turn_start "$TW_WORK/unicast.out" "$BENCH" echo "$UNICAST_PORT" 600
expect_line "$TW_WORK/unicast.out" 10 ready
netns_run "$NS_A" tw-a 60 "$BENCH" floor-rtt "$IP_B" "$UNICAST_PORT" "$TRIPS" >"$TW_WORK/rtt.unicast"
turn_stop "the unicast echo"

# trips NAME: the client's round trips against the answerer TURN_PID, with its CPU (and
# the X server's) from the first trip until it is idle again; one line of figures to
# TW_WORK/NAME.ROUND.
trips() {
    local out="$TW_WORK/rtt.$1.$round" c0 x0 c1 x1 answered
    cpu_quiet answer "$TURN_PID"
    c0="$(cpu_usec answer "$TURN_PID")"
    x0="$(cpu_usec x "$XSERVER")"
    netns_run "$NS_A" tw-a 120 "$BENCH" message-rtt "$IP_B" "$RTT_PORT" "$TRIPS" >"$out" 2>&1
    cpu_quiet answer "$TURN_PID"
    c1=$QUIET_USEC
    x1="$(cpu_usec x "$XSERVER")"
    answered="$(field answered "$out")"
    [ "$(field count "$out")" = "$TRIPS" ] || echo "warning: round $round, $1: $(grep -v '^message-rtt' "$out")" >&2
    awk -v m="$(field median_us "$out")" -v a="$(field mean_us "$out")" -v c=$((c1 - c0)) -v x=$((x1 - x0)) \
        -v n="${answered:-0}" 'BEGIN {printf "%s %s %.2f %.2f\n", m, a, n ? c / n : 0, n ? x / n : 0}' \
        >"$TW_WORK/$1.$round"
}

answer_echo() {
    turn_start "$TW_WORK/echo.out" "$BENCH" bcast-echo "$RTT_PORT" 600
    expect_line "$TW_WORK/echo.out" 10 ready
    turn_pid "$BENCH"
    cpu_join answer "$TURN_PID"
    trips echo
    turn_stop "the echo"
}

answer_watch() {
    turn_start "$TW_WORK/watch.out" "$PEER" watch --for 600 --kind Tellwater2
    expect_line "$TW_WORK/watch.out" 10 '"event":"Login"' '"MachineName":"tw-b"'
    turn_pid "$PEER"
    cpu_join answer "$TURN_PID"
    trips watch
    turn_stop "tellwater-peer watch"
}

answer_engine() {
    turn_start "$TW_WORK/engine.out" "$BENCH" engine-answer "$RTT_PORT" 600
    expect_line "$TW_WORK/engine.out" 10 ready
    turn_pid "$BENCH"
    cpu_join answer "$TURN_PID"
    trips engine
    turn_stop "the bare engine"
}

answer_program() {
    # Default settings every round: no settings file, no saved window geometry.
    rm -f "$INI" "$LOG"
    turn_start "$TW_WORK/program.out" "$APP/tellwater2"
    wait_window 30 '^Tellwater 2$' >/dev/null || netns_fail "the program's window did not appear"
    turn_pid "$APP/tellwater2"
    cpu_join answer "$TURN_PID"
    trips program
    [ -n "$(desktop_windows "$EVENT")" ] || netns_fail "round $round: the event window is not shown"
    turn_stop "the program"
}

WHO=(echo watch engine program)
for round in $(seq "$ROUNDS"); do
    for i in 0 1 2 3; do "answer_${WHO[$(((i + round) % 4))]}"; done
    read -r echoRtt _ echoCpu _ <"$TW_WORK/echo.$round"
    read -r watchRtt _ watchCpu _ <"$TW_WORK/watch.$round"
    read -r engineRtt _ _ _ <"$TW_WORK/engine.$round"
    read -r programRtt programMean programCpu programX <"$TW_WORK/program.$round"
    printf '%s %s %s %s %s %s %s %s %s %s %s %s\n' "$round" "$echoRtt" "$watchRtt" "$engineRtt" "$programRtt" \
        "$programMean" "$echoCpu" "$watchCpu" "$programCpu" "$programX" \
        "$(ratio "$programRtt" "$echoRtt")" "$(ratio "$programCpu" "$watchCpu")" >>"$TW_WORK/rounds"
    echo "round $round: floor (echo) ${echoRtt} us, watch ${watchRtt} us, engine ${engineRtt} us," \
        "program ${programRtt} us (mean ${programMean}); CPU per message: echo ${echoCpu} us," \
        "watch ${watchCpu} us, program ${programCpu} us (+ X server ${programX} us)"
    # No answerer can be faster than the plain echo: one that is ran while the machine woke
    # its threads faster than during the floor's turn, and the round's ratios mislead.
    for rtt in "$watchRtt" "$engineRtt" "$programRtt"; do
        if awk -v r="$rtt" -v f="$echoRtt" 'BEGIN {exit !(r < 0.7 * f)}'; then
            echo "  warning: round $round has a round trip far below its floor: the machine's latency changed" \
                "within the round (the medians over the rounds stand, this round's ratios do not)" >&2
            break
        fi
    done
done

col() { awk -v c="$1" '{print $c}' "$TW_WORK/rounds"; }
rounds_ratio() { awk -v a="$1" -v b="$2" '{if ($b > 0) printf "%.4f\n", $a / $b}' "$TW_WORK/rounds" | median; }
echo "round trip MESSAGE -> MESSAGE_OK ($TRIPS trips per answerer and round, $ROUNDS rounds, order turned;"
echo "medians of the rounds' ratios; CPU from $CPU_SOURCE):"
echo "  floor   (C echo, broadcast answer) per round: $(col 2 | tr '\n' ' ')us"
echo "  watch   (tellwater-peer watch)     median $(col 3 | median) us"
echo "  engine  (bare engine, Qt host)     median $(col 4 | median) us"
echo "  program (tellwater2, Xvfb, defaults) median $(col 5 | median) us, means of the rounds: $(col 6 | tr '\n' ' ')us"
echo "  round trip watch / echo   = $(rounds_ratio 3 2 | awk '{printf "%.2f", $1}')"
echo "  round trip engine / echo  = $(rounds_ratio 4 2 | awk '{printf "%.2f", $1}')"
echo "  round trip program / echo = $(rounds_ratio 5 2 | awk '{printf "%.2f", $1}')   rounds: $(col 11 | tr '\n' ' ')"
echo "  CPU per message: echo $(col 7 | median) us, watch $(col 8 | median) us, program $(col 9 | median) us" \
    "(+ X server $(col 10 | median) us)"
echo "  CPU per message program / watch = $(rounds_ratio 9 8 | awk '{printf "%.2f", $1}')   rounds: $(col 12 | tr '\n' ' ')"
echo "  (a C echo answering the sender alone: $(field median_us "$TW_WORK/rtt.unicast") us)"
# The drift: the median floor of the last third of the rounds against that of the first.
third=$((ROUNDS / 3 > 0 ? ROUNDS / 3 : 1))
firstFloor="$(col 2 | head -n "$third" | median)"
lastFloor="$(col 2 | tail -n "$third" | median)"
drift="$(ratio "$lastFloor" "$firstFloor")"
echo "  floor, median of the last $third rounds / of the first $third = $drift"
if awk -v d="$drift" -v limit="$FLOOR_DRIFT" 'BEGIN {exit !(d == "n/a" || d > limit || d < 1 / limit)}'; then
    echo "FAIL: the floor moved from ${firstFloor} us to ${lastFloor} us over the run; the figures above are not steady" >&2
    exit 1
fi
