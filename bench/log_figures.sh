#!/usr/bin/env bash
# The log's figures in one run, each against its floor from the same run: LF against
# CR LF reading of one 8 MB log and the peak memory of deleting one entry from 256 MB and
# 1 GB logs against their size (tellwater_bench), the last key of the search for
# "a"×300 + "b" over upper-case bodies against lower-case ones (logview_bench.sh), and
# absence-check answers during a logged message burst on a long log against idle
# (log_burst_bench.sh, in namespaces: needs root; LOG_MB and the rest pass through).
# Usage: log_figures.sh BUILD_DIR
set -u -o pipefail
HERE="$(dirname "$0")"
BUILD="${1:?the build folder}"
status=0
echo "== reading and deleting"
"$BUILD/bench/tellwater_bench" --benchmark_filter='BM_ReadLogLineEnds|BM_DeleteLogPeakMemory' || status=1
echo "== the log viewer's search"
"$HERE/logview_bench.sh" "$BUILD/bench/logview/tw_logview_bench" | grep -A1 '^search for a\*300' || status=1
echo "== absence checks during a logged burst"
"$HERE/log_burst_bench.sh" "$BUILD/shell/tellwater2" || status=1
exit "$status"
