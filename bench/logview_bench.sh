#!/usr/bin/env bash
# The log viewer on logs of 1,000 to 100,000 entries (offscreen, no socket): opening
# (time and resident memory), a search keystroke and a live append, each beside the
# floor of reading the same file's bytes in the same run. Under a memory limit, since
# it builds logs of tens of megabytes.
# Usage: logview_bench.sh TW_LOGVIEW_BENCH
set -u
BENCH="${1:?path of tw_logview_bench}"
RUNTIME="$(mktemp -d)"
trap 'rm -rf "$RUNTIME"' EXIT
chmod 700 "$RUNTIME"
QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$RUNTIME" prlimit --as=4000000000 "$BENCH"
