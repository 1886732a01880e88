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

netns_cleanup() {
    local pid
    for pid in "${TW_PIDS[@]}"; do kill "$pid" 2>/dev/null; done
    for pid in "${TW_PIDS[@]}"; do wait "$pid" 2>/dev/null; done
    ip netns del "$NS_A" 2>/dev/null
    ip netns del "$NS_B" 2>/dev/null
    for ns in "${TW_EXTRA_NS[@]}"; do ip netns del "$ns" 2>/dev/null; done
    [ -n "$TW_WORK" ] && rm -rf "$TW_WORK"
}

# Creates both namespaces and a scratch directory in TW_WORK.
netns_setup() {
    trap netns_cleanup EXIT
    trap 'exit 1' INT TERM
    TW_WORK="$(mktemp -d)"
    ip netns add "$NS_A" && ip netns add "$NS_B" || netns_fail "cannot create namespaces"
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
    ip netns add "$hub" || netns_fail "cannot create namespaces"
    TW_EXTRA_NS+=("$hub")
    ip -n "$hub" link add twbr type bridge || netns_fail "cannot create the bridge"
    ip -n "$hub" link set twbr up
    for address in "$@"; do
        i=$((i + 1))
        ns="twl$$n$i"
        dev="twl$$v$i"
        ip netns add "$ns" || netns_fail "cannot create namespaces"
        TW_EXTRA_NS+=("$ns")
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
# to OUTFILE; the process is ended on exit.
netns_start() {
    local out="$1"
    shift
    netns_run "$@" >"$out" 2>"$out.err" &
    TW_PIDS+=($!)
}

# bg_in OUT NS HOST SECONDS COMMAND...: like netns_start (stdout and stderr to OUT), but
# BG_PID is timeout's own pid, whose only child is the command, so a signal sent to it
# reaches the command.
bg_in() {
    local out="$1" ns="$2" host="$3" seconds="$4"
    shift 4
    timeout -k 2 "$seconds" ip netns exec "$ns" unshare --uts -- sh -c 'hostname "$0" && exec "$@"' "$host" "$@" \
        >"$out" 2>&1 &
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
