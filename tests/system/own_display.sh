# Shared by bounded.sh and bench/bounded_bench.sh (source it after desktop.sh): programs
# started in the background with their own pid at hand, and an X server that is surely
# this run's own.

# bg_in OUT NS HOST SECONDS COMMAND...: in the background; BG_PID is timeout's own pid,
# whose only child is the command itself.
bg_in() {
    local out="$1" ns="$2" host="$3" seconds="$4"
    shift 4
    timeout -k 2 "$seconds" ip netns exec "$ns" unshare --uts -- sh -c 'hostname "$0" && exec "$@"' "$host" "$@" \
        >"$out" 2>&1 &
    BG_PID=$!
    TW_PIDS+=("$BG_PID")
}
# The display number may be taken by another run on the machine (its lock and socket in
# /tmp are shared by all namespaces): take a free one, and make sure the server that
# answers is this run's own. start_xvfb [SECONDS]: XVFB_PID is its timeout's pid.
start_xvfb() {
    local seconds="${1:-170}" n="${DISPLAY#:}" server _
    for _ in $(seq 1 20); do
        n=$((n + 1))
        [ -e "/tmp/.X$n-lock" ] && continue
        export DISPLAY=":$n"
        bg_in "$TW_WORK/xvfb.out" "$NS_A" tw-a "$seconds" Xvfb "$DISPLAY" -nolisten tcp -screen 0 1024x768x24
        XVFB_PID=$BG_PID
        for _ in $(seq 1 50); do
            server="$(pgrep -P "$XVFB_PID")"
            if [ -n "$server" ] && grep -qw "$server" "/tmp/.X$n-lock" 2>/dev/null &&
                inA xdotool getdisplaygeometry >/dev/null 2>&1; then
                return 0
            fi
            kill -0 "$XVFB_PID" 2>/dev/null || break
            sleep 0.1
        done
        kill "$XVFB_PID" 2>/dev/null
    done
    netns_fail "Xvfb did not start: $(cat "$TW_WORK/xvfb.out")"
}
