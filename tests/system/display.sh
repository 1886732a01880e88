# Source after desktop.sh. X servers of parallel tests share /tmp (their lock files and
# sockets), so a display number taken from the pid alone can meet another test's server,
# and its windows: private_xvfb takes a free number and makes sure the server is ours.

# private_xvfb SECONDS: Xvfb in namespace A on a display no other server holds; sets
# DISPLAY. Fails after five tries.
private_xvfb() {
    local n=$((200 + ($$ * 7 + RANDOM) % 700)) try pid
    for try in 1 2 3 4 5; do
        while [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ]; do n=$((n + 1)); done
        export DISPLAY=":$n"
        if desktop_xvfb "$1"; then
            pid="${TW_PIDS[-1]}"
            sleep 0.3
            # Ours only if it still runs: a second server on a taken number ends at once.
            kill -0 "$pid" 2>/dev/null && return 0
        fi
        n=$((n + 37))
    done
    return 1
}
