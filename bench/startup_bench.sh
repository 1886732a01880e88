#!/usr/bin/env bash
# Start-up time (exec to the main window mapped) and idle resident memory of tellwater2
# under Xvfb, against an empty Qt main window measured in the same run. The program
# broadcasts when it logs in, so both run inside a network namespace of their own.
# A second floor, when given, is an empty window with a Japanese menu bar and list view:
# the share of the cost that any Japanese interface pays for its fonts.
# With STARTUP_INI set to a settings file, tellwater2 also starts with a copy of that
# file beside it each run, against its own start without one (a 10 MB file of line ends,
# for one: the settings file is read once and refused beyond 16 MB).
# Usage: startup_bench.sh TELLWATER2 MINIMAL_WINDOW [RUNS] [JAPANESE_WINDOW]   (needs root, Xvfb, xdotool)
set -u
source "$(dirname "$0")/../tests/system/netns.sh"
source "$(dirname "$0")/../tests/system/desktop.sh"
PROGRAM="${1:?path of tellwater2}"
MINIMAL="${2:?path of minimal_window}"
RUNS="${3:-10}"
JAPANESE="${4:-}"
netns_require
desktop_require
netns_setup
desktop_app "$PROGRAM"
cp -r "$(dirname "$PROGRAM")/help" "$APP/" 2>/dev/null
desktop_xvfb 600

now_ms() { echo $(($(date +%s%N) / 1000000)); }

# measure TITLE COMMAND...: prints "startup_ms rss_kib" for one run.
measure() {
    local title="$1"
    shift
    local start end pid rss
    start=$(now_ms)
    # Not inA: the pid must be the measured process itself, not a subshell.
    ip netns exec "$NS_A" "$@" >"$TW_WORK/last.out" 2>&1 &
    pid=$!
    until desktop_windows "^$title\$" >/dev/null; do
        sleep 0.005
        kill -0 "$pid" 2>/dev/null || return 1
    done
    end=$(now_ms)
    sleep 2
    rss=$(awk '/^VmRSS:/ {print $2}' "/proc/$pid/status")
    kill -TERM "$pid"
    wait "$pid" 2>/dev/null
    echo "$((end - start)) $rss"
}

# measure_again TITLE COMMAND...: measure, trying a start that died up to twice more (the
# X server briefly refuses clients under the benchmark's own polling); says so on stderr.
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
    # Alternate the two so that drift in the machine's load hits both alike.
    measure_again "Minimal window" "$MINIMAL" >>"$TW_WORK/minimal.txt" || netns_fail "minimal window failed"
    measure_again "Tellwater 2" "$APP/tellwater2" >>"$TW_WORK/program.txt" || netns_fail "tellwater2 failed"
    if [ -n "$JAPANESE" ]; then
        measure_again "Japanese window" "$JAPANESE" >>"$TW_WORK/japanese.txt" || netns_fail "Japanese window failed"
    fi
    if [ -n "$STARTUP_INI" ]; then
        cp "$STARTUP_INI" "$INI"
        measure_again "Tellwater 2" "$APP/tellwater2" >>"$TW_WORK/with_ini.txt" || netns_fail "tellwater2 with INI failed"
        rm -f "$INI"
    fi
done
p_time=$(cut -d' ' -f1 "$TW_WORK/program.txt" | median)
m_time=$(cut -d' ' -f1 "$TW_WORK/minimal.txt" | median)
p_rss=$(cut -d' ' -f2 "$TW_WORK/program.txt" | median)
m_rss=$(cut -d' ' -f2 "$TW_WORK/minimal.txt" | median)
echo "start-up to window mapped (median of $RUNS): tellwater2 ${p_time} ms, empty Qt window ${m_time} ms," \
    "ratio $(awk -v a="$p_time" -v b="$m_time" 'BEGIN {printf "%.2f", a / b}')"
echo "idle resident memory (median of $RUNS): tellwater2 ${p_rss} KiB, empty Qt window ${m_rss} KiB," \
    "ratio $(awk -v a="$p_rss" -v b="$m_rss" 'BEGIN {printf "%.2f", a / b}')"
if [ -n "$JAPANESE" ]; then
    j_time=$(cut -d' ' -f1 "$TW_WORK/japanese.txt" | median)
    j_rss=$(cut -d' ' -f2 "$TW_WORK/japanese.txt" | median)
    echo "against the Japanese window (${j_time} ms, ${j_rss} KiB): start-up ratio" \
        "$(awk -v a="$p_time" -v b="$j_time" 'BEGIN {printf "%.2f", a / b}'), memory ratio" \
        "$(awk -v a="$p_rss" -v b="$j_rss" 'BEGIN {printf "%.2f", a / b}')"
fi
if [ -n "$STARTUP_INI" ]; then
    i_time=$(cut -d' ' -f1 "$TW_WORK/with_ini.txt" | median)
    i_rss=$(cut -d' ' -f2 "$TW_WORK/with_ini.txt" | median)
    echo "with $(stat -c %s "$STARTUP_INI") bytes of settings file: ${i_time} ms, ${i_rss} KiB; against no file:" \
        "start-up ratio $(awk -v a="$i_time" -v b="$p_time" 'BEGIN {printf "%.2f", a / b}'), memory ratio" \
        "$(awk -v a="$i_rss" -v b="$p_rss" 'BEGIN {printf "%.2f", a / b}')"
fi
