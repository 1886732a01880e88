#!/usr/bin/env bash
# The event window's cost where raising, placing and painting are real: the program under
# Xvfb in namespace B, a whole office logging in and out from namespace A on real sockets
# (needs root). Each round starts the program twice, with the login and logout event
# lines on (default settings, no settings file) and off (EventOtherLogin and
# EventOtherLogout false), the order turned round by round; in each, COUNT (255)
# machines log in at once, then log out at once, followed by an absence check that the
# engine answers by itself. Figures, as medians of the rounds' ratios on / off:
#  - the time from the first LOGIN to the LOGIN_OK of the last machine;
#  - the time from the first LOGOUT to the answer of the absence check behind them;
#  - the program's CPU for each burst, until it is idle again.
# Every run of the program is stopped by its own pid and checked gone, with nothing left on
# the port. Goal: on / off at most 1.5.
# Usage: [ROUNDS=N] event_window_bench.sh TELLWATER2 TW_SOCKET_BENCH [COUNT]
set -u
HERE="$(dirname "$0")"
source "$HERE/../tests/system/netns.sh"
source "$HERE/../tests/system/desktop.sh"
source "$HERE/socket/rounds.sh"
PROGRAM="${1:?path of tellwater2}"
BENCH="${2:?path of tw_socket_bench}"
COUNT="${3:-255}"
ROUNDS="${ROUNDS:-9}"
EVENT='^Tellwater 2 -イベント-$'
[ "$ROUNDS" -ge 1 ] || netns_fail "ROUNDS must be 1 or more"
bench_setup "$PROGRAM"
stage_desktop
cpu_group answer
cpu_group x
cpu_join x "$XSERVER"

# office MODE: one start of the program with the event lines MODE (on or off), both bursts;
# one line of figures to TW_WORK/MODE.ROUND.
office() {
    local mode="$1" c0 c1 c2 c3 x0 x1 x2 x3 shown
    rm -f "$INI" "$LOG"
    [ "$mode" = off ] && printf '[Option]\r\nEventOtherLogin=0\r\nEventOtherLogout=0\r\n' >"$INI"
    turn_start "$TW_WORK/program.out" "$APP/tellwater2"
    wait_window 30 '^Tellwater 2$' >/dev/null || netns_fail "the program's window did not appear"
    turn_pid "$APP/tellwater2"
    cpu_join answer "$TURN_PID"
    cpu_quiet answer "$TURN_PID"

    c0="$(cpu_usec answer "$TURN_PID")"
    x0="$(cpu_usec x "$XSERVER")"
    netns_run "$NS_A" tw-a 60 "$BENCH" logins "$IP_B" "$COUNT" >"$TW_WORK/logins.$mode.$round" 2>&1
    cpu_quiet answer "$TURN_PID"
    c1=$QUIET_USEC
    x1="$(cpu_usec x "$XSERVER")"
    [ "$(field answered "$TW_WORK/logins.$mode.$round")" = "$COUNT" ] ||
        netns_fail "round $round, $mode: not every login was answered: $(cat "$TW_WORK/logins.$mode.$round")"
    # The setting must have taken: the window shows with the lines on, and only then.
    shown="$(desktop_windows "$EVENT")"
    if [ "$mode" = on ]; then
        [ -n "$shown" ] || netns_fail "round $round: the event window is not shown after the logins"
    else
        [ -z "$shown" ] || netns_fail "round $round: the event window is shown with its login lines off"
    fi

    c2="$(cpu_usec answer "$TURN_PID")"
    x2="$(cpu_usec x "$XSERVER")"
    netns_run "$NS_A" tw-a 60 "$BENCH" logouts "$IP_B" "$COUNT" >"$TW_WORK/logouts.$mode.$round" 2>&1
    cpu_quiet answer "$TURN_PID"
    c3=$QUIET_USEC
    x3="$(cpu_usec x "$XSERVER")"
    [ "$(field answered "$TW_WORK/logouts.$mode.$round")" = 1 ] ||
        netns_fail "round $round, $mode: the absence check was not answered: $(cat "$TW_WORK/logouts.$mode.$round")"
    turn_stop "the program ($mode)"
    echo "$(field ms "$TW_WORK/logins.$mode.$round") $((c1 - c0)) $(field ms "$TW_WORK/logouts.$mode.$round")" \
        "$((c3 - c2)) $((x1 - x0)) $((x3 - x2))" >"$TW_WORK/$mode.$round"
}

for round in $(seq "$ROUNDS"); do
    if [ $((round % 2)) -eq 1 ]; then
        office on
        office off
    else
        office off
        office on
    fi
    read -r onIn onInCpu onOut onOutCpu onInX onOutX <"$TW_WORK/on.$round"
    read -r offIn offInCpu offOut offOutCpu offInX offOutX <"$TW_WORK/off.$round"
    echo "$(ratio "$onIn" "$offIn") $(ratio "$onInCpu" "$offInCpu") $(ratio "$onOut" "$offOut")" \
        "$(ratio "$onOutCpu" "$offOutCpu")" >>"$TW_WORK/ratios"
    ms() { awk -v u="$1" 'BEGIN {printf "%.1f", u / 1000}'; }
    echo "round $round, on / off: logins ${onIn} ms / ${offIn} ms, CPU $(ms "$onInCpu") ms / $(ms "$offInCpu") ms" \
        "(X server $(ms "$onInX") / $(ms "$offInX") ms); logouts ${onOut} ms / ${offOut} ms," \
        "CPU $(ms "$onOutCpu") ms / $(ms "$offOutCpu") ms (X server $(ms "$onOutX") / $(ms "$offOutX") ms)"
done

col() { awk -v c="$1" '{print $c}' "$TW_WORK/ratios"; }
echo "the event window under Xvfb, $COUNT machines at once, lines on / off ($ROUNDS rounds, order turned;"
echo "medians of the rounds' ratios; CPU from $CPU_SOURCE; goal <= 1.5):"
echo "  logins,  time to the last LOGIN_OK: $(col 1 | median)   rounds: $(col 1 | tr '\n' ' ')"
echo "  logins,  CPU of the program:        $(col 2 | median)   rounds: $(col 2 | tr '\n' ' ')"
echo "  logouts, time to the answer behind: $(col 3 | median)   rounds: $(col 3 | tr '\n' ' ')"
echo "  logouts, CPU of the program:        $(col 4 | median)   rounds: $(col 4 | tr '\n' ' ')"
