#!/usr/bin/env bash
# Runs after every system test of a ctest run: fails when a process that a test started,
# or a namespace that a test created, is still there, and lists them. ctest gives each
# system test TW_TEST_RUN (this run folder) and TW_TEST_NAME in its environment, which
# every process the test starts inherits; netns.sh notes each namespace it creates in
# RUN/namespaces. Only those count, so the machine's other processes and other trees'
# test runs are never flagged. What is found is then ended, so that the next run starts
# clean; the failure stands.
# Usage: leftovers.sh RUN-FOLDER
set -u
RUN="${1:?the run folder}"
MARK="TW_TEST_RUN=$RUN"
GRACE_SECONDS=5

# The value of VARIABLE in the environment of PID, or nothing.
env_of() { tr '\0' '\n' 2>/dev/null <"/proc/$1/environ" | sed -n "s/^$2=//p" | head -n 1; }

# The noted namespaces that still exist.
live_namespaces() {
    [ -f "$RUN/namespaces" ] || return 0
    local ns
    sort -u "$RUN/namespaces" | while read -r ns; do
        [ -n "$ns" ] && [ -e "/run/netns/$ns" ] && echo "$ns"
    done
}

# The processes of the run: those that carry its mark, and any in a noted namespace.
marked_processes() {
    local dir pid ns
    for dir in /proc/[0-9]*; do
        pid="${dir#/proc/}"
        [ "$pid" = "$$" ] && continue
        tr '\0' '\n' 2>/dev/null <"$dir/environ" | grep -qxF -- "$MARK" && echo "$pid"
    done
    for ns in $(live_namespaces); do ip netns pids "$ns" 2>/dev/null; done
}

describe() {
    local pid="$1" net name test
    net="$(readlink "/proc/$pid/ns/net" 2>/dev/null)"
    [ "$net" = "$(readlink /proc/self/ns/net)" ] && name="the machine's own"
    [ -n "${name:-}" ] || name="$(for f in /run/netns/*; do
        [ "$(stat -L -c 'net:[%i]' "$f" 2>/dev/null)" = "$net" ] && basename "$f"
    done | head -n 1)"
    test="$(env_of "$pid" TW_TEST_NAME)"
    printf '  pid %s (%s, namespace %s): %s\n' "$pid" "${test:-test unknown}" "${name:-$net, no longer named}" \
        "$(tr '\0' ' ' 2>/dev/null <"/proc/$pid/cmdline" | cut -c 1-200)"
}

# Processes that are ending as the last test ends get a moment.
deadline=$((SECONDS + GRACE_SECONDS))
while :; do
    pids="$(marked_processes | sort -un)"
    namespaces="$(live_namespaces)"
    [ -z "$pids" ] && [ -z "$namespaces" ] && break
    [ "$SECONDS" -ge "$deadline" ] && break
    sleep 0.5
done

if [ -z "$pids" ] && [ -z "$namespaces" ]; then
    rm -f "$RUN/namespaces"
    echo "no process or namespace of the system tests is left"
    exit 0
fi

echo "FAIL: the system tests left these behind:" >&2
for pid in $pids; do describe "$pid" >&2; done
for ns in $namespaces; do echo "  namespace $ns" >&2; done

# Ended now, each by its own pid (found again, so that a pid freed meanwhile is spared),
# and the namespaces deleted.
pids="$(marked_processes | sort -un)"
alive=""
# shellcheck disable=SC2086
[ -n "$pids" ] && kill -TERM $pids 2>/dev/null
for _ in $(seq 1 30); do
    alive=""
    for pid in $pids; do kill -0 "$pid" 2>/dev/null && alive="$alive $pid"; done
    [ -z "$alive" ] && break
    sleep 0.1
done
# shellcheck disable=SC2086
[ -n "$alive" ] && kill -KILL $alive 2>/dev/null
for ns in $namespaces; do ip netns del "$ns" 2>/dev/null; done
rm -f "$RUN/namespaces"
exit 1
