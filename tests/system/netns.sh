# Shared by the system tests (source it): two network namespaces joined by a veth pair,
# 10.99.0.1/24 and 10.99.0.2/24 with the default route on the veth, removed on exit.
# Every program of a test runs inside them, so no datagram reaches a real network.

NS_A="twa$$"
NS_B="twb$$"
IP_A=10.99.0.1
IP_B=10.99.0.2
TW_WORK=""
TW_PIDS=()
TW_EXTRA_NS=()

# Under CI a skip is a failure: a green run must have tested what it names.
netns_skip() {
    if [ "${CI:-}" = true ]; then
        echo "FAIL (a skip under CI): $*" >&2
        exit 1
    fi
    echo "SKIP: $*" >&2
    exit 77
}

netns_fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# Skips the test (status 77) where namespaces cannot be made.
netns_require() {
    [ "$(id -u)" -eq 0 ] || netns_skip "needs root to create network namespaces"
    command -v ip >/dev/null || netns_skip "ip (iproute2) is not installed"
    command -v unshare >/dev/null || netns_skip "unshare is not installed"
    command -v hostname >/dev/null || netns_skip "hostname is not installed"
    ip netns add "twprobe$$" 2>/dev/null || netns_skip "ip netns is unavailable here"
    ip netns del "twprobe$$"
}

# netns_end NS: ends every process still in namespace NS (SIGTERM, then SIGKILL), so that
# none lives on unseen once the namespace is deleted.
netns_end() {
    local signal pids _
    for signal in TERM KILL; do
        pids="$(ip netns pids "$1" 2>/dev/null)"
        [ -n "$pids" ] || return 0
        # shellcheck disable=SC2086
        kill -"$signal" $pids 2>/dev/null
        for _ in $(seq 1 50); do
            [ -z "$(ip netns pids "$1" 2>/dev/null)" ] && return 0
            sleep 0.1
        done
    done
    echo "netns: still in $1 after SIGKILL: $(ip netns pids "$1" | tr '\n' ' ')" >&2
}

netns_cleanup() {
    local pid ns
    for pid in "${TW_PIDS[@]}"; do kill "$pid" 2>/dev/null; done
    for pid in "${TW_PIDS[@]}"; do wait "$pid" 2>/dev/null; done
    for ns in "$NS_A" "$NS_B" "${TW_EXTRA_NS[@]}"; do
        [ -n "$ns" ] && [ -e "/run/netns/$ns" ] || continue
        netns_end "$ns"
        ip netns del "$ns" 2>/dev/null
    done
    [ -n "$TW_WORK" ] && rm -rf "$TW_WORK"
}

# Under ctest, TW_TEST_RUN names a folder of the build tree where every namespace a test
# creates is noted, so that the check after the system tests finds any that outlived its
# test; every process a test starts inherits the variable, which marks it as the run's.
netns_note() {
    [ -n "${TW_TEST_RUN:-}" ] || return 0
    mkdir -p "$TW_TEST_RUN" && echo "$1" >>"$TW_TEST_RUN/namespaces"
}

# netns_add NS: creates a namespace of the test beside NS_A and NS_B; netns_cleanup ends
# what runs in it and deletes it.
netns_add() {
    ip netns add "$1" || return 1
    TW_EXTRA_NS+=("$1")
    netns_note "$1"
}

# Creates both namespaces and a scratch directory in TW_WORK.
netns_setup() {
    trap netns_cleanup EXIT
    trap 'exit 1' INT TERM
    TW_WORK="$(mktemp -d)"
    ip netns add "$NS_A" && ip netns add "$NS_B" || netns_fail "cannot create namespaces"
    netns_note "$NS_A"
    netns_note "$NS_B"
    ip link add "twv$$a" netns "$NS_A" type veth peer name "twv$$b" netns "$NS_B" ||
        netns_fail "cannot create the veth pair"
    ip -n "$NS_A" addr add "$IP_A/24" dev "twv$$a"
    ip -n "$NS_B" addr add "$IP_B/24" dev "twv$$b"
    local ns dev
    for ns in "$NS_A" "$NS_B"; do
        dev="twv$$a"
        [ "$ns" = "$NS_B" ] && dev="twv$$b"
        ip -n "$ns" link set lo up
        ip -n "$ns" link set "$dev" up
        # TW_NO_DEFAULT_ROUTE=1: only the connected route, as on a LAN without a gateway.
        [ "${TW_NO_DEFAULT_ROUTE:-0}" = 1 ] || ip -n "$ns" route add default dev "$dev"
    done
}

