#!/usr/bin/env bash
# The log viewer on logs of 1,000 to 100,000 entries (offscreen, no socket): opening
# (time and resident memory), a search keystroke and a live append, each beside the
# floor of reading the same file's bytes in the same run, and the last key of a search
# that almost matches everywhere against the same over plain bodies. The benchmark
# builds logs of tens of megabytes; each of its processes bounds the growth of its own
# resident memory and ends with status 97 past it.
# Usage: logview_bench.sh TW_LOGVIEW_BENCH
set -u
BENCH="${1:?path of tw_logview_bench}"
RUNTIME="$(mktemp -d)"
trap 'rm -rf "$RUNTIME"' EXIT
chmod 700 "$RUNTIME"
QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$RUNTIME" "$BENCH"
