#!/usr/bin/env bash
# Start-up time (exec to the main window mapped) and idle resident memory of tellwater2
# under Xvfb, against floors measured in the same run. The program broadcasts when it
# logs in, so all of them run inside a network namespace of their own. The floor that
# counts is an otherwise empty window with the same Japanese menu bar, list view and so
# fonts; an empty Qt window, when given, shows what any Japanese interface pays for them.
# The moment of mapping is the window's map event (wait_mapped), not a poll.
# With STARTUP_INI set to a settings file, tellwater2 also starts with a copy of that
# file beside it each run, against its own start without one (a 10 MB file of line ends,
# for one: the settings file is read once and refused beyond 16 MB).
# Usage: startup_bench.sh TELLWATER2 JAPANESE_WINDOW WAIT_MAPPED [RUNS] [MINIMAL_WINDOW]
#        (needs root, Xvfb; xdotool only to see that Xvfb answers)
set -u
source "$(dirname "$0")/../tests/system/netns.sh"
source "$(dirname "$0")/../tests/system/desktop.sh"
PROGRAM="${1:?path of tellwater2}"
JAPANESE="${2:?path of japanese_window}"
WAIT_MAPPED="${3:?path of wait_mapped}"
RUNS="${4:-10}"
MINIMAL="${5:-}"
desktop_setup "$PROGRAM"
cp -r "$(dirname "$PROGRAM")/help" "$APP/" 2>/dev/null
desktop_xvfb 600

# measure TITLE COMMAND...: prints "startup_ms rss_kib" for one run.
measure() {
    local title="$1"
    shift
    # In the namespace too, with Xvfb: no X connection leaves it.
    ip netns exec "$NS_A" "$WAIT_MAPPED" "$title" 2000 30000 "$@" 2>"$TW_WORK/last.out"
}

# measure_again TITLE COMMAND...: measure, trying a start that died up to twice more;
# says so on stderr.
measure_again() {
    local attempt
    for attempt in 1 2 3; do
        measure "$@" && return 0
        echo "note: '$1' died at start (attempt $attempt): $(tail -n 2 "$TW_WORK/last.out")" >&2
    done
    return 1
}

median() { sort -n | awk '{a[NR] = $1} END {print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2}'; }

: >"$TW_WORK/program.txt"
: >"$TW_WORK/minimal.txt"
: >"$TW_WORK/japanese.txt"
: >"$TW_WORK/with_ini.txt"
STARTUP_INI="${STARTUP_INI:-}"
for _ in $(seq 1 "$RUNS"); do
    rm -f "$INI"
    # Alternated so that drift in the machine's load hits all of them alike.
    measure_again "Japanese window" "$JAPANESE" >>"$TW_WORK/japanese.txt" || netns_fail "Japanese window failed"
    measure_again "Tellwater 2" "$APP/tellwater2" >>"$TW_WORK/program.txt" || netns_fail "tellwater2 failed"
    if [ -n "$MINIMAL" ]; then
        measure_again "Minimal window" "$MINIMAL" >>"$TW_WORK/minimal.txt" || netns_fail "minimal window failed"
    fi
    if [ -n "$STARTUP_INI" ]; then
        cp "$STARTUP_INI" "$INI"
        measure_again "Tellwater 2" "$APP/tellwater2" >>"$TW_WORK/with_ini.txt" || netns_fail "tellwater2 with INI failed"
        rm -f "$INI"
    fi
done
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", a / b}'; }
p_time=$(cut -d' ' -f1 "$TW_WORK/program.txt" | median)
p_rss=$(cut -d' ' -f2 "$TW_WORK/program.txt" | median)
j_time=$(cut -d' ' -f1 "$TW_WORK/japanese.txt" | median)
j_rss=$(cut -d' ' -f2 "$TW_WORK/japanese.txt" | median)
echo "start-up to window mapped (median of $RUNS): tellwater2 ${p_time} ms, the same menu bar, list and fonts" \
    "${j_time} ms, ratio $(ratio "$p_time" "$j_time")"
echo "idle resident memory (median of $RUNS): tellwater2 ${p_rss} KiB, the same menu bar, list and fonts" \
    "${j_rss} KiB, ratio $(ratio "$p_rss" "$j_rss")"
if [ -n "$MINIMAL" ]; then
    m_time=$(cut -d' ' -f1 "$TW_WORK/minimal.txt" | median)
    m_rss=$(cut -d' ' -f2 "$TW_WORK/minimal.txt" | median)
    echo "against an empty Qt window (${m_time} ms, ${m_rss} KiB): start-up ratio $(ratio "$p_time" "$m_time")," \
        "memory ratio $(ratio "$p_rss" "$m_rss"); the Japanese window itself: $(ratio "$j_time" "$m_time")"
fi
if [ -n "$STARTUP_INI" ]; then
    i_time=$(cut -d' ' -f1 "$TW_WORK/with_ini.txt" | median)
    i_rss=$(cut -d' ' -f2 "$TW_WORK/with_ini.txt" | median)
    echo "with $(stat -c %s "$STARTUP_INI") bytes of settings file: ${i_time} ms, ${i_rss} KiB; against no file:" \
        "start-up ratio $(ratio "$i_time" "$p_time"), memory ratio $(ratio "$i_rss" "$p_rss")"
fi