# netns_setup_lan ADDRESS/PREFIX...: instead of netns_setup, one namespace per address,
# all on one bridge (in a namespace of its own), as hosts on one switch; LAN_NS holds
# their names and LAN_IP their addresses, in order. The default route follows
# TW_NO_DEFAULT_ROUTE as with netns_setup.
LAN_NS=()
LAN_IP=()
netns_setup_lan() {
    trap netns_cleanup EXIT
    trap 'exit 1' INT TERM
    TW_WORK="$(mktemp -d)"
    local hub="twh$$" i=0 ns dev address
    netns_add "$hub" || netns_fail "cannot create namespaces"
    ip -n "$hub" link add twbr type bridge || netns_fail "cannot create the bridge"
    ip -n "$hub" link set twbr up
    for address in "$@"; do
        i=$((i + 1))
        ns="twl$$n$i"
        dev="twl$$v$i"
        netns_add "$ns" || netns_fail "cannot create namespaces"
        ip link add "$dev" netns "$ns" type veth peer name "twl$$p$i" netns "$hub" ||
            netns_fail "cannot create a veth pair"
        ip -n "$hub" link set "twl$$p$i" master twbr up
        ip -n "$ns" addr add "$address" brd + dev "$dev"
        ip -n "$ns" link set lo up
        ip -n "$ns" link set "$dev" up
        [ "${TW_NO_DEFAULT_ROUTE:-0}" = 1 ] || ip -n "$ns" route add default dev "$dev"
        LAN_NS+=("$ns")
        LAN_IP+=("${address%/*}")
    done
}

# netns_run NS HOSTNAME SECONDS COMMAND...: runs the command in the namespace under its
# own host name (the peer's machine name), killed after SECONDS.
netns_run() {
    local ns="$1" host="$2" seconds="$3"
    shift 3
    timeout -k 2 "$seconds" ip netns exec "$ns" unshare --uts -- sh -c 'hostname "$0" && exec "$@"' "$host" "$@"
}

# netns_start OUTFILE NS HOSTNAME SECONDS COMMAND...: netns_run in the background, stdout
# to OUTFILE and stderr to OUTFILE.err. BG_PID, also added to TW_PIDS, is timeout's own
# pid, whose only child is the command, so a signal sent to it reaches the command (not a
# subshell around it); the command is ended on exit.
netns_start() {
    local out="$1"
    shift
    netns_background "$out" "$out.err" "$@"
}

# bg_in OUT NS HOST SECONDS COMMAND...: netns_start with stdout and stderr both to OUT.
bg_in() {
    local out="$1"
    shift
    netns_background "$out" "$out" "$@"
}

# A simple command put in the background, so that $! is timeout itself.
netns_background() {
    local out="$1" err="$2" ns="$3" host="$4" seconds="$5"
    shift 5
    if [ "$out" = "$err" ]; then
        timeout -k 2 "$seconds" ip netns exec "$ns" unshare --uts -- sh -c 'hostname "$0" && exec "$@"' "$host" "$@" \
            >"$out" 2>&1 &
    else
        timeout -k 2 "$seconds" ip netns exec "$ns" unshare --uts -- sh -c 'hostname "$0" && exec "$@"' "$host" "$@" \
            >"$out" 2>"$err" &
    fi
    BG_PID=$!
    TW_PIDS+=("$BG_PID")
}

# wait_exit PID SECONDS: the exit status, or 124 when it is still running.
wait_exit() {
    local deadline=$((SECONDS + $2))
    while [ "$SECONDS" -le "$deadline" ]; do
        kill -0 "$1" 2>/dev/null || { wait "$1"; return $?; }
        sleep 0.1
    done
    return 124
}

# wait_for_line FILE SECONDS TEXT...: waits until one line of FILE holds every TEXT.
wait_for_line() {
    local file="$1" seconds="$2"
    shift 2
    local deadline=$((SECONDS + seconds))
    while [ "$SECONDS" -le "$deadline" ]; do
        has_line "$file" "$@" && return 0
        sleep 0.1
    done
    return 1
}

# has_line FILE TEXT...: one line of FILE holds every TEXT (fixed strings).
has_line() {
    local file="$1"
    shift
    [ -f "$file" ] || return 1
    local lines
    lines="$(cat "$file")"
    local text
    for text in "$@"; do
        lines="$(printf '%s\n' "$lines" | grep -F -- "$text")" || return 1
    done
    [ -n "$lines" ]
}

expect_line() {
    local file="$1" seconds="$2"
    shift 2
    wait_for_line "$file" "$seconds" "$@" || {
        echo "--- $file:" >&2
        cat "$file" >&2
        [ -f "$file.err" ] && cat "$file.err" >&2
        netns_fail "no line in $(basename "$file") with: $*"
    }
}
