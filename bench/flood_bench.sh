#!/usr/bin/env bash
# Floods from one peer against the real main window on the fake segment (no socket is
# opened): a burst of messages, floods of input requests and absence answers, and the
# cost of a logged arrival on a 10,000-entry log, each beside its floor from the same
# run. The status is the program's: 1 when a robustness condition failed.
# Usage: flood_bench.sh TW_FLOOD_BENCH
set -u
BENCH="${1:?path of tw_flood_bench}"
RUNTIME="$(mktemp -d)"
trap 'rm -rf "$RUNTIME"' EXIT
chmod 700 "$RUNTIME"
QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$RUNTIME" "$BENCH"
