# Shared by the benchmarks that run one answerer after another in the namespaces of
# tests/system/netns.sh (source it after netns.sh): every process of a turn is stopped by
# its own pid and checked gone, a turn starts only on an empty stage, and CPU time is read
# from a control group of the benchmark's own (microseconds) or, where none can be made,
# from /proc/PID/stat (clock ticks).

# The UDP ports of the benchmark: nothing else may hold them in either namespace.
BENCH_PORTS="${BENCH_PORTS:-51000}"
# Pids that stay in the namespaces from turn to turn (the X server and the session bus).
STAGE_KEEP=""

# kept PID: the process is one of STAGE_KEEP or started by one (as the X server runs
# xkbcomp for each client's keyboard map).
kept() {
    local pid="$1" _
    for _ in 1 2 3 4; do
        case " $STAGE_KEEP " in *" $pid "*) return 0 ;; esac
        pid="$(awk '/^PPid:/ {print $2}' "/proc/$pid/status" 2>/dev/null)"
        [ -n "$pid" ] && [ "$pid" != 0 ] || return 1
    done
    return 1
}

# stage_left: every socket on a bench port, and every process in the namespaces but the
# kept ones, one line each.
stage_left() {
    local ns port pid
    for ns in "$NS_A" "$NS_B"; do
        for port in $BENCH_PORTS; do
            ip netns exec "$ns" ss -uanpH "sport = :$port" | sed "s/^/$ns: /"
        done
        for pid in $(ip netns pids "$ns"); do
            # Gone since it was listed, or one of the kept ones.
            [ -r "/proc/$pid/status" ] || continue
            kept "$pid" && continue
            echo "$ns: pid $pid ($(awk '/^(Name|State|PPid):/ {printf "%s ", $2}' "/proc/$pid/status" 2>/dev/null))" \
                "$(tr '\0' ' ' 2>/dev/null <"/proc/$pid/cmdline")"
        done
    done
}

# stage_clear WHEN: ends the benchmark unless the stage is empty; a process that is on
# its way out (a kept one's short-lived helper) gets a second.
stage_clear() {
    local left _
    for _ in 1 2 3 4 5; do
        left="$(stage_left)"
        [ -z "$left" ] && return 0
        sleep 0.2
    done
    netns_fail "$1: the stage is not empty:"$'\n'"$left"
}

# turn_start OUT COMMAND...: the answerer in namespace B, once the stage is empty. TURN_WRAP
# is its timeout; turn_pid finds the answerer itself.
turn_start() {
    local out="$1"
    shift
    stage_clear "before $(basename "$1")"
    netns_start "$out" "$NS_B" tw-b 900 "$@"
    TURN_WRAP=$BG_PID
    TURN_PID=""
}

# turn_pid BINARY: TURN_PID := timeout's child once it runs BINARY (after the execs of ip,
# unshare and sh, it keeps their pid).
turn_pid() {
    local want pid _
    want="$(readlink -f "$1")"
    for _ in $(seq 1 100); do
        pid="$(pgrep -P "$TURN_WRAP" | head -n 1)"
        if [ -n "$pid" ] && [ "$(readlink "/proc/$pid/exe" 2>/dev/null)" = "$want" ]; then
            TURN_PID=$pid
            return 0
        fi
        sleep 0.05
    done
    netns_fail "$(basename "$1") did not start"
}

# turn_stop WHAT: SIGTERM to the answerer and a wait for it; then it, and everything else
# of the turn, must be gone.
turn_stop() {
    kill -TERM "$TURN_WRAP" 2>/dev/null
    wait "$TURN_WRAP" 2>/dev/null
    if [ -n "$TURN_PID" ] && kill -0 "$TURN_PID" 2>/dev/null; then
        netns_fail "after $1: pid $TURN_PID still runs"
    fi
    stage_clear "after $1"
}

# bench_setup PROGRAM: the namespaces, the control groups' root and the program's scratch
# folders, ended and removed on exit; the program's home is a scratch folder too, so
# nothing of the user's desktop is read.
bench_setup() {
    netns_require
    desktop_require dbus-daemon
    netns_setup
    trap 'netns_cleanup; cpu_cleanup' EXIT
    cpu_setup
    desktop_app "$1"
    export HOME="$TW_WORK/home"
    mkdir -p "$HOME"
}

