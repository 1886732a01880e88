# Source after desktop.sh. X servers of parallel tests share /tmp (their lock files and
# sockets), so a display number taken from the pid alone can meet another test's server,
# and its windows: private_xvfb takes a free number and makes sure the server is ours.

# display_owner_job N: the pid two generations above the server that holds display N.
display_owner_job() {
    local server parent
    server="$(tr -dc 0-9 <"/tmp/.X$1-lock" 2>/dev/null)"
    [ -n "$server" ] || return 1
    parent="$(ps -o ppid= -p "$server" | tr -d ' ')"
    [ -n "$parent" ] || return 1
    ps -o ppid= -p "$parent" | tr -d ' '
}

# private_xvfb SECONDS: Xvfb in namespace A on a display no other server holds; sets
# DISPLAY. Fails after five tries.
private_xvfb() {
    local n=$((200 + ($$ * 7 + RANDOM) % 700)) try pid
    for try in 1 2 3 4 5; do
        while [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ]; do n=$((n + 1)); done
        export DISPLAY=":$n"
        if desktop_xvfb "$1"; then
            pid="${TW_PIDS[-1]}"
            # Ours only if the server named in the lock file was started by us (the
            # background job runs timeout, which runs Xvfb): another test's server
            # answers as well when ours could not take the number.
            [ "$(display_owner_job "$n")" = "$pid" ] && return 0
        fi
        n=$((n + 37))
    done
    return 1
}