# stage_desktop: Xvfb and a session bus in namespace A, kept from turn to turn as a
# desktop keeps them (without a bus, every start of the program would leave a bus of its
# own behind, autolaunched); XSERVER is the X server's pid.
stage_desktop() {
    local bus="$TW_WORK/bus" _
    desktop_xvfb 3600
    XSERVER="$(pgrep -P "$XVFB_PID")"
    bg_in "$TW_WORK/bus.out" "$NS_A" tw-a 3600 dbus-daemon --session --nofork --nopidfile --address="unix:path=$bus"
    for _ in $(seq 1 100); do
        [ -S "$bus" ] && break
        sleep 0.1
    done
    [ -S "$bus" ] || netns_fail "the session bus did not start: $(cat "$TW_WORK/bus.out")"
    export DBUS_SESSION_BUS_ADDRESS="unix:path=$bus"
    STAGE_KEEP="$XSERVER $(pgrep -P "$BG_PID")"
}

# --- CPU time
CPU_ROOT=""
CPU_GROUPS=()
CPU_SOURCE="/proc/PID/stat (in steps of 1/$(getconf CLK_TCK) s)"
cpu_setup() {
    local root
    root="$(awk '$3 == "cgroup2" {print $2; exit}' /proc/mounts)"
    if [ -n "$root" ] && mkdir "$root/twbench$$" 2>/dev/null; then
        rmdir "$root/twbench$$"
        CPU_ROOT="$root"
        CPU_SOURCE="a control group's cpu.stat (microseconds)"
    fi
}

# cpu_group NAME: a control group for the processes that cpu_join puts in it.
cpu_group() {
    [ -n "$CPU_ROOT" ] || return 0
    mkdir -p "$CPU_ROOT/twbench$$-$1" && CPU_GROUPS+=("$CPU_ROOT/twbench$$-$1")
}

# cpu_join NAME PID: the process, all its threads and what it starts from now on count in
# group NAME. Only one process at a time is in a group, and its usage is read as
# differences, so the usage of the group's earlier members does not matter.
cpu_join() {
    [ -n "$CPU_ROOT" ] || return 0
    echo "$2" >"$CPU_ROOT/twbench$$-$1/cgroup.procs" || netns_fail "cannot put pid $2 in a control group"
}

# cpu_usec NAME PID: CPU microseconds used so far (by group NAME, or by PID).
cpu_usec() {
    if [ -n "$CPU_ROOT" ]; then
        awk '$1 == "usage_usec" {print $2}' "$CPU_ROOT/twbench$$-$1/cpu.stat"
    else
        sed 's/.*) //' "/proc/$2/stat" | awk -v hz="$(getconf CLK_TCK)" '{printf "%d\n", ($12 + $13) * 1e6 / hz}'
    fi
}

# cpu_quiet NAME PID: waits (at most 30 s) until the process has used under 1.5 ms of CPU
# in half a second; QUIET_USEC is its usage when that half second began, QUIET_SECONDS
# how long the wait took.
cpu_quiet() {
    local last now start=$SECONDS
    last="$(cpu_usec "$1" "$2")"
    while :; do
        sleep 0.5
        now="$(cpu_usec "$1" "$2")"
        if [ $((now - last)) -lt 1500 ]; then
            QUIET_USEC=$last
            QUIET_SECONDS=$((SECONDS - start))
            return 0
        fi
        if [ $((SECONDS - start)) -ge 30 ]; then
            echo "warning: $1 still busy after 30 s" >&2
            QUIET_USEC=$now
            QUIET_SECONDS=$((SECONDS - start))
            return 1
        fi
        last=$now
    done
}

cpu_cleanup() {
    local group
    for group in "${CPU_GROUPS[@]}"; do rmdir "$group" 2>/dev/null; done
}

# --- Figures
field() { sed -n "s/.* $1=\([-0-9.]*\).*/\1/p" "$2" | head -n 1; }
median() { sort -g | awk '{v[NR] = $1} END {if (NR) print v[int((NR + 1) / 2)]}'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {if (b > 0) printf "%.2f\n", a / b; else print "n/a"}'; }
